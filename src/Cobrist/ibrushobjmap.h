// The object-to-brush map: one object brush for every game object that has
// a position.
#pragma once

#include "Cobrist/cobristapi.h"
#include "Cobrist/iobjbrush.h"
#include "object/objtype.h"
#include "quillon/types.h"

struct IBrushObjMap : IUnknown {
    // The object's brush with a reference added, or NULL.
    virtual IObjectBrush* GetBrush(ObjID id) = 0;
    // Writes the brush's object ID (OBJ_NULL for a NULL brush) into `out`
    // and returns `out`.
    virtual ObjID* GetObjID(ObjID* out, IObjectBrush* brush) = 0;
    // S_FALSE for a NULL brush; E_FAIL when the object has a brush already
    // or the brush is mapped already.
    virtual HRESULT AddBrush(ObjID id, IObjectBrush* brush) = 0;
    // S_FALSE when the object has no brush.
    virtual HRESULT RemoveBrush(ObjID id) = 0;
    // A new mapped object brush in edit space 0; `out` (may be NULL) gets it
    // with a reference added. E_FAIL when the object has a brush already.
    virtual HRESULT CreateBrush(ObjID id, IObjectBrush** out) = 0;
    // Releases every brush; their mapped marks stay.
    virtual HRESULT Clear() = 0;
};

// Creates the map, which registers itself with the application object as
// "Object to Brush Map" and lives by the application object's reference.
COBRIST_API HRESULT BrushObjMapCreate();
