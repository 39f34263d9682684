#include "editor/editconfig.h"

#include "quillon/appobj.h"
#include "quillon/config.h"

namespace {

// The integer value of a configuration key, or the fallback.
int ConfigInt(const char* key, int fallback) {
    int value = 0;
    if (g_pConfig != nullptr && g_pConfig->GetInt(key, &value))
        return value;
    return fallback;
}

class cEditConfig final : public ICompoundControl, public IEditConfig {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr)
            return E_FAIL;
        if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_ICompoundControl))
            *ppv = static_cast<ICompoundControl*>(this);
        else if (IsEqualGUID(riid, IID_IEditConfig))
            *ppv = static_cast<IEditConfig*>(this);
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

    int GetSolidCreateMode() override { return ConfigInt("solid_create_mode", kDefaultSolidCreateMode); }
    int GetSideCount() override { return ConfigInt("solid_side_count", kDefaultSideCount); }
    int GetDefaultMaterial() override { return ConfigInt("default_material", kDefaultMaterial); }

private:
    ULONG m_Count = 1;
};

}  // namespace

HRESULT EditConfigCreate() {
    IUnknown* app = _AppGetObj(IID_IUnknown);
    if (app == nullptr)
        return E_FAIL;
    auto* config = new cEditConfig;
    const sCTInterfaceIIDPair pairs[] = {{static_cast<IEditConfig*>(config), &IID_IEditConfig}};
    const HRESULT hr = CTAddObjectToCompound(app, static_cast<ICompoundControl*>(config), pairs, 1,
                                             "Editor Config", 0x8000, nullptr);
    // On success the application object holds its own reference.
    config->Release();
    app->Release();
    return hr;
}
