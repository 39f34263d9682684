// The double-precision reference clipper that the world check judges cuts
// by: what a cutter leaves of a solid, also where the two share a plane only
// to within the rounding of single-precision vertices.
#include "solid_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct sPolyhedron {
    std::vector<sDPoint> vertices;
    std::vector<std::vector<int>> loops;  // clockwise seen from outside

    cRefSolid Solid() const {
        cRefSolid solid;
        for (const std::vector<int>& loop : loops) {
            solid.emplace_back();
            for (int v : loop)
                solid.back().push_back(vertices[static_cast<size_t>(v)]);
        }
        return solid;
    }
};

const sPolyhedron kUnitCube{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
                            {{0, 1, 2, 3}, {4, 7, 6, 5}, {0, 4, 5, 1}, {1, 5, 6, 2}, {2, 6, 7, 3}, {3, 7, 4, 0}}};

// A wedge and a subtraction beside it, as an editing session left them: they
// share a turned side and the top, each to within the rounding of their
// vertices, and overlap in no volume.
const sPolyhedron kTurnedWedge{{{0.300000101, -1.5, 5},
                                {0.699999928, -1.5, 5},
                                {0.50000006, -1, 5},
                                {0.50000006, -0.999999881, 5.41666651},
                                {0.700000048, -1.5, 5.38333321},
                                {0.299999833, -1.5, 5.44999981}},
                               {{0, 1, 2}, {3, 4, 5}, {5, 4, 1, 0}, {1, 4, 3, 2}, {0, 2, 3, 5}}};
const sPolyhedron kBesideTurnedWedge{{{0.699999928, -1.5, 5},
                                      {3, -1.5, 5},
                                      {3, -0.5, 5},
                                      {0.300000191, -0.5, 5},
                                      {0.300000191, -0.5, 5.44999981},
                                      {0.700000048, -1.5, 5.38333321}},
                                     {{0, 1, 2, 3}, {4, 2, 1, 5}, {5, 1, 0}, {3, 2, 4}, {0, 3, 4, 5}}};
// A prism and a box that meet along a slanted side.
const sPolyhedron kSlantedPrism{{{-8.5, -2.5, 0.5},
                                 {-8.5, -1, 0.5},
                                 {-5.50000048, -1.00000012, 0.5},
                                 {-5.5, -1, -4.5},
                                 {-8.5, -1.00000012, -4.5},
                                 {-8.5, -2.49999976, -4.5}},
                                {{0, 1, 2}, {3, 4, 5}, {1, 0, 5, 4}, {1, 4, 3, 2}, {0, 2, 3, 5}}};
const sPolyhedron kBesideSlantedPrism{
    {{-8.5, -5.5, 0.5},
     {-8.5, -2.5, 0.5},
     {-6.5, -1.49999988, 0.5},
     {-6.5, -5.5, 0.5},
     {-6.5, -1.49999988, -4.5},
     {-8.5, -2.49999976, -4.5},
     {-8.5, -5.5, -4.5},
     {-6.5, -5.5, -4.5}},
    {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 3, 7, 6}, {1, 0, 6, 5}, {1, 5, 4, 2}, {2, 4, 7, 3}}};

// The box [lo, hi] along the axes.
sPolyhedron Box(const sDPoint& lo, const sDPoint& hi) {
    sPolyhedron box = kUnitCube;
    for (sDPoint& p : box.vertices)
        p = {lo.x + p.x * (hi.x - lo.x), lo.y + p.y * (hi.y - lo.y), lo.z + p.z * (hi.z - lo.z)};
    return box;
}

TEST(ReferenceClipTest, LeavesOfASolidWhatACutterDoesNotCover) {
    const double half = std::sqrt(0.5);
    struct sCase {
        const char* name;
        cRefSolid solid;
        std::vector<sRefPlane> cutter;
        double left;  // the volume of what the cutter leaves, as a fraction of the solid's
    };
    const sCase cases[] = {
        {"half of a cube", kUnitCube.Solid(), RefPlanesOf(Box({0.5, -1, -1}, {2, 2, 2}).Solid()), 0.5},
        {"a cube cut through two of its edges", kUnitCube.Solid(), {{{-half, -half, 0}, -half}}, 0.5},
        {"a cube inside the cutter", kUnitCube.Solid(), RefPlanesOf(Box({-1, -1, -1}, {2, 2, 2}).Solid()), 0},
        {"a cube beside the cutter", kUnitCube.Solid(), RefPlanesOf(Box({1, 0, 0}, {2, 1, 1}).Solid()), 1},
        {"a wedge beside a cutter along a turned side", kTurnedWedge.Solid(), RefPlanesOf(kBesideTurnedWedge.Solid()),
         1},
        {"a prism beside a cutter along a slanted side", kSlantedPrism.Solid(),
         RefPlanesOf(kBesideSlantedPrism.Solid()), 1},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        const double whole = RefVolume(c.solid);
        double left = 0;
        for (const cRefSolid& piece : RefSubtract(c.solid, c.cutter)) {
            EXPECT_GT(RefVolume(piece), -1e-9 * whole);
            left += RefVolume(piece);
        }
        EXPECT_NEAR(left, c.left * whole, 1e-6 * whole);
        EXPECT_NEAR(RefVolume(ClipRefSolid(c.solid, c.cutter)), (1 - c.left) * whole, 1e-6 * whole);
    }
}

}  // namespace
