// Cubes and mappings of the brush mesh manager.
#include "Cobrist/Brush.h"
#include "Cobrist/BrushMesh.h"
#include "Cobrist/EditWR.h"
#include "Cobrist/ieditwr.h"
#include "Cobrist/iedspace.h"
#include "quillon/critmsg.h"

// --- cube -------------------------------------------------------------------

HRESULT cBrushMeshCube::Clear() {
    for (unsigned i = 0; i < m_Mappings.Size(); ++i)
        m_Mappings[i]->Clear();
    // Taken out of the list before they are released, so that nothing that
    // their release sets off finds them here.
    cDynArray<IBrushMeshMapping*> mappings = m_Mappings;
    m_Mappings.SetSize(0);
    m_pFirst = nullptr;
    for (unsigned i = 0; i < mappings.Size(); ++i)
        mappings[i]->Release();
    return S_OK;
}

HRESULT cBrushMeshCube::AddTriangleSet(const sBrushFacePolygon* polygon, IUnknown* brush, IBrushMeshMapping** mapping,
                                       sTriangleSetIdentifier* id) {
    // A cube is a place and a material, in whichever edit space: a brush's
    // faces go only into meshes of the renderer world of its own space. The
    // brush knows its world, which spares a look-up per face.
    IEditBrush* editBrush = static_cast<IEditBrush*>(brush);
    IEditorWR* editorWR = AsEditBrush(editBrush)->AccessEditorWR();
    cEditSpace* space =
        editorWR != nullptr ? static_cast<cEditorWR*>(editorWR)->EditSpaceOf(editBrush->GetEditSpaceID()) : nullptr;
    IRendWorld* world = space != nullptr ? space->AccessRendererWorld() : nullptr;
    if (world == nullptr) {
        *mapping = nullptr;
        return E_FAIL;
    }
    if (m_pFirst != nullptr && m_pFirst->GetRendWorld() == world &&
        m_pFirst->AddTriangleSet(polygon, brush, id) == S_OK) {
        m_pFirst->AddRef();
        *mapping = m_pFirst;
        return S_OK;
    }
    IBrushMeshMapping* const* mappings = m_Mappings.AsPointer();
    for (unsigned i = 1, n = m_Mappings.Size(); i < n; ++i) {
        if (mappings[i]->GetRendWorld() == world && mappings[i]->AddTriangleSet(polygon, brush, id) == S_OK) {
            mappings[i]->AddRef();
            *mapping = mappings[i];
            return S_OK;
        }
    }

    // No mesh of that world has room: a new mapping there, whose mesh also
    // takes a face larger than a mesh usually holds.
    const int32_t surface = world->CreateSurfaceFor(m_Material, polygon->count - 2);
    const int32_t object = world->CreateObject(surface);
    auto* newMapping = new cBrushMeshMapping(this, surface, object, world);
    if (newMapping->AddTriangleSet(polygon, brush, id) != S_OK) {
        // A polygon the mesh cannot read: nothing is filed.
        newMapping->Clear();
        newMapping->Release();
        *mapping = nullptr;
        return E_FAIL;
    }
    newMapping->AddRef();
    m_Mappings.Append(newMapping);
    m_pFirst = m_Mappings[0u];
    *mapping = newMapping;
    return S_OK;
}

HRESULT cBrushMeshCube::RemoveTriangleSet(IBrushMeshMapping* mapping, const sTriangleSetIdentifier* id) {
    for (unsigned i = 0; i < m_Mappings.Size(); ++i) {
        if (m_Mappings[i] != mapping)
            continue;
        mapping->RemoveTriangleSet(id);
        if (mapping->GetNumTriangleSets() == 0) {
            m_Mappings.DeleteItem(i);
            m_pFirst = m_Mappings.Size() != 0 ? m_Mappings[0u] : nullptr;
            mapping->Release();
        }
        return S_OK;
    }
    CriticalMsg("Attempt to remove mapping from set that doesn't contain it");
    return E_FAIL;
}

IBrushMeshMapping* cBrushMeshCube::GetMapping(int32_t index) {
    // The index must be from 0 to GetNumMappings() - 1, as it is not checked here. The caller owns
    // the returned reference.
    IBrushMeshMapping* mapping = m_Mappings[index];
    if (mapping != nullptr)
        mapping->AddRef();
    return mapping;
}

HRESULT cBrushMeshCube::AddMapping(IBrushMeshMapping* mapping) {
    mapping->AddRef();
    m_Mappings.Append(mapping);
    m_pFirst = m_Mappings[0u];
    return S_OK;
}

// --- mapping ----------------------------------------------------------------

cBrushMeshMapping::cBrushMeshMapping(IBrushMeshCube* cube, int32_t surface, int32_t object, IRendWorld* world)
    : m_pCube(cube), m_RendSurf(surface), m_RendObj(object), m_pRendWorld(world) {
    // Together with the cube's reference to the mapping this forms a cycle, which ends when Clear
    // is called or the cube drops the mapping.
    m_pCube->AddRef();
    m_pRendWorld->AddRef();
    m_pRendWorld->AddObject(m_RendObj);
}

HRESULT cBrushMeshMapping::Clear() {
    // Clear runs again from the destructor after a cube has called it. The null pointers and the
    // -1 handles set below make the second run do nothing.
    if (m_pRendWorld != nullptr) {
        // The object was created from the surface, so it is taken down first, while the world is
        // still referenced.
        if (m_RendObj != -1) {
            m_pRendWorld->RemoveObject(m_RendObj);
            m_pRendWorld->DestroyObject(m_RendObj);
        }
        if (m_RendSurf != -1)
            m_pRendWorld->DestroySurface(m_RendSurf);
    }
    // The list is emptied before the releases, so a brush destroyed by one of them finds no sets
    // here.
    cDynArray<sTriangleSetInfo> sets = m_TriangleSets;
    m_TriangleSets.SetSize(0);
    for (unsigned i = 0; i < sets.Size(); ++i)
        if (sets[i].pBrush != nullptr)
            sets[i].pBrush->Release();
    if (m_pCube != nullptr) {
        IBrushMeshCube* cube = m_pCube;
        // From here GetCube returns null, by which the manager's RemoveTriangleSet recognises a
        // cleared mapping.
        m_pCube = nullptr;
        cube->Release();
    }
    if (m_pRendWorld != nullptr) {
        IRendWorld* world = m_pRendWorld;
        m_pRendWorld = nullptr;
        world->Release();
    }
    m_RendSurf = -1;
    m_RendObj = -1;
    return S_OK;
}

IRendMesh* cBrushMeshMapping::GetRendMesh() {
    // The mesh is asked for on each call and not stored, so after Clear the result is null and no
    // stale mesh is used.
    return m_pRendWorld != nullptr ? m_pRendWorld->GetSurfaceMesh(m_RendSurf) : nullptr;
}

IBrushMeshCube* cBrushMeshMapping::GetCube() {
    if (m_pCube != nullptr)
        m_pCube->AddRef();
    return m_pCube;
}

HRESULT cBrushMeshMapping::AddTriangleSet(const sBrushFacePolygon* polygon, IUnknown* brush,
                                          sTriangleSetIdentifier* id) {
    IRendMesh* mesh = GetRendMesh();
    if (mesh == nullptr || mesh->AddTriangles(polygon, id) != 0)
        return E_FAIL;
    brush->AddRef();
    // The entry is written field by field where it goes: a copy of a whole
    // entry made just before would be read back with loads wider than the
    // stores that made it, which wait for those stores to reach the cache.
    const unsigned index = m_TriangleSets.Size();
    if (m_TriangleSets.SetSize(index + 1) != 0) {
        sTriangleSetInfo& entry = m_TriangleSets[index];
        entry.pBrush = brush;
        entry.id = *id;
    }
    // The renderer picks up the changed mesh when the object comes back.
    if (m_RendObj != -1) {
        m_pRendWorld->RemoveObject(m_RendObj);
        m_pRendWorld->AddObject(m_RendObj);
    }
    return S_OK;
}

HRESULT cBrushMeshMapping::RemoveTriangleSet(const sTriangleSetIdentifier* id) {
    if (IRendMesh* mesh = GetRendMesh())
        mesh->RemoveTriangles(id);
    for (unsigned i = 0; i < m_TriangleSets.Size(); ++i) {
        if (!(m_TriangleSets[i].id == *id))
            continue;
        // The pointer is saved because DeleteItem removes the record, and released last because
        // that may destroy the brush.
        IUnknown* brush = m_TriangleSets[i].pBrush;
        m_TriangleSets.DeleteItem(i);
        if (brush != nullptr)
            brush->Release();
        return S_OK;
    }
    CriticalMsg("Attempt to remove triangle set from mapping that doesn't contain it");
    return E_FAIL;
}

HRESULT cBrushMeshMapping::GetTriangleSetInfo(int32_t index, sTriangleSetInfo* info) {
    // An index outside the list leaves *info unwritten. On success the caller must release pBrush
    // when it is not null.
    if (index < 0 || index >= GetNumTriangleSets())
        return E_FAIL;
    *info = m_TriangleSets[index];
    if (info->pBrush != nullptr)
        info->pBrush->AddRef();
    return S_OK;
}

HRESULT cBrushMeshMapping::AppendTriangleSetInfo(const sTriangleSetInfo* info) {
    if (info->pBrush == nullptr)
        CriticalMsg("triSetInfo.pBrush");
    // The record takes over the caller's brush reference without adding one, and the object is not
    // refreshed; the repack, which moves the triangles itself, handles both.
    m_TriangleSets.Append(*info);
    return S_OK;
}
