// The object-position property: where each object is and which way it
// faces, with listeners that hear of every change.
#pragma once

#include <cstdint>

#include "object/objtype.h"
#include "quillon/iids.h"
#include "quillon/types.h"
#include "quillon/vecmath.h"

struct sObjPos {
    vec3f location;
    ang3f facing;
};

// A listener of object positions.
struct IObjPosSink : IUnknown {
    // The object's position was set or changed. `created` is 1 when the
    // object had no position before; `unused` is always 0.
    virtual void OnPositionChange(ObjID id, int32_t created, int32_t unused) = 0;
    // The object's position was removed (with the object, or on its own).
    virtual void OnPositionRemove(ObjID id) = 0;
};

struct IObjPosProperty : IUnknown {
    // The object's position, or NULL when it has none. Valid until the
    // position is removed.
    virtual const sObjPos* Get(ObjID id) = 0;
    // The object's own record to change in place, or NULL when it has none;
    // CommitModify then tells the listeners.
    virtual sObjPos* GetForModify(ObjID id) = 0;
    virtual HRESULT CommitModify(ObjID id, sObjPos* position) = 0;
    // Sets the whole record and tells the listeners; E_FAIL when there is no
    // such object.
    virtual HRESULT Set(ObjID id, const sObjPos* position) = 0;
    // S_FALSE when the object had no position.
    virtual HRESULT Remove(ObjID id) = 0;
    // Listeners are called in the order they started listening; each holds
    // a reference until it stops.
    virtual HRESULT Listen(IObjPosSink* sink) = 0;
    // E_FAIL when the sink does not listen.
    virtual HRESULT Unlisten(IObjPosSink* sink) = 0;
};
