// The renderer world manager: makes worlds and preprocesses face polygons.
#include <algorithm>
#include <memory>

#include "quillon/appobj.h"
#include "quillon/config.h"
#include "rendworld.h"

namespace {

class cRendWorldManager final : public ICompoundControl, public IRendWorldManager {
public:
    explicit cRendWorldManager(int32_t meshCapacity)
        : m_pSettings(std::make_shared<sRendSettings>(sRendSettings{std::max(meshCapacity, 0)})) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr)
            return E_FAIL;
        if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_ICompoundControl))
            *ppv = static_cast<ICompoundControl*>(this);
        else if (IsEqualGUID(riid, IID_IRendWorldManager))
            *ppv = static_cast<IRendWorldManager*>(this);
        else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_Count; }
    ULONG Release() override {
        const ULONG count = --m_Count;
        if (count == 0)
            delete this;
        return count;
    }

    HRESULT Connect() override { return S_OK; }
    HRESULT PostConnect() override { return S_OK; }
    HRESULT Init() override { return S_OK; }
    HRESULT Term() override { return S_OK; }
    HRESULT Disconnect() override { return S_OK; }

    IRendWorld* CreateWorld() override { return new cRendWorld(m_pSettings); }

    HRESULT ProcessFacePolygon(const sBrushFacePolygon* polygon) override {
        if (polygon == nullptr || polygon->count < 0)
            return E_FAIL;
        if (polygon->count > 0 &&
            (polygon->positions == nullptr || polygon->texCoords == nullptr || polygon->normals == nullptr))
            return E_FAIL;
        ++m_NumProcessed;
        return S_OK;
    }

    HRESULT SetMeshCapacity(int32_t triangles) override {
        m_pSettings->meshCapacity = std::max(triangles, 0);
        return S_OK;
    }
    int32_t GetMeshCapacity() override { return m_pSettings->meshCapacity; }
    int32_t GetNumProcessedPolygons() override { return m_NumProcessed; }

private:
    ULONG m_Count = 1;
    std::shared_ptr<sRendSettings> m_pSettings;
    int32_t m_NumProcessed = 0;
};

}  // namespace

HRESULT RendWorldManagerCreate() {
    IUnknown* app = _AppGetObj(IID_IUnknown);
    if (app == nullptr)
        return E_FAIL;
    int capacity = kDefaultRendMeshCapacity;
    if (g_pConfig == nullptr || !g_pConfig->GetInt("rend_mesh_capacity", &capacity))
        capacity = kDefaultRendMeshCapacity;
    auto* manager = new cRendWorldManager(capacity);
    const sCTInterfaceIIDPair pairs[] = {{static_cast<IRendWorldManager*>(manager), &IID_IRendWorldManager}};
    const HRESULT hr = CTAddObjectToCompound(app, static_cast<ICompoundControl*>(manager), pairs, 1,
                                             "Rend World Manager", 0x8000, nullptr);
    // On success the application object holds its own reference.
    manager->Release();
    app->Release();
    return hr;
}
