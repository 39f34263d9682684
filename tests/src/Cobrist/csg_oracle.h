// An exact check of the CSG state of a level of axis-aligned boxes, in
// integer arithmetic on quarter units: every brush that is drawn in place of
// an original (the original itself, or the leaves of its fragment tree) is a
// closed box inside the original, the pieces of one original are pairwise
// disjoint and clear of every subtraction that cuts it, and their volumes add
// up to the original minus the union of its cutters. Every fragment of the
// space belongs to exactly one live original.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Cobrist/ibrush.h"
#include "Cobrist/ibrushrel.h"
#include "Cobrist/ieditwr.h"

// A box in quarter units, lo inclusive, hi exclusive.
struct sQBox {
    int64_t lo[3];
    int64_t hi[3];
    int64_t Volume() const;
};

int64_t OverlapVolume(const sQBox& a, const sQBox& b);
// The volume of the union of the boxes within the region.
int64_t UnionVolumeWithin(const sQBox& region, const std::vector<sQBox>& boxes);

// A drawn piece of an original.
struct sDrawnPiece {
    IEditBrush* original;  // borrowed
    sQBox box;
};

struct sCSGLevelState {
    std::vector<std::string> faults;  // empty when every check holds
    std::vector<sDrawnPiece> pieces;  // what is drawn, by original
};

// Reads edit space 0 and checks it. Walls count as originals; a hollow
// subtraction does not cut its own walls.
sCSGLevelState CheckCSGLevel(IEditorWR* wr, IBrushRel* rel);

// The box of a brush whose vertices are exactly the corners of a box in
// quarter units; false with the reason otherwise.
bool QuarterBoxOf(IEditBrush* brush, sQBox* box, std::string* why);
