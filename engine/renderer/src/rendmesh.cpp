#include "rendmesh.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>

#include "storedwriter.h"

namespace {

// Matches no stored set, because Take numbers sets from 0 upwards; RemoveTriangles answers it with
// E_FAIL.
constexpr sTriangleSetIdentifier kNoSet = {-1, -1, -1};

// Whether the polygon can be read: a count, and its arrays when it has
// vertices.
bool IsReadable(const sBrushFacePolygon* polygon) {
    if (polygon == nullptr || polygon->count < 0)
        return false;
    return polygon->count == 0 ||
           (polygon->positions != nullptr && polygon->texCoords != nullptr && polygon->normals != nullptr);
}

// The triangles of the polygon's fan around its first vertex.
int32_t FanTriangles(const sBrushFacePolygon* polygon) { return polygon->count > 2 ? polygon->count - 2 : 0; }

// The triangle sets a mesh makes room for at first. Up to kQuickSets (a
// cube's worth of quadrilaterals, as the corners) the list grows fourfold at
// a time; beyond, twofold.
constexpr size_t kFirstSets = 16;
constexpr size_t kQuickSets = 64;

// Writes the fan's corners, 3 per triangle, from the first vertex on; each
// vertex's corner is made once.
void WriteFan(const sBrushFacePolygon& polygon, sRendVertex* out) {
    const vec3f* positions = polygon.positions;
    const vec2f* texCoords = polygon.texCoords;
    const vec3f* normals = polygon.normals;
    const cCornerList::sCorner first = cCornerList::Make(positions[0], texCoords[0], normals[0]);
    cCornerList::sCorner previous = cCornerList::Make(positions[1], texCoords[1], normals[1]);
    for (int i = 2; i < polygon.count; ++i, out += 3) {
        const cCornerList::sCorner next = cCornerList::Make(positions[i], texCoords[i], normals[i]);
        cCornerList::Put(out, first);
        cCornerList::Put(out + 1, previous);
        cCornerList::Put(out + 2, next);
        previous = next;
    }
}

}  // namespace

// Inline: every polygon a mesh takes ends here.
inline sTriangleSetIdentifier cRendMesh::Take(size_t first, int32_t triangles) {
    const sTriangleSetIdentifier id = {m_Surface, m_NextSet++, triangles};
    m_NumTriangles += id.triangles;
    if (m_Sets.size() == m_Sets.capacity())
        m_Sets.reserve(std::max(kFirstSets, (m_Sets.size() < kQuickSets ? 4 : 2) * m_Sets.size()));
    m_Sets.push_back({id, first});
    return id;
}

HRESULT cRendMesh::AddTriangles(const sBrushFacePolygon* polygon, sTriangleSetIdentifier* id) {
    if (id == nullptr)
        return E_FAIL;
    const int32_t triangles = IsReadable(polygon) ? FanTriangles(polygon) : -1;
    if (triangles < 0 || !Fits(triangles)) {
        *id = kNoSet;
        return E_FAIL;
    }
    const size_t first = m_Corners.Size();
    if (triangles > 0) {
        const size_t corners = 3 * static_cast<size_t>(triangles);
        WriteFan(*polygon, m_Corners.Extend(corners));
    }
    *id = Take(first, triangles);
    return S_OK;
}

HRESULT cRendMesh::RemoveTriangles(const sTriangleSetIdentifier* id) {
    const int index = Find(id);
    if (index < 0)
        return E_FAIL;
    Erase(static_cast<size_t>(index));
    return S_OK;
}

HRESULT cRendMesh::MoveTriangles(IRendMesh* destination, const sTriangleSetIdentifier* id,
                                 sTriangleSetIdentifier* newID) {
    auto* target = dynamic_cast<cRendMesh*>(destination);
    const int index = Find(id);
    if (target == nullptr || newID == nullptr || index < 0)
        return E_FAIL;
    if (target == this)
        return E_FAIL;
    const sSet& set = m_Sets[static_cast<size_t>(index)];
    if (!target->Fits(set.id.triangles))
        return E_FAIL;
    const size_t first = target->m_Corners.Size();
    const size_t corners = 3 * static_cast<size_t>(set.id.triangles);
    sRendVertex* room = target->m_Corners.Extend(corners);
    std::copy_n(m_Corners.Data() + set.first, corners, room);
    *newID = target->Take(first, set.id.triangles);
    Erase(static_cast<size_t>(index));
    return S_OK;
}

const sRendVertex* cRendMesh::GetTriangleSetVertices(const sTriangleSetIdentifier* id, int32_t* numVertices) {
    const int index = Find(id);
    if (index < 0) {
        if (numVertices != nullptr)
            *numVertices = 0;
        return nullptr;
    }
    const sSet& set = m_Sets[static_cast<size_t>(index)];
    if (numVertices != nullptr)
        *numVertices = 3 * set.id.triangles;
    return m_Corners.Data() + set.first;
}

// The capacity, the count of the sets, then each set's identifier and
// corners.
void cRendMesh::Write(cStoredWriter& out) const {
    out.Int32s({m_Capacity, static_cast<int32_t>(m_Sets.size())});
    for (const sSet& set : m_Sets) {
        out.Int32s({set.id.mesh, set.id.set, set.id.triangles});
        out.Corners(m_Corners.Data() + set.first, 3 * static_cast<size_t>(set.id.triangles));
    }
}

void cRendMesh::Erase(size_t index) {
    const sSet set = m_Sets[index];
    const size_t corners = 3 * static_cast<size_t>(set.id.triangles);
    m_Corners.Erase(set.first, corners);
    m_Sets.erase(m_Sets.begin() + static_cast<std::ptrdiff_t>(index));
    for (size_t i = index; i < m_Sets.size(); ++i)
        m_Sets[i].first -= corners;
    m_NumTriangles -= set.id.triangles;
}

int cRendMesh::Find(const sTriangleSetIdentifier* id) const {
    if (id == nullptr)
        return -1;
    for (size_t i = 0; i < m_Sets.size(); ++i)
        if (m_Sets[i].id == *id)
            return static_cast<int>(i);
    return -1;
}
