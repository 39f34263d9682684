// Object brushes: brushes that stand for game objects of the object system.
#pragma once

#include <cstdint>

#include "Cobrist/ibrush.h"
#include "object/objpos.h"
#include "object/objtype.h"
#include "quillon/types.h"

struct IObjectBrush : IUnknown {
    // The object's position record, or NULL when the object has none.
    virtual const sObjPos* GetObjPos() = 0;
    // Writes the object ID into `out` and returns `out`.
    virtual ObjID* GetObjID(ObjID* out) = 0;
    // S_FALSE when the ID is the current one; otherwise sends kBM_Geometry.
    virtual HRESULT SetObjID(ObjID id) = 0;
    virtual HRESULT SetMapped(BOOL mapped) = 0;
    virtual BOOL IsMapped() = 0;
    // The object moved: sends kBM_Geometry. The argument is not used.
    virtual HRESULT OnPositionChange(int32_t unused) = 0;
};
