// The corners of a mesh, one after the other in one block. New corners are
// written where they go: Extend hands out the room for them unset, so that a
// polygon's corners are stored once, with no value put there first.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "renderer/rendworld.h"

class cCornerList {
    static_assert(std::is_trivially_copyable_v<sRendVertex> && std::is_trivially_destructible_v<sRendVertex>,
                  "corners are copied as bytes");

public:
    cCornerList() = default;
    cCornerList(const cCornerList&) = delete;
    cCornerList& operator=(const cCornerList&) = delete;
    ~cCornerList() { std::free(m_pData); }

    size_t Size() const { return m_Size; }
    size_t Capacity() const { return m_Capacity; }
    const sRendVertex* Data() const { return m_pData; }

    // Room for n more corners at the end, to be written by the caller.
    sRendVertex* Extend(size_t n) {
        if (m_Size + n > m_Capacity)
            Grow(std::max({m_Size + n, (m_Capacity < kQuickCorners ? 4 : 2) * m_Capacity, kFirstCorners}));
        sRendVertex* room = m_pData + m_Size;
        m_Size += n;
        return room;
    }
    // Drops n corners from `first` on, keeping the order of the others.
    void Erase(size_t first, size_t n) {
        std::memmove(m_pData + first, m_pData + first + n, (m_Size - first - n) * sizeof(sRendVertex));
        m_Size -= n;
    }

private:
    // The corners a mesh makes room for at first: a few ordinary faces'. Up
    // to kQuickCorners the list grows fourfold at a time, so that a mesh of a
    // cube's worth of faces is copied once on its way; beyond, twofold.
    static constexpr size_t kFirstCorners = 96;
    static constexpr size_t kQuickCorners = 384;

    void Grow(size_t capacity) {
        void* block = std::realloc(m_pData, capacity * sizeof(sRendVertex));
        if (block == nullptr)
            throw std::bad_alloc();
        m_pData = static_cast<sRendVertex*>(block);
        m_Capacity = capacity;
    }

    sRendVertex* m_pData = nullptr;
    size_t m_Size = 0;
    size_t m_Capacity = 0;
};
