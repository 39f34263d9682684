// The corners of a mesh, one after the other in one block. New corners are
// written where they go: Extend hands out the room for them unset, and Put
// writes a corner there without reading its memory first, so that a
// polygon's corners are stored once and nothing else is put there.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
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

    // A corner as it is stored: made once for each vertex of a polygon, which
    // its fan then puts into every triangle the vertex is a corner of.
#if defined(__SSE2__)
    struct sCorner {
        __m128 low;   // position, texture x
        __m128 high;  // texture y, normal
    };
#else
    using sCorner = sRendVertex;
#endif
    static sCorner Make(const vec3f& position, const vec2f& texCoord, const vec3f& normal) {
#if defined(__SSE2__)
        return {_mm_movelh_ps(Pair(&position.x), _mm_unpacklo_ps(_mm_load_ss(&position.z), _mm_load_ss(&texCoord.x))),
                _mm_movelh_ps(_mm_unpacklo_ps(_mm_load_ss(&texCoord.y), _mm_load_ss(&normal.x)), Pair(&normal.y))};
#else
        return {position, texCoord, normal};
#endif
    }

    // Writes a corner into room that Extend handed out. The corners a mesh
    // takes are read again only when the world is saved or a mesh repacked,
    // and the list grows into memory that nothing has touched: a plain store
    // would first fetch each line it fills, and the lines would push out of
    // the cache what the caller works on. Streaming stores write the lines
    // straight to memory instead. They are ordered after other stores only
    // for this thread, as the renderer world (single-threaded) needs.
    static void Put(sRendVertex* at, const sCorner& corner) {
#if defined(__SSE2__)
        auto* out = reinterpret_cast<float*>(at);
        _mm_stream_ps(out, corner.low);
        _mm_stream_ps(out + 4, corner.high);
#else
        *at = corner;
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
    // streaming store needs. An aligned operator new takes a slow path for
    // so wide an alignment, so the block is carved out of a malloc block a
    // line longer, whose own address is kept in the word before the block.
    static constexpr uintptr_t kAlignment = 64;

    static sRendVertex* Allocate(size_t capacity) {
        void* raw = std::malloc(capacity * sizeof(sRendVertex) + kAlignment);
        if (raw == nullptr)
            throw std::bad_alloc();
        // malloc aligns to at least 16 bytes, so the word before fits.
        auto** block = reinterpret_cast<void**>((reinterpret_cast<uintptr_t>(raw) + kAlignment) & ~(kAlignment - 1));
        block[-1] = raw;
        return reinterpret_cast<sRendVertex*>(block);
    }
    static void Free(sRendVertex* block) {
        if (block != nullptr)
            std::free(reinterpret_cast<void**>(block)[-1]);
    }
    // The corners move into the new block as they came into the old one,
    // with streaming stores: a plain copy would fetch every line of the new
    // block first and leave both blocks in the cache.
    void Grow(size_t capacity) {
        sRendVertex* block = Allocate(capacity);
        for (size_t i = 0; i < m_Size; ++i)
            Put(block + i, Load(m_pData[i]));
        Free(m_pData);
        m_pData = block;
        m_Capacity = capacity;
    }
    // A stored corner as Put takes it.
    static sCorner Load(const sRendVertex& stored) {
#if defined(__SSE2__)
        const auto* in = reinterpret_cast<const float*>(&stored);
        return {_mm_load_ps(in), _mm_load_ps(in + 4)};
#else
        return stored;
#endif
    }
#if defined(__SSE2__)
    // Two floats that lie side by side, in the low half of a vector.
    static __m128 Pair(const float* first) {
        double pair;
        std::memcpy(&pair, first, sizeof(pair));
        return _mm_castpd_ps(_mm_set_sd(pair));
    }
#endif

    sRendVertex* m_pData = nullptr;
    size_t m_Size = 0;
    size_t m_Capacity = 0;
};
