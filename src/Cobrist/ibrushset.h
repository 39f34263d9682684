// Brush sets: reference-counted, ordered lists of brushes of one edit space.
#pragma once

#include <cstdint>

#include "Cobrist/ibrush.h"
#include "quillon/types.h"
#include "quillon/vecmath.h"

struct IBrushSet : IUnknown {
    // E_FAIL if the brush is already a member.
    virtual HRESULT AddBrush(IEditBrush* brush) = 0;
    // E_FAIL if the brush is not a member.
    virtual HRESULT RemoveBrush(IEditBrush* brush) = 0;
    virtual HRESULT RemoveAll() = 0;
    virtual HRESULT AddSet(IBrushSet* other) = 0;
    virtual int32_t GetEditSpace() = 0;
    // The mean of the members' centres; (0, 0, 0) for an empty set.
    virtual vec3f GetCenter() = 0;
    // E_FAIL, outputs untouched, for an empty set.
    virtual HRESULT GetBounds(vec3f* min, vec3f* max) = 0;
    virtual int32_t GetNumBrushes() = 0;
    // The member at `index`, AddRef'd.
    virtual IEditBrush* GetBrush(int32_t index) = 0;
    // The member at `index`, borrowed: valid while it stays in the set.
    virtual IEditBrush* AccessBrush(int32_t index) = 0;
};
