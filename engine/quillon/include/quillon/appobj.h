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

// Creates the application object (S_FALSE when it exists already). Its
// reference count does not govern its life: AppObjDestroy ends it.
HRESULT AppObjCreate();
// Connect, then PostConnect, then Init of every member in initialisation
// order; stops at the first failing call and returns its result.
HRESULT AppObjInit();
// Term, then Disconnect of the members reached, in reverse order; once.
HRESULT AppObjTerm();
// Terminates the members if that has not happened, releases them and deletes
// the application object.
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
// compound holds one reference on the member until it is destroyed. Fails
// with E_FAIL when `outer` is not the application object (NULL included) and
// with E_NOINTERFACE when `object` lacks ICompoundControl; a failure takes
// nothing.
HRESULT CTAddObjectToCompound(IUnknown* outer, IUnknown* object, const sCTInterfaceIIDPair* pairs, unsigned count,
                              const char* label, int priority, const sCORelConstraint* constraints);
