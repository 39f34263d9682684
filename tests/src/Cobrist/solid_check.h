// Checks of what a convex brush must keep after cuts: closed, Euler
// characteristic 2, volume by the divergence theorem; and an independent
// clipper of convex solids in double precision to tell the volume a cut must
// leave.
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

// A plane: the points p with Dot(n, p) - d < 0 lie inside.
struct sRefPlane {
    sDPoint n;
    double d;
    // Dot(n, p) - d: how far outside the point lies.
    double Side(const sDPoint& p) const { return n.x * p.x + n.y * p.y + n.z * p.z - d; }
};

// The volume of a closed solid.
double RefVolume(const cRefSolid& solid);
// The box around a solid along the axes; false when the boxes of two solids
// overlap in no volume.
struct sRefBox {
    sDPoint lo, hi;
};
sRefBox RefBoxOf(const cRefSolid& solid);
bool RefBoxesOverlap(const sRefBox& a, const sRefBox& b);
// The outward planes of a convex solid's faces (faces without area give
// none).
std::vector<sRefPlane> RefPlanesOf(const cRefSolid& solid);
// How thin a convex solid is: its least width across its faces' planes (0
// for one without faces).
double RefThickness(const cRefSolid& solid);
// The part of a convex solid inside the plane, closed by a face in the plane;
// empty when nothing of the solid lies inside.
cRefSolid ClipRefSolid(const cRefSolid& solid, const sRefPlane& plane);
// The part of a convex solid inside all the planes.
cRefSolid ClipRefSolid(cRefSolid solid, const std::vector<sRefPlane>& planes);
// The convex pieces of `solid` outside the convex solid with the planes
// `cutter`: one piece per plane that reaches into the solid, as a cut along
// each plane in turn leaves them.
std::vector<cRefSolid> RefSubtract(const cRefSolid& solid, const std::vector<sRefPlane>& cutter);

// What the faces of a brush say about it as a solid.
struct sSolidReport {
    bool closed = false;  // every edge used once in each direction
    int euler = 0;        // V - E + F over the vertices the faces use
    double volume = 0;    // divergence theorem, outward loops positive
    std::string Describe() const;
};
sSolidReport CheckSolid(IEditFaceBrush* brush);
