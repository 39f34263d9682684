// The core services other than the application service. In this layer they
// have nothing to do beyond noting their creation, except the resource
// manager, which becomes a member of the application object.
#include "quillon/services.h"

#include "comtools/apis/aggmember.h"
#include "quillon/creationtrace.h"

namespace {

class cResMan final : public cCTCM1<IResMan, &IID_IResMan> {};

}  // namespace

HRESULT GrCreate() {
    EngineNoteCreation("GrCreate");
    return S_OK;
}

HRESULT WinGrCreate() {
    EngineNoteCreation("WinGrCreate");
    return S_OK;
}

HRESULT NetCreateObjects() {
    EngineNoteCreation("NetCreateObjects");
    return S_OK;
}

HRESULT SharedCacheCreate() {
    EngineNoteCreation("SharedCacheCreate");
    return S_OK;
}

HRESULT _Res2Create(REFIID riid, void** ppResMan, IUnknown* appObj) {
    EngineNoteCreation("_Res2Create");
    if (ppResMan)
        *ppResMan = nullptr;
    if (!IsEqualGUID(riid, IID_IResMan))
        return E_NOINTERFACE;
    cResMan* resMan = new cResMan;
    const HRESULT hr = resMan->AddToCompound(appObj, "Resource Manager", 0x8000, nullptr);
    if (SUCCEEDED(hr) && ppResMan)
        resMan->QueryInterface(IID_IResMan, ppResMan);
    resMan->Release();
    return hr;
}

HRESULT SDescCreateAll() {
    EngineNoteCreation("SDescCreateAll");
    return S_OK;
}

HRESULT SoundCreate() {
    EngineNoteCreation("SoundCreate");
    return S_OK;
}

HRESULT SoundActualCreate() {
    EngineNoteCreation("SoundActualCreate");
    return S_OK;
}
