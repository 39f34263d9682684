#include "rendmesh.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <vector>

#include "storedwriter.h"

namespace {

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

// The corners a mesh makes room for at first: a few ordinary faces'. Up to
// kQuickCorners the list grows fourfold at a time, so that a mesh of a
// cube's worth of faces is copied once on its way; beyond, twofold.
constexpr size_t kFirstCorners = 96;
constexpr size_t kQuickCorners = 384;
// The corners of an ordinary face, a quadrilateral's two triangles.
constexpr size_t kFaceCorners = 6;
// The triangle sets a mesh makes room for at first.
constexpr size_t kFirstSets = 16;

// Appends the fan's corners, 3 per triangle. The list grows geometrically.
void AppendFan(const sBrushFacePolygon* polygon, std::vector<sRendVertex>* corners) {
    if (polygon->count < 3)
        return;
    const size_t needed = corners->size() + 3 * static_cast<size_t>(FanTriangles(polygon));
    if (needed > corners->capacity()) {
        const size_t capacity = corners->capacity();
        corners->reserve(std::max({needed, (capacity < kQuickCorners ? 4 : 2) * capacity, kFirstCorners}));
    }
    const vec3f* positions = polygon->positions;
    const vec2f* texCoords = polygon->texCoords;
    const vec3f* normals = polygon->normals;
    const sRendVertex apex = {positions[0], texCoords[0], normals[0]};
    for (int i = 1; i + 1 < polygon->count; ++i) {
        corners->push_back(apex);
        corners->push_back({positions[i], texCoords[i], normals[i]});
        corners->push_back({positions[i + 1], texCoords[i + 1], normals[i + 1]});
    }
}

}  // namespace

HRESULT cRendMesh::AddTriangles(const sBrushFacePolygon* polygon, sTriangleSetIdentifier* id) {
    if (id == nullptr)
        return E_FAIL;
    if (!IsReadable(polygon) || !Fits(FanTriangles(polygon))) {
        *id = kNoSet;
        return E_FAIL;
    }
    const size_t first = m_Corners.size();
    AppendFan(polygon, &m_Corners);
    *id = Take(first);
    // The next polygon's corners go right after these, mostly into memory
    // that nothing has touched yet: the lines an ordinary face fills are
    // asked for now, for writing, so that its stores need not wait for them.
    const size_t room = std::min(m_Corners.capacity() - m_Corners.size(), kFaceCorners);
    const auto* next = reinterpret_cast<const char*>(m_Corners.data() + m_Corners.size());
    for (size_t at = 0; at < room * sizeof(sRendVertex); at += 64)
        __builtin_prefetch(next + at, 1);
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
    const size_t first = target->m_Corners.size();
    const auto from = m_Corners.begin() + static_cast<std::ptrdiff_t>(set.first);
    target->m_Corners.insert(target->m_Corners.end(), from, from + 3 * set.id.triangles);
    *newID = target->Take(first);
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
    return m_Corners.data() + set.first;
}

// The capacity, the count of the sets, then each set's identifier and
// corners.
void cRendMesh::Write(cStoredWriter& out) const {
    out.Int32s({m_Capacity, static_cast<int32_t>(m_Sets.size())});
    for (const sSet& set : m_Sets) {
        out.Int32s({set.id.mesh, set.id.set, set.id.triangles});
        out.Corners(m_Corners.data() + set.first, 3 * static_cast<size_t>(set.id.triangles));
    }
}

sTriangleSetIdentifier cRendMesh::Take(size_t first) {
    const sTriangleSetIdentifier id = {m_Surface, m_NextSet++, static_cast<int32_t>((m_Corners.size() - first) / 3)};
    m_NumTriangles += id.triangles;
    if (m_Sets.size() == m_Sets.capacity())
        m_Sets.reserve(std::max(kFirstSets, 2 * m_Sets.size()));
    m_Sets.push_back({id, first});
    return id;
}

void cRendMesh::Erase(size_t index) {
    const sSet set = m_Sets[index];
    const size_t corners = 3 * static_cast<size_t>(set.id.triangles);
    const auto from = m_Corners.begin() + static_cast<std::ptrdiff_t>(set.first);
    m_Corners.erase(from, from + static_cast<std::ptrdiff_t>(corners));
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
