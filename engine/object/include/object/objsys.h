// The object system: game objects, known by their ObjID, and their names.
#pragma once

#include <cstdint>

#include "object/objtype.h"
#include "quillon/iids.h"
#include "quillon/types.h"

struct IObjectSystem : IUnknown {
    // A new object without properties; its ID goes to `out`, which is
    // returned.
    virtual ObjID* CreateObject(ObjID* out) = 0;
    // A new object with copies of the source's name and properties, made
    // without telling any property listener (the copy starts out with them).
    // `flags` and `archetype` are kept for the engine's callers and not
    // looked at. OBJ_NULL when the source does not exist.
    virtual ObjID* CloneObject(ObjID* out, ObjID source, int32_t flags, ObjID archetype) = 0;
    // Removes the object with its properties; the listeners of its position
    // hear of the removal. E_FAIL when there is no such object.
    virtual HRESULT DestroyObject(ObjID id) = 0;
    virtual BOOL ObjectExists(ObjID id) = 0;
    // Loading: a stored object comes back as a live object with no
    // properties yet, under its stored ID when no object has that ID, else
    // under a new one.
    virtual ObjID* LoadObject(ObjID* out, ObjID stored) = 0;
    // The live ID of a stored one; an ID that was not loaded stands for
    // itself.
    virtual ObjID* MapStoredID(ObjID* out, ObjID stored) = 0;
};

struct IObjectNameService : IUnknown {
    // The object's name; "" when it has none or does not exist.
    virtual const char* GetName(ObjID id) = 0;
    // E_FAIL when there is no such object.
    virtual HRESULT SetName(ObjID id, const char* name) = 0;
};

// Registers the object system with the application object as "Object
// System": IObjectSystem, IObjectNameService, IPropertyManager and
// IObjPosProperty, with the vector property "Scale".
HRESULT ObjectSystemCreate();
