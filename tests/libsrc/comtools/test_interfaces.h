// Interfaces and helpers shared by the interface-object tests.
#pragma once

#include <string>
#include <vector>

#include "quillon/types.h"

#define TEST_DEFINE_IID(name, n)        \
    inline constexpr IID IID_##name = { \
        0x7e570000u + (n), 0x1234, 0x5678, {0x9a, 0xbc, 0xde, 0xf0, 0x12, 0x34, 0x56, (n)}}

TEST_DEFINE_IID(IAlpha, 1);
TEST_DEFINE_IID(IBeta, 2);
TEST_DEFINE_IID(IGamma, 3);
TEST_DEFINE_IID(IDelta, 4);
TEST_DEFINE_IID(IMissing, 5);

struct IAlpha : IUnknown {
    virtual int Alpha() = 0;
};
struct IBeta : IUnknown {
    virtual int Beta() = 0;
};
struct IGamma : IUnknown {
    virtual int Gamma() = 0;
};
struct IDelta : IUnknown {
    virtual int Delta() = 0;
};

// What the test objects did, in order ("final", "dtor <name>", ...).
extern std::vector<std::string> g_Events;

// The present count, read through one AddRef and one Release.
inline ULONG RefCount(IUnknown* p) {
    p->AddRef();
    return p->Release();
}
