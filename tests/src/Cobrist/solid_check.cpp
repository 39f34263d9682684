/*
 * Copies a brush's faces into double-precision polygons and works out reference volumes, bounds,
 * face planes and clipped pieces from them. RefSolidOf makes the copy, and the other Ref functions
 * take such solids by value or const reference and leave the brush alone. CheckSolid reads the
 * brush itself, because its edge test needs the vertex indices that the copy drops. Loops run
 * clockwise seen from outside throughout, and the signs of volumes and normals depend on it.
 * Clipping expects a convex solid: CapLoop closes each cut with a single convex polygon, and
 * RefSubtract is a chain of such cuts.
 */
#include "solid_check.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <utility>

namespace {

sDPoint Sub(const sDPoint& a, const sDPoint& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
sDPoint Cross(const sDPoint& a, const sDPoint& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(const sDPoint& a, const sDPoint& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
sDPoint Of(const sVec3f& v) { return {v.x, v.y, v.z}; }
sDPoint Add(const sDPoint& a, const sDPoint& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
sDPoint Times(const sDPoint& a, double k) { return {a.x * k, a.y * k, a.z * k}; }
double Length(const sDPoint& a) { return std::sqrt(Dot(a, a)); }

// How far from a plane a point still counts as lying in it: the vertices of
// a single-precision brush lie up to a few ten-millionths of its size off
// the planes of its faces, so a plane that shares a face with the solid
// within that rounding touches it and cuts nothing off.
double PlaneTolerance(const cRefSolid& solid) {
    // Starting at 1 keeps the tolerance at 1e-6 or more, also for tiny or empty solids. A largest
    // coordinate of 500 gives 5e-4.
    double largest = 1;
    for (const std::vector<sDPoint>& polygon : solid)
        for (const sDPoint& p : polygon)
            largest = std::max({largest, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
    return 1e-6 * largest;
}

// The convex hull of the cap's points in the plane, as a loop clockwise as
// seen from outside (along the plane's normal): points inside the hull, on
// its edges or repeated are dropped.
std::vector<sDPoint> CapLoop(const std::vector<sDPoint>& points, const sDPoint& n) {
    if (points.size() < 3)
        return {};
    // The helper axis must not be parallel to n, or the cross product below has no length to
    // divide by. For a unit n with |n.x| of 0.6 or more, |n.y| is at most 0.8, so the y axis is
    // far enough away.
    const sDPoint helper = std::fabs(n.x) < 0.6 ? sDPoint{1, 0, 0} : sDPoint{0, 1, 0};
    const sDPoint u = Times(Cross(helper, n), 1.0 / Length(Cross(helper, n)));
    // This order makes u x v equal n, so a turn that is counter-clockwise in (u, v) is also
    // counter-clockwise seen from outside.
    const sDPoint v = Cross(n, u);
    struct sFlat {
        double u, v;
        sDPoint p;
    };
    std::vector<sFlat> flat;
    for (const sDPoint& p : points)
        flat.push_back({Dot(p, u), Dot(p, v), p});
    std::sort(flat.begin(), flat.end(),
              [](const sFlat& a, const sFlat& b) { return a.u < b.u || (a.u == b.u && a.v < b.v); });
    // Andrew's monotone chain: counter-clockwise in (u, v), which is
    // counter-clockwise seen from outside.
    auto turn = [](const sFlat& o, const sFlat& a, const sFlat& b) {
        // Twice the signed area of the triangle: positive for a left turn, zero for points in
        // line. (0,0), (1,0), (1,1) gives 1.
        return (a.u - o.u) * (b.v - o.v) - (a.v - o.v) * (b.u - o.u);
    };
    std::vector<sFlat> hull(2 * flat.size());
    size_t k = 0;
    for (size_t i = 0; i < flat.size(); ++i) {
        // Popping on zero as well as on right turns is what drops repeated points and points on an
        // edge.
        while (k >= 2 && turn(hull[k - 2], hull[k - 1], flat[i]) <= 0)
            --k;
        hull[k++] = flat[i];
    }
    // The way back starts at the last point but one, as the last is already on the chain. The
    // bound of k + 1 keeps the pops from eating into the finished first half.
    for (size_t i = flat.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && turn(hull[k - 2], hull[k - 1], flat[i]) <= 0)
            --k;
        hull[k++] = flat[i];
    }
    if (k < 4)  // the first point closes the chain: fewer than three corners
        return {};
    std::vector<sDPoint> loop;
    // Starts at k - 2 to skip the closing copy of the first point, and runs backwards to turn the
    // chain clockwise.
    for (size_t i = k - 1; i-- > 0;)
        loop.push_back(hull[i].p);
    return loop;
}

}  // namespace

cRefSolid RefSolidOf(IEditFaceBrush* brush) {
    cRefSolid solid;
    for (int f = 0; f < brush->GetNumFaces(); ++f) {
        const sBrushFace& face = brush->GetFace(f);
        std::vector<sDPoint> polygon;
        for (unsigned j = 0; j < face.loop.Size(); ++j)
            polygon.push_back(Of(brush->GetVertex(face.loop[j])));
        solid.push_back(polygon);
    }
    return solid;
}

// Cuts with exact signs and no tolerance, unlike ClipRefSolid. The normal must have unit length,
// since only then does the apex n * d lie in the plane.
double RefVolumeInside(const cRefSolid& solid, const sVec3f& normal, double d) {
    // Pyramids from a point of the plane to every face's part inside it: the
    // part's cap, in the plane, adds nothing.
    const sDPoint n = Of(normal);
    const sDPoint apex{n.x * d, n.y * d, n.z * d};
    double six = 0;
    for (const std::vector<sDPoint>& polygon : solid) {
        std::vector<sDPoint> part;
        for (size_t j = 0; j < polygon.size(); ++j) {
            const sDPoint& a = polygon[j];
            const sDPoint& b = polygon[(j + 1) % polygon.size()];
            const double sa = Dot(n, a) - d;
            const double sb = Dot(n, b) - d;
            if (sa <= 0)
                part.push_back(a);
            // Strict signs on both ends: a corner exactly in the plane was already added as itself
            // and must not be added again as a crossing.
            if ((sa < 0 && sb > 0) || (sa > 0 && sb < 0)) {
                // For an edge from x = -1 to 1 and the plane x = 0.5, sa is -1.5 and sb 0.5, so t
                // is 0.75 and the crossing lands at x = 0.5.
                const double t = sa / (sa - sb);
                part.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t});
            }
        }
        for (size_t k = 1; k + 1 < part.size(); ++k)
            six += Dot(Sub(part[0], apex), Cross(Sub(part[k], apex), Sub(part[k + 1], apex)));
    }
    // Loops run clockwise seen from outside.
    return -six / 6;
}

// Sums signed tetrahedra from the origin to a fan of triangles in each face. What lies outside the
// solid cancels, so the origin may be anywhere, but the faces must close.
double RefVolume(const cRefSolid& solid) {
    double six = 0;
    for (const std::vector<sDPoint>& polygon : solid)
        for (size_t k = 1; k + 1 < polygon.size(); ++k)
            six += Dot(polygon[0], Cross(polygon[k], polygon[k + 1]));
    // Loops run clockwise seen from outside.
    return -six / 6;
}

sRefBox RefBoxOf(const cRefSolid& solid) {
    const double inf = std::numeric_limits<double>::infinity();
    // An empty solid keeps this inverted box, which overlaps nothing in RefBoxesOverlap.
    sRefBox box{{inf, inf, inf}, {-inf, -inf, -inf}};
    for (const std::vector<sDPoint>& polygon : solid)
        for (const sDPoint& p : polygon) {
            box.lo = {std::min(box.lo.x, p.x), std::min(box.lo.y, p.y), std::min(box.lo.z, p.z)};
            box.hi = {std::max(box.hi.x, p.x), std::max(box.hi.y, p.y), std::max(box.hi.z, p.z)};
        }
    return box;
}

bool RefBoxesOverlap(const sRefBox& a, const sRefBox& b) {
    // Strict comparisons: boxes that only touch share no volume and do not overlap.
    return a.lo.x < b.hi.x && b.lo.x < a.hi.x && a.lo.y < b.hi.y && b.lo.y < a.hi.y && a.lo.z < b.hi.z &&
           b.lo.z < a.hi.z;
}

std::vector<sRefPlane> RefPlanesOf(const cRefSolid& solid) {
    std::vector<sRefPlane> planes;
    for (const std::vector<sDPoint>& polygon : solid) {
        // Newell's normal of a clockwise loop points inward.
        sDPoint inward{0, 0, 0};
        sDPoint centre{0, 0, 0};
        for (size_t j = 0; j < polygon.size(); ++j) {
            // The sum is twice the polygon's area vector. Using every corner keeps the normal
            // sound where the first three are in line.
            inward = Add(inward, Cross(polygon[j], polygon[(j + 1) % polygon.size()]));
            centre = Add(centre, polygon[j]);
        }
        const double length = Length(inward);
        // Skipped polygons leave no placeholder, so a plane's index can differ from its face's.
        if (length <= 0 || polygon.size() < 3)
            continue;
        const sDPoint n = Times(inward, -1.0 / length);
        // The offset comes from the mean of the corners, which spreads the rounding of corners
        // slightly off the plane.
        planes.push_back({n, Dot(n, Times(centre, 1.0 / static_cast<double>(polygon.size())))});
    }
    return planes;
}

// For each face plane, takes the depth of the farthest corner behind it, and returns the smallest.
// A 2 x 2 x 1 box gives 1, an empty solid 0. Only face normals are tried as directions.
double RefThickness(const cRefSolid& solid) {
    const std::vector<sRefPlane> planes = RefPlanesOf(solid);
    double thinnest = planes.empty() ? 0 : std::numeric_limits<double>::infinity();
    for (const sRefPlane& plane : planes) {
        double width = 0;
        for (const std::vector<sDPoint>& polygon : solid)
            for (const sDPoint& p : polygon)
                width = std::max(width, -plane.Side(p));
        thinnest = std::min(thinnest, width);
    }
    return thinnest;
}

cRefSolid ClipRefSolid(const cRefSolid& solid, const sRefPlane& plane) {
    const double tolerance = PlaneTolerance(solid);
    // -1 inside, 0 on the plane, 1 outside.
    auto sideOf = [&](double s) { return s < -tolerance ? -1 : (s > tolerance ? 1 : 0); };
    bool anyInside = false, anyOutside = false;
    for (const std::vector<sDPoint>& polygon : solid)
        for (const sDPoint& p : polygon) {
            const int side = sideOf(plane.Side(p));
            anyInside = anyInside || side < 0;
            anyOutside = anyOutside || side > 0;
        }
    if (!anyInside)
        return {};
    // A plane that merely touches the solid ends here, so no second face is laid over the one it
    // touches.
    if (!anyOutside)
        return solid;
    cRefSolid clipped;
    std::vector<sDPoint> cap;
    for (const std::vector<sDPoint>& polygon : solid) {
        std::vector<sDPoint> part;
        bool reachesInside = false;
        for (size_t j = 0; j < polygon.size(); ++j) {
            const sDPoint& a = polygon[j];
            const sDPoint& b = polygon[(j + 1) % polygon.size()];
            const double sa = plane.Side(a);
            const double sb = plane.Side(b);
            const int ka = sideOf(sa), kb = sideOf(sb);
            reachesInside = reachesInside || ka < 0;
            if (ka <= 0)
                part.push_back(a);
            // Corners in the plane belong to the cut's outline too. Neighbouring polygons add the
            // same point several times, which CapLoop sorts out.
            if (ka == 0)
                cap.push_back(a);
            // Negative only when the ends lie on opposite sides beyond the tolerance, so the
            // divisor sa - sb cannot vanish and no crossing appears right beside a corner counted
            // as in the plane.
            if (ka * kb < 0) {
                const sDPoint crossing = Add(a, Times(Sub(b, a), sa / (sa - sb)));
                part.push_back(crossing);
                cap.push_back(crossing);
            }
        }
        // A polygon with no corner inside keeps no area: what of it lies in
        // the plane is the cap's.
        if (reachesInside && part.size() >= 3)
            clipped.push_back(part);
    }
    // The kept part lies behind the plane, so the plane's own normal is the cap's outward one.
    std::vector<sDPoint> loop = CapLoop(cap, plane.n);
    if (!loop.empty())
        clipped.push_back(loop);
    return clipped;
}

cRefSolid ClipRefSolid(cRefSolid solid, const std::vector<sRefPlane>& planes) {
    for (const sRefPlane& plane : planes) {
        if (solid.empty())
            break;
        solid = ClipRefSolid(solid, plane);
    }
    return solid;
}

// Each piece lies outside one cutter plane and inside all earlier ones, so the pieces do not
// overlap. Cutting x from 0 to 4 by x <= 3 and then x >= 1 yields 3 to 4, then 0 to 1; the
// remaining 1 to 3 is inside the cutter and is dropped. The order of the planes changes the pieces
// but not their total volume, apart from the tolerance.
std::vector<cRefSolid> RefSubtract(const cRefSolid& solid, const std::vector<sRefPlane>& cutter) {
    std::vector<cRefSolid> pieces;
    cRefSolid rest = solid;
    for (const sRefPlane& plane : cutter) {
        if (rest.empty())
            break;
        // Negating both normal and offset keeps the same plane but swaps its sides, so this clip
        // returns what the next one cuts away.
        cRefSolid outside = ClipRefSolid(rest, sRefPlane{Times(plane.n, -1), -plane.d});
        if (!outside.empty())
            pieces.push_back(std::move(outside));
        rest = ClipRefSolid(rest, plane);
    }
    return pieces;
}

sSolidReport CheckSolid(IEditFaceBrush* brush) {
    sSolidReport report;
    std::map<std::pair<int, int>, int> directed;
    std::set<int> vertices;
    double six = 0;
    for (int f = 0; f < brush->GetNumFaces(); ++f) {
        const sBrushFace& face = brush->GetFace(f);
        const unsigned m = face.loop.Size();
        for (unsigned j = 0; j < m; ++j) {
            // Edges are counted with their direction, so that two faces running along a shared
            // edge the same way show up as a double use.
            ++directed[{face.loop[j], face.loop[(j + 1) % m]}];
            vertices.insert(face.loop[j]);
        }
        for (unsigned k = 1; k + 1 < m; ++k) {
            const sDPoint a = Of(brush->GetVertex(face.loop[0u]));
            const sDPoint b = Of(brush->GetVertex(face.loop[k]));
            const sDPoint c = Of(brush->GetVertex(face.loop[k + 1]));
            six += Dot(a, Cross(b, c));
        }
    }
    report.closed = true;
    for (const auto& [edge, uses] : directed) {
        const auto back = directed.find({edge.second, edge.first});
        // Every directed edge must occur once and its reverse once, which also demands consistent
        // winding. An edge from a vertex to itself, from a repeated index, fails.
        report.closed =
            report.closed && uses == 1 && edge.first != edge.second && back != directed.end() && back->second == 1;
    }
    // Each edge of a closed solid is stored once per direction, hence the half. A box has 24
    // entries, so 8 - 12 + 6 gives 2. Vertices that no face uses are not counted.
    const int edges = static_cast<int>(directed.size()) / 2;
    report.euler = static_cast<int>(vertices.size()) - edges + brush->GetNumFaces();
    // Loops run clockwise seen from outside.
    report.volume = -six / 6;
    return report;
}

// A sound box of side 2 reads "closed, Euler 2, volume 8.000000".
std::string sSolidReport::Describe() const {
    return std::string(closed ? "closed" : "open") + ", Euler " + std::to_string(euler) + ", volume " +
           std::to_string(volume);
}
