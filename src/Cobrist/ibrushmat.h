// Face materials of a solid brush: every face has either a material of its
// own or belongs to a material pool whose faces share one material, and every
// face has its own texture attributes. Sinks are told before and after every
// change of a face's material or attributes.
#pragma once

#include "Cobrist/cobristapi.h"
#include "quillon/iids.h"
#include "quillon/nxstream.h"
#include "quillon/types.h"
#include "quillon/vecmath.h"

// How a material's texture is laid onto a face; stored as five little-endian
// floats in this order.
struct sBrushMaterialAttribs {
    vec2f translation;  // added to the projected coordinates before the rotation
    float rotation;     // radians
    vec2f scale;        // world units per texture repeat along u and v
};
static_assert(sizeof(sBrushMaterialAttribs) == 20, "the attributes are stored as 20 bytes");

// The default material of a face.
inline constexpr int kDefaultFaceMaterial = 1;
// The attributes of a new face: no translation or rotation, one texture
// repeat per 2 units.
inline const sBrushMaterialAttribs kDefaultFaceAttribs = {vec2f(0.0f, 0.0f), 0.0f, vec2f(2.0f, 2.0f)};

struct IBrushMaterialSink : IUnknown {
    virtual HRESULT PreSetMaterial(int face, int material) = 0;
    virtual HRESULT PreSetAttribs(int face, const sBrushMaterialAttribs* attribs) = 0;
    virtual HRESULT MaterialChanged(int face) = 0;
    virtual HRESULT AttribsChanged(int face) = 0;
};

struct IBrushMaterialManager : IUnknown {
    virtual HRESULT CreatePool(int* pool) = 0;
    // The pool's faces keep the pool's material as their own.
    virtual HRESULT DeletePool(int pool) = 0;
    virtual HRESULT CreateFaceInPool(int face, int pool) = 0;
    virtual HRESULT CreateFace(int face) = 0;
    // With `renumber` non-zero the faces above move down by one.
    virtual HRESULT DeleteFace(int face, int renumber) = 0;
    virtual int FaceExists(int face) = 0;
    virtual HRESULT SetMaterial(int face, int material) = 0;
    virtual HRESULT GetMaterial(int face, int* material) = 0;
    virtual HRESULT SetAttribs(int face, const sBrushMaterialAttribs* attribs) = 0;
    virtual HRESULT GetAttribs(int face, sBrushMaterialAttribs* attribs) = 0;
    // The material block.
    virtual HRESULT Write(INxStream* stream) = 0;
    // Merges a material block into what the manager holds.
    virtual HRESULT Read(INxStream* stream, int version) = 0;
    virtual HRESULT Connect(IBrushMaterialSink* sink) = 0;
    virtual HRESULT Disconnect(IBrushMaterialSink* sink) = 0;
};

// A new, empty manager with the caller's reference, or NULL without memory.
COBRIST_API IBrushMaterialManager* CreateBrushMaterialManager();
