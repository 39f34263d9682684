// Checks of what a convex brush must keep after cuts: closed, Euler
// characteristic 2, volume by the divergence theorem; and an independent
// clipper in double precision to tell the volume a cut must leave.
#pragma once

#include <string>
#include <vector>

#include "Cobrist/ifbrush.h"
#include "quillon/vecmath.h"

struct sDPoint {
    double x, y, z;
};

// A solid as its faces' polygons, in double precision, each clockwise as
// seen from outside.
using cRefSolid = std::vector<std::vector<sDPoint>>;

// The faces of a brush as polygons.
cRefSolid RefSolidOf(IEditFaceBrush* brush);
// The volume of the part of the solid with Dot(n, p) - d < 0; n is a unit
// vector.
double RefVolumeInside(const cRefSolid& solid, const sVec3f& n, double d);

// What the faces of a brush say about it as a solid.
struct sSolidReport {
    bool closed = false;  // every edge used once in each direction
    int euler = 0;        // V - E + F over the vertices the faces use
    double volume = 0;    // divergence theorem, outward loops positive
    std::string Describe() const;
};
sSolidReport CheckSolid(IEditFaceBrush* brush);
