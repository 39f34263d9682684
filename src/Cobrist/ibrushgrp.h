// Group brushes: boxes that bind their member brushes together.
#pragma once

#include <cstdint>

#include "Cobrist/ibrush.h"
#include "object/objtype.h"
#include "quillon/types.h"

struct IBrushSet;

struct IBrushGroup : IUnknown {
    virtual int32_t GetGroupID() = 0;
    virtual int32_t GetArchetypeIndex() = 0;
    // Copies the archetype into `out` and returns `out`.
    virtual ObjID* GetArchetype(ObjID* out) = 0;
    virtual HRESULT UpdateBounds() = 0;
    virtual HRESULT RemoveAllBrushes() = 0;
    // Replaces the membership by the brushes of the set.
    virtual HRESULT AddBrushes(IBrushSet* brushes) = 0;
    virtual HRESULT BuildFromArchetype(int32_t unused) = 0;
    virtual int32_t GetNumBrushes() = 0;
    // AddRef'd.
    virtual IEditBrush* GetBrush(int32_t index) = 0;
    // Borrowed.
    virtual IEditBrush* AccessBrush(int32_t index) = 0;
};
