#include "rendmesh.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace {

constexpr sTriangleSetIdentifier kNoSet = {-1, -1, -1};

// The fan of the polygon around its first vertex, 3 corners per triangle;
// false for a polygon that cannot be read.
bool FanPolygon(const sBrushFacePolygon* polygon, std::vector<sRendVertex>* corners) {
    if (polygon == nullptr || polygon->count < 0)
        return false;
    if (polygon->count > 0 &&
        (polygon->positions == nullptr || polygon->texCoords == nullptr || polygon->normals == nullptr))
        return false;
    auto corner = [polygon](int i) {
        return sRendVertex{polygon->positions[i], polygon->texCoords[i], polygon->normals[i]};
    };
    if (polygon->count > 2)
        corners->reserve(corners->size() + 3 * static_cast<size_t>(polygon->count - 2));
    for (int i = 1; i + 1 < polygon->count; ++i) {
        corners->push_back(corner(0));
        corners->push_back(corner(i));
        corners->push_back(corner(i + 1));
    }
    return true;
}

}  // namespace

HRESULT cRendMesh::AddTriangles(const sBrushFacePolygon* polygon, sTriangleSetIdentifier* id) {
    if (id == nullptr)
        return E_FAIL;
    std::vector<sRendVertex> corners;
    if (!FanPolygon(polygon, &corners) || !Fits(static_cast<int32_t>(corners.size() / 3))) {
        *id = kNoSet;
        return E_FAIL;
    }
    *id = Take(std::move(corners));
    return S_OK;
}

HRESULT cRendMesh::RemoveTriangles(const sTriangleSetIdentifier* id) {
    const int index = Find(id);
    if (index < 0)
        return E_FAIL;
    m_NumTriangles -= m_Sets[index].id.triangles;
    m_Sets.erase(m_Sets.begin() + index);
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
    sSet& set = m_Sets[index];
    if (!target->Fits(set.id.triangles))
        return E_FAIL;
    m_NumTriangles -= set.id.triangles;
    *newID = target->Take(std::move(set.vertices));
    m_Sets.erase(m_Sets.begin() + index);
    return S_OK;
}

const sRendVertex* cRendMesh::GetTriangleSetVertices(const sTriangleSetIdentifier* id, int32_t* numVertices) {
    const int index = Find(id);
    if (index < 0) {
        if (numVertices != nullptr)
            *numVertices = 0;
        return nullptr;
    }
    if (numVertices != nullptr)
        *numVertices = static_cast<int32_t>(m_Sets[index].vertices.size());
    return m_Sets[index].vertices.data();
}

bool cRendMesh::Write(INxStream* stream) const {
    const int32_t counts[] = {m_Capacity, static_cast<int32_t>(m_Sets.size())};
    bool ok = NxWriteInt32s(stream, counts, 2);
    std::vector<float> values;
    for (const sSet& set : m_Sets) {
        const int32_t id[] = {set.id.mesh, set.id.set, set.id.triangles};
        values.resize(8 * set.vertices.size());
        float* out = values.data();
        for (const sRendVertex& v : set.vertices) {
            const float corner[] = {v.position.x, v.position.y, v.position.z, v.texCoord.x,
                                    v.texCoord.y, v.normal.x,   v.normal.y,   v.normal.z};
            out = std::copy(std::begin(corner), std::end(corner), out);
        }
        ok = ok && NxWriteInt32s(stream, id, 3) &&
             NxWriteFloats(stream, values.data(), static_cast<int32_t>(values.size()));
        if (!ok)
            break;
    }
    return ok;
}

sTriangleSetIdentifier cRendMesh::Take(std::vector<sRendVertex> vertices) {
    const sTriangleSetIdentifier id = {m_Surface, m_NextSet++, static_cast<int32_t>(vertices.size() / 3)};
    m_NumTriangles += id.triangles;
    m_Sets.push_back({id, std::move(vertices)});
    return id;
}

int cRendMesh::Find(const sTriangleSetIdentifier* id) const {
    if (id == nullptr)
        return -1;
    for (size_t i = 0; i < m_Sets.size(); ++i)
        if (m_Sets[i].id == *id)
            return static_cast<int>(i);
    return -1;
}
