// The brush interface and the enumerations that the whole brush database
// shares: brush types, brush flags and change bits. The values are stored in
// files and undo records as 32-bit integers.
#pragma once

#include <cstdint>

#include "cpptools/apis/dynarray.h"
#include "quillon/iids.h"
#include "quillon/nxstream.h"
#include "quillon/str.h"
#include "quillon/types.h"
#include "quillon/vecmath.h"

// Brush types. The value 2 is never created: the world representation
// refuses it.
enum eEditBrushType : int32_t {
    kEBT_Solid = 1,
    kEBT_Object = 4,
    kEBT_Qmx = 8,
    kEBT_Group = 64,
};

// The flag word of a brush. The bits 0xFE apply only to solid brushes and
// 0x200 only to group brushes.
enum eBrushFlag : int32_t {
    kBF_InvalidGeom = 0x1,    // not a valid convex solid: no face meshes
    kBF_Subtraction = 0x2,    // subtraction brush
    kBF_HasSubResults = 0x4,  // a subtraction cut this brush into fragments
    kBF_SubResult = 0x8,      // fragment made by the CSG update
    kBF_Restricted = 0x10,    // subtraction restricted to its related brushes
    kBF_CSGChanged = 0x20,    // changed since the last CSG update
    kBF_Hollow = 0x40,        // hollow brush
    kBF_HollowResult = 0x80,  // wall brush made for a hollow brush
    kBF_Grouped = 0x100,      // member of a group
    kBF_Unsnapped = 0x400,    // never snapped: keeps the exact vertices it was baked with
    // 0x200 is reserved to group brushes; nothing else sets or reads it.
};

// Flag bits that only solid brushes, and only group brushes, may carry.
inline constexpr int32_t kBF_SolidOnlyMask = 0xFE;
inline constexpr int32_t kBF_GroupOnlyMask = 0x200;

// Change bits, the argument of NotifyChange and of every brush notification.
// An edit is bracketed by the pre-bit and the matching post-bit.
enum eBrushModifyType : int32_t {
    kBM_Load = 0x1,
    kBM_Create = 0x2,
    kBM_Destroy = 0x10,
    kBM_Geometry = 0x20,
    kBM_Material = 0x40,
    kBM_Flag = 0x80,
    kBM_PreCreate = 0x10000,
    kBM_PreDestroy = 0x20000,
    kBM_PreGeometry = 0x40000,
    kBM_PreMaterial = 0x80000,
    kBM_PreFlag = 0x100000,
    kBM_MajorGeom = 0x10000000,
};

inline constexpr int32_t kNoGroup = -1;
inline constexpr int32_t kNoEditSpace = -1;

// The interface every brush class implements.
struct IEditBrush : IUnknown {
    virtual int32_t GetID() = 0;
    virtual int32_t GetEditSpaceID() = 0;
    virtual int32_t GetGroupID() = 0;
    virtual eEditBrushType GetType() = 0;
    virtual int32_t GetFlags() = 0;
    // 0 when the flags changed, 1 when nothing changed or the type refuses
    // the mask.
    virtual HRESULT SetFlag(int32_t mask, int32_t on) = 0;
    virtual HRESULT SetFlags(int32_t flags) = 0;
    // Writes the default name into `out` and returns its text.
    virtual const char* GetDefaultName(cAnsiStr& out) = 0;
    virtual HRESULT SetName(const char* name) = 0;
    virtual const char* GetName() = 0;
    virtual HRESULT CopyFrom(IEditBrush* source) = 0;
    virtual const vec3f& GetCenter() = 0;
    virtual float GetRadius() = 0;
    virtual const vec3f& GetPosition() = 0;
    virtual const mat3f& GetOrientation() = 0;
    virtual const vec3f& GetScale() = 0;
    virtual HRESULT SetPosition(const vec3f& position) = 0;
    virtual HRESULT SetOrientation(const mat3f& orientation) = 0;
    virtual HRESULT SetScale(const vec3f& scale) = 0;
    virtual HRESULT Translate(const vec3f& delta) = 0;
    virtual HRESULT Rotate(const mat3f& rotation, const vec3f& pivot) = 0;
    virtual HRESULT RotateAxis(const vec3f& axis, float angle, const vec3f& pivot) = 0;
    virtual HRESULT Scale(const vec3f& factors, const vec3f& pivot, int32_t worldAxes) = 0;
    virtual HRESULT GetVertices(cDynClassArray<vec3f>& out) = 0;
    virtual HRESULT GetEdgeMidpoints(cDynClassArray<vec3f>& out) = 0;
    virtual HRESULT GetFaceCenters(cDynClassArray<vec3f>& out) = 0;
    // Announces a change of this brush (always 0).
    virtual HRESULT NotifyChange(int32_t bits) = 0;
    virtual HRESULT Write(INxStream* stream) = 0;
    virtual HRESULT Read(INxStream* stream, int32_t version) = 0;
    virtual HRESULT Convert(int32_t kind) = 0;
};
