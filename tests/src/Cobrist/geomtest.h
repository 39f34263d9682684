// Support for the brush geometry tests: an application object holding only
// the editor configuration, configuration keys set for one test, a brush
// subclass that records every change it hears, and stream helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Cobrist/ibrush.h"
#include "cpptools/apis/dynarray.h"
#include "editor/editconfig.h"
#include "quillon/appobj.h"
#include "quillon/config.h"
#include "quillon/nxstream.h"
#include "quillon/str.h"
#include "quillon/vecmath.h"

// Configuration keys set for one test; the configuration object is made
// when there is none and removed again at the end.
class cConfigKeys {
public:
    cConfigKeys() {
        m_OwnsConfig = g_pConfig == nullptr;
        if (m_OwnsConfig)
            ConfigCreate(cFileSpec("geometry-test-no-such-file.cfg"));
    }
    ~cConfigKeys() {
        // Keys set here must not leak into later tests.
        for (const std::string& key : m_Keys)
            g_pConfig->Set(key.c_str(), nullptr);
        if (m_OwnsConfig)
            ConfigDestroy();
    }
    cConfigKeys(const cConfigKeys&) = delete;
    cConfigKeys& operator=(const cConfigKeys&) = delete;

    void SetKey(const char* key, int value) {
        g_pConfig->Set(key, std::to_string(value).c_str());
        m_Keys.push_back(key);
    }

private:
    bool m_OwnsConfig;
    std::vector<std::string> m_Keys;
};

// An application object with only the editor configuration registered: the
// brushes made under it belong to no world representation.
class cConfigAppEnv : public cConfigKeys {
public:
    cConfigAppEnv() {
        AppObjCreate();
        EditConfigCreate();
        AppObjInit();
    }
    ~cConfigAppEnv() {
        AppObjTerm();
        AppObjDestroy();
    }
};

// A brush class that records the change bits its own change handler hears,
// then runs the class's own handler. The world representation's own
// major-geometry change is left out, so that the record shows exactly the
// pairs an operation sends.
template <class B>
class cRecordingBrush : public B {
public:
    void OnModify(int32_t bits) override {
        if (bits != 0x10000000)
            m_Bits.push_back(bits);
        B::OnModify(bits);
    }
    std::vector<int32_t> m_Bits;
};

// Owns the creator's reference on a brush object held by its class (the
// interface pointers cannot hold a class with two IUnknown bases).
template <class T>
class cBrushPtr {
public:
    explicit cBrushPtr(T* p) : m_p(p) {}
    ~cBrushPtr() {
        if (m_p != nullptr)
            m_p->Release();
    }
    cBrushPtr(const cBrushPtr&) = delete;
    cBrushPtr& operator=(const cBrushPtr&) = delete;
    T* operator->() const { return m_p; }
    T* Get() const { return m_p; }

private:
    T* m_p;
};

// The bytes a stream holds, from the start.
inline std::vector<uint8_t> StreamBytes(INxBufStream* stream) {
    std::vector<uint8_t> bytes(static_cast<size_t>(stream->GetSize()));
    stream->Seek(0, 0);
    if (!bytes.empty())
        stream->Read(bytes.data(), static_cast<int32_t>(bytes.size()));
    return bytes;
}

inline void ExpectVec(const sVec3f& v, float x, float y, float z) {
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
}

inline void ExpectVecExact(const sVec3f& v, float x, float y, float z) {
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
}

inline std::vector<int> LoopOf(const cDynArray<int>& loop) {
    std::vector<int> out;
    for (unsigned i = 0; i < loop.Size(); ++i)
        out.push_back(loop[i]);
    return out;
}

// The change bits of n geometry changes: kBM_PreGeometry, kBM_Geometry each.
inline std::vector<int32_t> GeometryPairs(int n) {
    std::vector<int32_t> bits;
    for (int i = 0; i < n; ++i) {
        bits.push_back(kBM_PreGeometry);
        bits.push_back(kBM_Geometry);
    }
    return bits;
}

// A quarter turn about z: the frame's x axis is world y.
inline mat3f QuarterTurnZ() { return mat3f(vec3f(0, 1, 0), vec3f(-1, 0, 0), vec3f(0, 0, 1)); }
