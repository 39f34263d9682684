// The application object: the compound that holds every component as a member,
// lets components find each other by interface identifier and drives their
// Connect, PostConnect, Init, Term and Disconnect operations.
#pragma once

#include "quillon/iids.h"
#include "quillon/types.h"

// The operations through which the application object drives its members.
struct ICompoundControl : IUnknown {
    virtual HRESULT Connect() = 0;
    virtual HRESULT PostConnect() = 0;
    virtual HRESULT Init() = 0;
    virtual HRESULT Term() = 0;
    virtual HRESULT Disconnect() = 0;
};

// One entry of an interface table.
struct sCTInterfaceIIDPair {
    void* pInterface;
    const IID* pIID;
};

// One registration constraint. Kind 1: the member is initialised after the
// member with the given label. A list ends with {0, NULL}.
struct sCORelConstraint {
    int kind;
    const char* label;
};

enum { kCORelAfter = 1 };

HRESULT AppObjCreate();
HRESULT AppObjInit();
HRESULT AppObjTerm();
HRESULT AppObjDestroy();

// The registered interface with a reference added, or NULL. IID_IUnknown gives
// the application object itself.
IUnknown* _AppGetObj(REFIID riid);

// Typed form of _AppGetObj.
template <class I>
inline I* AppGetObj(REFIID riid) {
    return static_cast<I*>(_AppGetObj(riid));
}

// Makes `object` a member of the compound `outer`: its `count` interfaces become
// reachable through _AppGetObj; `object` must answer ICompoundControl. The
// compound holds one reference on the member until it is destroyed.
HRESULT CTAddObjectToCompound(IUnknown* outer, IUnknown* object, const sCTInterfaceIIDPair* pairs,
                              unsigned count, const char* label, int priority,
                              const sCORelConstraint* constraints);
