#include "rendworld.h"

#include <algorithm>
#include <type_traits>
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

ULONG cRendWorld::Release() {
    const ULONG count = --m_Count;
    if (count == 0)
        delete this;
    return count;
}

int32_t cRendWorld::ShowBrush(IEditBrush* brush) {
    if (brush == nullptr)
        return -1;
    const int32_t handle = m_NextBrushHandle++;
    m_ShownBrushes.insert(handle);
    return handle;
}

HRESULT cRendWorld::HideBrush(int32_t handle) { return m_ShownBrushes.erase(handle) != 0 ? S_OK : E_FAIL; }

int32_t cRendWorld::CreateSurfaceFor(int32_t material, int32_t triangles) {
    const int32_t handle = m_NextSurface++;
    m_Surfaces[handle] = {material,
                          std::make_unique<cRendMesh>(handle, std::max(m_pSettings->meshCapacity, triangles))};
    return handle;
}

int32_t cRendWorld::CreateObject(int32_t surface) {
    if (m_Surfaces.count(surface) == 0)
        return -1;
    const int32_t handle = m_NextObject++;
    m_Objects[handle] = {surface, false};
    return handle;
}

HRESULT cRendWorld::AddObject(int32_t object) {
    auto it = m_Objects.find(object);
    if (it == m_Objects.end())
        return E_FAIL;
    if (it->second.inWorld)
        return S_FALSE;
    it->second.inWorld = true;
    return S_OK;
}

HRESULT cRendWorld::RemoveObject(int32_t object) {
    auto it = m_Objects.find(object);
    if (it == m_Objects.end())
        return E_FAIL;
    if (!it->second.inWorld)
        return S_FALSE;
    it->second.inWorld = false;
    return S_OK;
}

HRESULT cRendWorld::DestroyObject(int32_t object) { return m_Objects.erase(object) != 0 ? S_OK : E_FAIL; }

HRESULT cRendWorld::DestroySurface(int32_t surface) { return m_Surfaces.erase(surface) != 0 ? S_OK : E_FAIL; }

IRendMesh* cRendWorld::GetSurfaceMesh(int32_t surface) {
    auto it = m_Surfaces.find(surface);
    return it == m_Surfaces.end() ? nullptr : it->second.mesh.get();
}

// The world file: the format version; the surfaces in handle order (handle,
// material, then the mesh: capacity, set count and per set its identifier
// followed by 3 corners per triangle, each position, texture coordinates and
// normal as 8 floats); the objects in handle order (handle, surface, 1 when in
// the world); the shown brushes' handles. Every value a little-endian int32
// or float, each list preceded by its count.
namespace {

template <class Table>
std::vector<int32_t> HandlesInOrder(const Table& table) {
    std::vector<int32_t> handles;
    handles.reserve(table.size());
    for (const auto& entry : table) {
        if constexpr (std::is_same_v<std::decay_t<decltype(entry)>, int32_t>)
            handles.push_back(entry);
        else
            handles.push_back(entry.first);
    }
    std::sort(handles.begin(), handles.end());
    return handles;
}

}  // namespace

HRESULT cRendWorld::Save(INxStream* stream) {
    if (stream == nullptr)
        return E_FAIL;
    bool ok = NxWriteInt32(stream, kRendWorldFileVersion) && NxWriteInt32(stream, GetNumSurfaces());
    for (const int32_t handle : HandlesInOrder(m_Surfaces)) {
        const sSurface& surface = m_Surfaces.at(handle);
        ok =
            ok && NxWriteInt32(stream, handle) && NxWriteInt32(stream, surface.material) && surface.mesh->Write(stream);
    }
    ok = ok && NxWriteInt32(stream, GetNumObjects());
    for (const int32_t handle : HandlesInOrder(m_Objects)) {
        const sObject& object = m_Objects.at(handle);
        ok = ok && NxWriteInt32(stream, handle) && NxWriteInt32(stream, object.surface) &&
             NxWriteInt32(stream, object.inWorld ? 1 : 0);
    }
    ok = ok && NxWriteInt32(stream, GetNumShownBrushes());
    for (const int32_t handle : HandlesInOrder(m_ShownBrushes))
        ok = ok && NxWriteInt32(stream, handle);
    return ok ? S_OK : E_FAIL;
}

int32_t cRendWorld::GetSurfaceMaterial(int32_t surface) {
    auto it = m_Surfaces.find(surface);
    return it == m_Surfaces.end() ? -1 : it->second.material;
}

int32_t cRendWorld::GetObjectSurface(int32_t object) {
    auto it = m_Objects.find(object);
    return it == m_Objects.end() ? -1 : it->second.surface;
}

BOOL cRendWorld::IsObjectInWorld(int32_t object) {
    auto it = m_Objects.find(object);
    return it != m_Objects.end() && it->second.inWorld ? TRUE : FALSE;
}
