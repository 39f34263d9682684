// The renderer world of the stand-in layer.
#pragma once

#include <memory>
#include <unordered_set>
#include <vector>

#include "rendmesh.h"
#include "rendsettings.h"

class cRendWorld final : public IRendWorld {
public:
    explicit cRendWorld(std::shared_ptr<const sRendSettings> settings) : m_pSettings(std::move(settings)) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return ++m_Count; }
    ULONG Release() override;

    int32_t ShowBrush(IEditBrush* brush) override;
    HRESULT HideBrush(int32_t handle) override;
    // Asking for 0 triangles leaves the shared capacity as the larger value.
    int32_t CreateSurface(int32_t material) override { return CreateSurfaceFor(material, 0); }
    int32_t CreateSurfaceFor(int32_t material, int32_t triangles) override;
    int32_t CreateObject(int32_t surface) override;
    HRESULT AddObject(int32_t object) override;
    HRESULT RemoveObject(int32_t object) override;
    HRESULT DestroyObject(int32_t object) override;
    HRESULT DestroySurface(int32_t surface) override;
    IRendMesh* GetSurfaceMesh(int32_t surface) override;
    HRESULT Save(INxStream* stream) override;

    int32_t GetNumSurfaces() override { return m_NumSurfaces; }
    int32_t GetNumObjects() override { return m_NumObjects; }
    int32_t GetNumShownBrushes() override { return static_cast<int32_t>(m_ShownBrushes.size()); }
    int32_t GetSurfaceMaterial(int32_t surface) override;
    int32_t GetObjectSurface(int32_t object) override;
    BOOL IsObjectInWorld(int32_t object) override;

private:
    struct sSurface {
        int32_t material;
        std::unique_ptr<cRendMesh> mesh;  // NULL once the surface is destroyed
    };
    struct sObject {
        int32_t surface;  // -1 once the object is destroyed
        bool inWorld;
    };

    // The surface or object of the handle, or NULL. Every face a mesh takes
    // asks for both, so they are inline.
    sSurface* FindSurface(int32_t surface) {
        if (surface < 0 || static_cast<size_t>(surface) >= m_Surfaces.size())
            return nullptr;
        sSurface& entry = m_Surfaces[static_cast<size_t>(surface)];
        return entry.mesh != nullptr ? &entry : nullptr;
    }
    sObject* FindObject(int32_t object) {
        if (object < 0 || static_cast<size_t>(object) >= m_Objects.size())
            return nullptr;
        sObject& entry = m_Objects[static_cast<size_t>(object)];
        return entry.surface != -1 ? &entry : nullptr;
    }

    ULONG m_Count = 1;
    std::shared_ptr<const sRendSettings> m_pSettings;
    // By handle: a world hands out handles in order from 0 and never reuses
    // one, so a handle is its entry's place in the list, and every face a
    // brush shows finds its surface and object without a search. A destroyed
    // one keeps its place, marked as gone.
    std::vector<sSurface> m_Surfaces;
    std::vector<sObject> m_Objects;
    int32_t m_NumSurfaces = 0;
    int32_t m_NumObjects = 0;
    std::unordered_set<int32_t> m_ShownBrushes;
    int32_t m_NextBrushHandle = 0;
};
