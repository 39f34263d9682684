// The CSG component: geometric operations on convex brushes (intersection,
// subtraction into convex fragments, overlap pre-tests) and the update that
// cuts the solid brushes overlapped by subtraction brushes into fragments.
#pragma once

#include <cstdint>

#include "Cobrist/cobristapi.h"
#include "Cobrist/ibrush.h"
#include "quillon/iids.h"
#include "quillon/types.h"

struct IBrushSet;

struct IBrushCSG : IUnknown {
    // A new brush of `type` that is the part of a inside b (the caller owns
    // it), or NULL when they do not meet or either has no face geometry.
    virtual IEditBrush* Intersect(IEditBrush* a, IEditBrush* b, int32_t type) = 0;
    // The convex fragments of t outside s as a new set (the caller owns it),
    // or NULL when nothing of t lies outside s. Fragments of solid type
    // redirect their faces to the faces of t and s they lie on.
    virtual IBrushSet* Subtract(IEditBrush* s, IEditBrush* t, int32_t type) = 0;
    // Cheap pre-tests: 1 when the bounding spheres (oriented boxes) overlap.
    virtual BOOL SpheresOverlap(IEditBrush* a, IEditBrush* b) = 0;
    virtual BOOL BoxesOverlap(IEditBrush* a, IEditBrush* b) = 0;
    // Queue a subtraction (QueueSubtraction) or a brush that is no fragment
    // (QueueBrush) for the next update; S_FALSE while an update runs or when
    // it is queued already.
    virtual HRESULT QueueSubtraction(IEditBrush* brush) = 0;
    virtual HRESULT QueueBrush(IEditBrush* brush) = 0;
    // Rebuilds the fragments of everything queued; S_FALSE when nothing is
    // queued or an update runs already.
    virtual HRESULT UpdateCSG() = 0;
    virtual BOOL IsUpdating() = 0;
    // 1 when the restricted subtraction s may cut t (or the brush t was made
    // from, or t's group).
    virtual BOOL SubtractionAppliesTo(IEditBrush* s, IEditBrush* t) = 0;
    // A new set (the caller owns it) of the brushes of edit space 0 that pass
    // the masks and overlap b, in ascending brush ID order.
    virtual IBrushSet* GetIntersectingBrushes(IEditBrush* b, int32_t typeMask, int32_t flagMask,
                                              int32_t excludeFlags) = 0;
    // Bakes the CSG products of a subtraction or hollow brush into plain
    // brushes and destroys it.
    virtual HRESULT Destructify(IEditBrush* brush) = 0;
};

// Creates the CSG component as a member of the application object
// ("Brush CSG").
COBRIST_API HRESULT BrushCSGCreate();
