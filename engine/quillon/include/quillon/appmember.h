// Registration of a stand-in service with the application object.
#pragma once

#include "quillon/appobj.h"
#include "quillon/iids.h"

// Hands a freshly created member (a cCTCM1-style object holding its creation
// reference) to the application object, which keeps its own reference; the
// creation reference is dropped, so the application object alone owns it.
template <class M>
HRESULT AppRegisterMember(M* member, const char* label, int priority) {
    IUnknown* appObj = _AppGetObj(IID_IUnknown);
    const HRESULT hr = member->AddToCompound(appObj, label, priority, nullptr);
    if (appObj)
        appObj->Release();
    member->Release();
    return hr;
}
