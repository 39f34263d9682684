/*
 * Surfaces and objects live in vectors indexed by their handles, and shown brushes are a set of
 * handles. Creation appends an entry and destruction only marks it, so FindSurface and FindObject
 * check both the range and the mark. Live entries are counted apart from the vector sizes, and
 * Save writes those counts ahead of the entries it does not skip, so each create and destroy must
 * keep its count in step.
 */
#include "rendworld.h"

#include "storedwriter.h"

#include <algorithm>
#include <vector>

HRESULT cRendWorld::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr)
        return E_FAIL;
    if (!IsEqualGUID(riid, IID_IUnknown) && !IsEqualGUID(riid, IID_IRendWorld)) {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    *ppv = static_cast<IRendWorld*>(this);
    AddRef();
    return S_OK;
}

// The count goes through a local because no member may be read after the delete. It starts at 1
// for the creator; the last release also frees the meshes, which ends every borrowed mesh pointer.
ULONG cRendWorld::Release() {
    const ULONG count = --m_Count;
    if (count == 0)
        delete this;
    return count;
}

// The pointer is only tested, not kept. Showing one brush twice gives two handles, each to be
// hidden separately.
int32_t cRendWorld::ShowBrush(IEditBrush* brush) {
    if (brush == nullptr)
        return -1;
    const int32_t handle = m_NextBrushHandle++;
    m_ShownBrushes.insert(handle);
    return handle;
}

HRESULT cRendWorld::HideBrush(int32_t handle) { return m_ShownBrushes.erase(handle) != 0 ? S_OK : E_FAIL; }

int32_t cRendWorld::CreateSurfaceFor(int32_t material, int32_t triangles) {
    const auto handle = static_cast<int32_t>(m_Surfaces.size());
    // The mesh gets the handle because it stamps it into its set identifiers. Its capacity is
    // fixed here: with a setting of 4096, a request for 0 gives 4096 and one for 5000 gives 5000.
    m_Surfaces.push_back(
        {material, std::make_unique<cRendMesh>(handle, std::max(m_pSettings->meshCapacity, triangles))});
    ++m_NumSurfaces;
    return handle;
}

int32_t cRendWorld::CreateObject(int32_t surface) {
    if (FindSurface(surface) == nullptr)
        return -1;
    const auto handle = static_cast<int32_t>(m_Objects.size());
    m_Objects.push_back({surface, false});
    ++m_NumObjects;
    return handle;
}

HRESULT cRendWorld::AddObject(int32_t object) {
    sObject* entry = FindObject(object);
    if (entry == nullptr)
        return E_FAIL;
    if (entry->inWorld)
        return S_FALSE;
    entry->inWorld = true;
    return S_OK;
}

HRESULT cRendWorld::RemoveObject(int32_t object) {
    sObject* entry = FindObject(object);
    if (entry == nullptr)
        return E_FAIL;
    if (!entry->inWorld)
        return S_FALSE;
    entry->inWorld = false;
    return S_OK;
}

// The surface of -1 makes later lookups fail, so a second destroy returns E_FAIL and the count
// drops once.
HRESULT cRendWorld::DestroyObject(int32_t object) {
    sObject* entry = FindObject(object);
    if (entry == nullptr)
        return E_FAIL;
    *entry = {-1, false};
    --m_NumObjects;
    return S_OK;
}

HRESULT cRendWorld::DestroySurface(int32_t surface) {
    sSurface* entry = FindSurface(surface);
    if (entry == nullptr)
        return E_FAIL;
    entry->mesh.reset();
    --m_NumSurfaces;
    return S_OK;
}

// The pointer survives growth of m_Surfaces, since the entry holds the mesh by unique_ptr, but not
// DestroySurface.
IRendMesh* cRendWorld::GetSurfaceMesh(int32_t surface) {
    sSurface* entry = FindSurface(surface);
    return entry == nullptr ? nullptr : entry->mesh.get();
}

// The world file: the format version; the surfaces in handle order (handle,
// material, then the mesh: capacity, set count and per set its identifier
// followed by 3 corners per triangle, each position, texture coordinates and
// normal as 8 floats); the objects in handle order (handle, surface, 1 when in
// the world); the shown brushes' handles. Every value a little-endian int32
// or float, each list preceded by its count.
HRESULT cRendWorld::Save(INxStream* stream) {
    if (stream == nullptr)
        return E_FAIL;
    cStoredWriter out(stream);
    // The count covers live surfaces: with handles 0 and 1 made and 0 destroyed, it is 1 and
    // handle 1 follows.
    out.Int32s({kRendWorldFileVersion, GetNumSurfaces()});
    for (size_t handle = 0; handle < m_Surfaces.size(); ++handle) {
        const sSurface& surface = m_Surfaces[handle];
        if (surface.mesh != nullptr) {
            out.Int32s({static_cast<int32_t>(handle), surface.material});
            surface.mesh->Write(out);
        }
    }
    out.Int32s({GetNumObjects()});
    for (size_t handle = 0; handle < m_Objects.size(); ++handle) {
        const sObject& object = m_Objects[handle];
        if (object.surface != -1)
            out.Int32s({static_cast<int32_t>(handle), object.surface, object.inWorld ? 1 : 0});
    }
    out.Int32s({GetNumShownBrushes()});
    std::vector<int32_t> shown(m_ShownBrushes.begin(), m_ShownBrushes.end());
    // The set has no defined order; sorting makes the output independent of it.
    std::sort(shown.begin(), shown.end());
    for (const int32_t handle : shown)
        out.Int32s({handle});
    return out.Finish() ? S_OK : E_FAIL;
}

int32_t cRendWorld::GetSurfaceMaterial(int32_t surface) {
    const sSurface* entry = FindSurface(surface);
    return entry == nullptr ? -1 : entry->material;
}

int32_t cRendWorld::GetObjectSurface(int32_t object) {
    const sObject* entry = FindObject(object);
    return entry == nullptr ? -1 : entry->surface;
}

BOOL cRendWorld::IsObjectInWorld(int32_t object) {
    const sObject* entry = FindObject(object);
    return entry != nullptr && entry->inWorld ? TRUE : FALSE;
}
