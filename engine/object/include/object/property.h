// Object properties: values that objects may or may not have, found by name
// through the property manager.
#pragma once

#include "object/objtype.h"
#include "quillon/iids.h"
#include "quillon/types.h"
#include "quillon/vecmath.h"

struct IProperty : IUnknown {
    virtual const char* GetName() = 0;
    virtual BOOL HasValue(ObjID id) = 0;
    // S_FALSE when the object had no value.
    virtual HRESULT Delete(ObjID id) = 0;
};

// A property whose value is a vector.
struct IVectorProperty : IProperty {
    // Points *value at the object's vector and answers TRUE; without a value
    // *value is left alone and the answer is FALSE.
    virtual BOOL Get(ObjID id, const vec3f** value) = 0;
    // E_FAIL when there is no such object.
    virtual HRESULT Set(ObjID id, const vec3f* value) = 0;
};

struct IPropertyManager : IUnknown {
    // The property of that name with a reference added, or NULL.
    virtual IProperty* GetProperty(const char* name) = 0;
};
