// The corners of a mesh, one after the other in one block. New corners are
// written where they go: Extend hands out the room for them unset, and Put
// writes a corner there without reading its memory first, so that a
// polygon's corners are stored once and nothing else is put there.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "renderer/rendworld.h"

class cCornerList {
    static_assert(std::is_trivially_copyable_v<sRendVertex> && std::is_trivially_destructible_v<sRendVertex>,
                  "corners are copied as bytes");
    static_assert(sizeof(sRendVertex) == 8 * sizeof(float), "a corner is 8 floats");

public:
    cCornerList() = default;
    cCornerList(const cCornerList&) = delete;
    cCornerList& operator=(const cCornerList&) = delete;
    ~cCornerList() { Free(m_pData); }

    size_t Size() const { return m_Size; }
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

    // Writes a corner into room that Extend handed out. The corners a mesh
    // takes are read again only when the world is saved or a mesh repacked,
    // and the list grows into memory that nothing has touched: a plain store
    // would first fetch each line it fills, and the lines would push out of
    // the cache what the caller works on. Streaming stores write the lines
    // straight to memory instead. They are ordered after other stores only
    // for this thread, as the renderer world (single-threaded) needs.
    static void Put(sRendVertex* at, const vec3f& position, const vec2f& texCoord, const vec3f& normal) {
#if defined(__SSE2__)
        auto* out = reinterpret_cast<float*>(at);
        _mm_stream_ps(out, _mm_setr_ps(position.x, position.y, position.z, texCoord.x));
        _mm_stream_ps(out + 4, _mm_setr_ps(texCoord.y, normal.x, normal.y, normal.z));
#else
        *at = {position, texCoord, normal};
#endif
    }

private:
    // The corners a mesh makes room for at first: a few ordinary faces'. Up
    // to kQuickCorners (a cube's worth of quadrilaterals) the list grows
    // fourfold at a time, so that such a mesh is copied once on its way, and
    // a mesh of a few faces holds no more than it needs; beyond, twofold.
    static constexpr size_t kFirstCorners = 96;
    static constexpr size_t kQuickCorners = 384;
    // The block starts on a cache line, so that the six corners of a
    // quadrilateral fill whole lines; every corner lies on 16 bytes, as a
    // streaming store needs.
    static constexpr std::align_val_t kAlignment{64};

    static void Free(sRendVertex* block) {
        if (block != nullptr)
            ::operator delete(block, kAlignment);
    }
    void Grow(size_t capacity) {
        auto* block = static_cast<sRendVertex*>(::operator new(capacity * sizeof(sRendVertex), kAlignment));
        if (m_Size > 0)
            std::memcpy(static_cast<void*>(block), m_pData, m_Size * sizeof(sRendVertex));
        Free(m_pData);
        m_pData = block;
        m_Capacity = capacity;
    }

    sRendVertex* m_pData = nullptr;
    size_t m_Size = 0;
    size_t m_Capacity = 0;
};
