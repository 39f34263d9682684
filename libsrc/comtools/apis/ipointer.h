// Interface pointers. cIPtr<I> borrows; cAutoIPtr<I> owns one reference and
// releases it in its destructor. Nothing else causes reference traffic:
// assignments neither add nor release references (callers do that by hand).
#pragma once

#include <cstddef>

#include "quillon/types.h"

// Exactly one raw interface pointer, which may be NULL.
class cIPtrBase {
public:
    cIPtrBase() = default;
    cIPtrBase(IUnknown* p) : m_pUnknown(p) {}

    IUnknown* Get() const { return m_pUnknown; }

    bool operator==(const IUnknown* p) const { return m_pUnknown == p; }
    bool operator!=(const IUnknown* p) const { return m_pUnknown != p; }
    int operator!() const { return m_pUnknown == nullptr ? 1 : 0; }

    // Forgets the pointer; releases nothing.
    std::nullptr_t operator=(std::nullptr_t) {
        m_pUnknown = nullptr;
        return nullptr;
    }

protected:
    IUnknown* m_pUnknown = nullptr;
};

// A borrowed interface pointer.
template <class I>
class cIPtr : public cIPtrBase {
public:
    cIPtr() = default;
    cIPtr(I* p) : cIPtrBase(p) {}

    I* operator->() const { return static_cast<I*>(Get()); }
    operator I*() const { return static_cast<I*>(Get()); }

    bool operator==(I* p) const { return cIPtrBase::operator==(p); }
    bool operator!=(I* p) const { return cIPtrBase::operator!=(p); }
    // Two holders of one type: without this, C++20 finds the comparison
    // through I* both ways round and calls it ambiguous.
    bool operator==(const cIPtr& other) const { return Get() == other.Get(); }

    // Stores the new pointer (NULL included); the old one is not released,
    // the new one gets no reference.
    I* operator=(I* p) {
        m_pUnknown = p;
        return p;
    }
};

// An owning interface pointer: a non-NULL pointer stands for one reference,
// released once by the destructor.
template <class I>
class cAutoIPtr : public cIPtr<I> {
public:
    cAutoIPtr() = default;
    // Takes over the caller's reference.
    cAutoIPtr(I* p) : cIPtr<I>(p) {}
    // Copying would release one reference twice.
    cAutoIPtr(const cAutoIPtr&) = delete;
    cAutoIPtr& operator=(const cAutoIPtr&) = delete;

    ~cAutoIPtr() {
        if (this->m_pUnknown != nullptr)
            this->m_pUnknown->Release();
    }

    I* operator=(I* p) { return cIPtr<I>::operator=(p); }
};

// Asks p for the interface riid and returns what QueryInterface stored, NULL
// when p lacks it. The result carries the reference that QueryInterface added.
template <class I = IUnknown>
inline I* QueryInterfacePtr(IUnknown* p, REFIID riid) {
    void* out = nullptr;
    p->QueryInterface(riid, &out);
    return static_cast<I*>(out);
}
