// Interface objects: reference counting, interface tables, stand-alone objects
// and extensions. Every object handed out as an interface gets QueryInterface,
// AddRef and Release from these layers; none writes its own counting.
#pragma once

#include <cstdint>

#include "quillon/appobj.h"
#include "quillon/iids.h"
#include "quillon/types.h"

template <int kThreading>
class cCTSARS;

// The reference-count base: one per object, count 1 at construction (the
// creator's reference). The final Release deletes the whole object through the
// virtual destructor. Single-threaded: the count is a plain integer.
template <>
class cCTSARS<1> {
public:
    cCTSARS() = default;
    cCTSARS(const cCTSARS&) = delete;
    cCTSARS& operator=(const cCTSARS&) = delete;
    virtual ~cCTSARS() = default;

    // Called by the final Release just before the object is deleted.
    virtual void OnFinalRelease() {}

    ULONG DoAddRef() { return static_cast<ULONG>(++count); }

    ULONG DoRelease() {
        if (--count != 0)
            return static_cast<ULONG>(count);
        OnFinalRelease();
        // GCC's speculative devirtualisation can inline this base's own deleting
        // destructor here and then warn that the counter is not the start of the
        // allocation; the virtual destructor always deletes the whole object.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
        delete this;
#pragma GCC diagnostic pop
        return 0;
    }

    // Searches the table in order; IUnknown yields entry 0. A miss leaves NULL
    // in *ppv and the count unchanged.
    HRESULT DoQueryInterface(REFIID riid, void** ppv, const sCTInterfaceIIDPair* table, unsigned n) {
        for (unsigned i = 0; i < n; ++i) {
            if (IsEqualGUID(riid, *table[i].pIID)) {
                *ppv = table[i].pInterface;
                DoAddRef();
                return S_OK;
            }
        }
        if (n > 0 && IsEqualGUID(riid, IID_IUnknown)) {
            *ppv = table[0].pInterface;
            DoAddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }

protected:
    int32_t count = 1;
};

// One interface over a counter: a pointer to the object is a pointer to its I.
template <class B, class I, const IID* piid>
class cCTCO1 : public I, public B {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        const sCTInterfaceIIDPair table[] = {{static_cast<I*>(this), piid}};
        return this->DoQueryInterface(riid, ppv, table, 1);
    }
    ULONG AddRef() override { return this->DoAddRef(); }
    ULONG Release() override { return this->DoRelease(); }
};

// Two interfaces over one counter; I1 comes first and answers IUnknown.
template <class B, class I1, const IID* piid1, class I2, const IID* piid2>
class cCTCO2 : public I1, public I2, public B {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        const sCTInterfaceIIDPair table[] = {{static_cast<I1*>(this), piid1}, {static_cast<I2*>(this), piid2}};
        return this->DoQueryInterface(riid, ppv, table, 2);
    }
    ULONG AddRef() override { return this->DoAddRef(); }
    ULONG Release() override { return this->DoRelease(); }
};

// Four interfaces over one counter; I1 comes first and answers IUnknown.
template <class B, class I1, const IID* piid1, class I2, const IID* piid2, class I3, const IID* piid3, class I4,
          const IID* piid4>
class cCTCO4 : public I1, public I2, public I3, public I4, public B {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        const sCTInterfaceIIDPair table[] = {{static_cast<I1*>(this), piid1},
                                             {static_cast<I2*>(this), piid2},
                                             {static_cast<I3*>(this), piid3},
                                             {static_cast<I4*>(this), piid4}};
        return this->DoQueryInterface(riid, ppv, table, 4);
    }
    ULONG AddRef() override { return this->DoAddRef(); }
    ULONG Release() override { return this->DoRelease(); }
};

// A stand-alone object with one interface.
template <class I, const IID* piid>
class cCTSAO1 : public cCTCO1<cCTSARS<1>, I, piid> {
public:
    cCTSAO1() = default;
    virtual ~cCTSAO1() = default;
};

// A stand-alone object with two interfaces.
template <class I1, const IID* piid1, class I2, const IID* piid2>
class cCTSAO2 : public cCTCO2<cCTSARS<1>, I1, piid1, I2, piid2> {
public:
    cCTSAO2() = default;
    virtual ~cCTSAO2() = default;
};

// Adds one interface to an interface class B. B is asked first, so its
// interfaces (and its answer to IUnknown) take precedence; the object keeps the
// one counter inside B.
template <class B, class I, const IID* piid>
class cCTE1 : public B, public I {
public:
    using B::B;

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (B::QueryInterface(riid, ppv) == S_OK)
            return S_OK;
        const sCTInterfaceIIDPair table[] = {{static_cast<I*>(this), piid}};
        return this->DoQueryInterface(riid, ppv, table, 1);
    }
    ULONG AddRef() override { return this->DoAddRef(); }
    ULONG Release() override { return this->DoRelease(); }
};

// Adds two interfaces to an interface class B, the same way as cCTE1.
template <class B, class I1, const IID* piid1, class I2, const IID* piid2>
class cCTE2 : public B, public I1, public I2 {
public:
    using B::B;

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (B::QueryInterface(riid, ppv) == S_OK)
            return S_OK;
        const sCTInterfaceIIDPair table[] = {{static_cast<I1*>(this), piid1}, {static_cast<I2*>(this), piid2}};
        return this->DoQueryInterface(riid, ppv, table, 2);
    }
    ULONG AddRef() override { return this->DoAddRef(); }
    ULONG Release() override { return this->DoRelease(); }
};
