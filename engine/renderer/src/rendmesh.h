// The mesh of one surface: triangle sets, each the fan of one polygon, up to
// a fixed number of triangles in all. The corners of all sets lie in one
// list, set after set; a set's corners stay where they are until the mesh
// next changes.
#pragma once

#include <cstdint>
#include <vector>

#include "cornerlist.h"
#include "quillon/smallobject.h"
#include "renderer/rendworld.h"

class cStoredWriter;

// Storage from the core library's small blocks. A world makes its meshes by
// the thousand while a level loads, and every face it takes looks at its
// mesh and the end of the mesh's list of sets: made there, they lie close to
// the meshes and lists made just before, in place of a malloc call each.
template <class T>
struct tSmallBlockAllocator {
    using value_type = T;
    tSmallBlockAllocator() = default;
    template <class U>
    tSmallBlockAllocator(const tSmallBlockAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(cSmallBlockObject::operator new(n * sizeof(T))); }
    void deallocate(T* p, size_t) { cSmallBlockObject::operator delete(p); }
    template <class U>
    bool operator==(const tSmallBlockAllocator<U>&) const {
        return true;
    }
};

class cRendMesh final : public IRendMesh, public cSmallBlockObject {
public:
    cRendMesh(int32_t surface, int32_t capacity) : m_Surface(surface), m_Capacity(capacity) {}

    HRESULT AddTriangles(const sBrushFacePolygon* polygon, sTriangleSetIdentifier* id) override;
    HRESULT RemoveTriangles(const sTriangleSetIdentifier* id) override;
    HRESULT MoveTriangles(IRendMesh* destination, const sTriangleSetIdentifier* id,
                          sTriangleSetIdentifier* newID) override;
    int32_t GetCapacity() override { return m_Capacity; }
    int32_t GetNumTriangles() override { return m_NumTriangles; }
    int32_t GetNumTriangleSets() override { return static_cast<int32_t>(m_Sets.size()); }
    const sRendVertex* GetTriangleSetVertices(const sTriangleSetIdentifier* id, int32_t* numVertices) override;

    // Writes the mesh's part of the world file.
    void Write(cStoredWriter& out) const;

private:
    struct sSet {
        sTriangleSetIdentifier id;
        size_t first;  // its first corner in m_Corners; 3 per triangle
    };

    bool Fits(int32_t triangles) const { return triangles <= m_Capacity - m_NumTriangles; }
    // Files the triangles whose corners start at `first` (and run to the end
    // of m_Corners) as a new set and returns its identifier.
    sTriangleSetIdentifier Take(size_t first, int32_t triangles);
    // Drops set `index` and its corners.
    void Erase(size_t index);
    // The index of the set, or -1.
    int Find(const sTriangleSetIdentifier* id) const;

    int32_t m_Surface;
    int32_t m_Capacity;
    int32_t m_NumTriangles = 0;
    int32_t m_NextSet = 0;
    std::vector<sSet, tSmallBlockAllocator<sSet>> m_Sets;
    cCornerList m_Corners;
};
