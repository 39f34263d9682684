// The renderer world of the stand-in layer.
#pragma once

#include <memory>
#include <unordered_map>
#include <unordered_set>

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
    int32_t CreateSurface(int32_t material) override { return CreateSurfaceFor(material, 0); }
    int32_t CreateSurfaceFor(int32_t material, int32_t triangles) override;
    int32_t CreateObject(int32_t surface) override;
    HRESULT AddObject(int32_t object) override;
    HRESULT RemoveObject(int32_t object) override;
    HRESULT DestroyObject(int32_t object) override;
    HRESULT DestroySurface(int32_t surface) override;
    IRendMesh* GetSurfaceMesh(int32_t surface) override;
    HRESULT Save(INxStream* stream) override;

    int32_t GetNumSurfaces() override { return static_cast<int32_t>(m_Surfaces.size()); }
    int32_t GetNumObjects() override { return static_cast<int32_t>(m_Objects.size()); }
    int32_t GetNumShownBrushes() override { return static_cast<int32_t>(m_ShownBrushes.size()); }
    int32_t GetSurfaceMaterial(int32_t surface) override;
    int32_t GetObjectSurface(int32_t object) override;
    BOOL IsObjectInWorld(int32_t object) override;

private:
    struct sSurface {
        int32_t material;
        std::unique_ptr<cRendMesh> mesh;
    };
    struct sObject {
        int32_t surface;
        bool inWorld;
    };

    ULONG m_Count = 1;
    std::shared_ptr<const sRendSettings> m_pSettings;
    // By handle; every face a brush shows looks its surface and object up.
    // The world file lists them in handle order.
    std::unordered_map<int32_t, sSurface> m_Surfaces;
    std::unordered_map<int32_t, sObject> m_Objects;
    std::unordered_set<int32_t> m_ShownBrushes;
    int32_t m_NextSurface = 0;
    int32_t m_NextObject = 0;
    int32_t m_NextBrushHandle = 0;
};
