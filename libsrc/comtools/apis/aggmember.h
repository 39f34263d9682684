// Application-object members: a component registers its interfaces with the
// application object while it is constructed and is then driven through
// ICompoundControl (Connect, PostConnect, Init, Term, Disconnect).
#pragma once

#include "comtools/apis/objmodel.h"
#include "quillon/appobj.h"
#include "quillon/iids.h"
#include "quillon/types.h"

// The compound-control operations of a member, doing nothing by default. They
// sit in a base of their own so that they do not hide a member interface's
// operations of the same names (IEditorWR's Connect and Disconnect, say).
class cCTCompoundControl : public ICompoundControl {
public:
    HRESULT Connect() override { return S_OK; }
    HRESULT PostConnect() override { return S_OK; }
    HRESULT Init() override { return S_OK; }
    HRESULT Term() override { return S_OK; }
    HRESULT Disconnect() override { return S_OK; }
};

// A compound member with one interface of its own. A pointer to the member is
// a pointer to its ICompoundControl.
template <class I, const IID* piid, int kThreading = 1>
class cCTCM1 : public cCTCO2<cCTSARS<kThreading>, cCTCompoundControl, &IID_ICompoundControl, I, piid> {
public:
    // Hands the member and its one interface pair to the compound.
    HRESULT AddToCompound(IUnknown* outer, const char* label, int priority, const sCORelConstraint* constraints) {
        const sCTInterfaceIIDPair pairs[] = {{static_cast<I*>(this), piid}};
        return CTAddObjectToCompound(outer, static_cast<ICompoundControl*>(this), pairs, 1, label, priority,
                                     constraints);
    }
};

// A member of the application object: registers itself when constructed.
template <class I, const IID* piid, int kThreading = 1>
class cAOM1 : public cCTCM1<I, piid, kThreading> {
public:
    cAOM1(const char* label, int priority, const sCORelConstraint* constraints) {
        AddToAppObj(label, priority, constraints);
    }

    // The application object's own reference count does not govern its
    // lifetime, so the reference _AppGetObj added is kept.
    HRESULT AddToAppObj(const char* label, int priority, const sCORelConstraint* constraints) {
        IUnknown* appObj = _AppGetObj(IID_IUnknown);
        return this->AddToCompound(appObj, label, priority, constraints);
    }
};

// A compound member with three interfaces of its own.
template <class I1, const IID* piid1, class I2, const IID* piid2, class I3, const IID* piid3, int kThreading = 1>
class cCTCM3
    : public cCTCO4<cCTSARS<kThreading>, cCTCompoundControl, &IID_ICompoundControl, I1, piid1, I2, piid2, I3, piid3> {
public:
    HRESULT AddToCompound(IUnknown* outer, const char* label, int priority, const sCORelConstraint* constraints) {
        const sCTInterfaceIIDPair pairs[] = {
            {static_cast<I1*>(this), piid1}, {static_cast<I2*>(this), piid2}, {static_cast<I3*>(this), piid3}};
        return CTAddObjectToCompound(outer, static_cast<ICompoundControl*>(this), pairs, 3, label, priority,
                                     constraints);
    }
};

template <class I1, const IID* piid1, class I2, const IID* piid2, class I3, const IID* piid3, int kThreading = 1>
class cAOM3 : public cCTCM3<I1, piid1, I2, piid2, I3, piid3, kThreading> {
public:
    cAOM3(const char* label, int priority, const sCORelConstraint* constraints) {
        AddToAppObj(label, priority, constraints);
    }

    HRESULT AddToAppObj(const char* label, int priority, const sCORelConstraint* constraints) {
        IUnknown* appObj = _AppGetObj(IID_IUnknown);
        return this->AddToCompound(appObj, label, priority, constraints);
    }
};
