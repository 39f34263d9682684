/*
 * Measures brushes as solids in double precision, so that a cut can be judged by separately
 * computed numbers. RefSolidOf copies the face polygons, which stay as they were when the brush is
 * cut afterwards; RefVolumeInside tells how much of that copy lies inside a plane. CheckSolid
 * reads the brush as it stands. Both volumes sum signed tetrahedra over triangle fans of the
 * faces.
 */
#include "solid_check.h"

#include <cmath>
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

double RefVolumeInside(const cRefSolid& solid, const sVec3f& normal, double d) {
    // Pyramids from a point of the plane to every face's part inside it: the
    // part's cap, in the plane, adds nothing.
    const sDPoint n = Of(normal);
    // Lies on the plane only because the normal has unit length: Dot(n, apex) is then d.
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
            // Both comparisons are strict, so an edge that merely touches the plane adds no second
            // copy of a vertex already kept. With sa = -1 and sb = 3, t is 0.25.
            if ((sa < 0 && sb > 0) || (sa > 0 && sb < 0)) {
                const double t = sa / (sa - sb);
                part.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t});
            }
        }
        // Testing k + 1 against the size avoids unsigned wraparound for an empty part; fewer than
        // three points add nothing.
        for (size_t k = 1; k + 1 < part.size(); ++k)
            six += Dot(Sub(part[0], apex), Cross(Sub(part[k], apex), Sub(part[k + 1], apex)));
    }
    // Loops run clockwise seen from outside.
    return -six / 6;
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
            ++directed[{face.loop[j], face.loop[(j + 1) % m]}];
            vertices.insert(face.loop[j]);
        }
        // The tetrahedra have their apex at the origin, whose position does not affect the sum as
        // long as the solid is closed.
        for (unsigned k = 1; k + 1 < m; ++k) {
            const sDPoint a = Of(brush->GetVertex(face.loop[0u]));
            const sDPoint b = Of(brush->GetVertex(face.loop[k]));
            const sDPoint c = Of(brush->GetVertex(face.loop[k + 1]));
            six += Dot(a, Cross(b, c));
        }
    }
    report.closed = true;
    // A missing face, one wound against its neighbours, or an edge shared by more than two faces
    // breaks this pairing.
    for (const auto& [edge, uses] : directed) {
        const auto back = directed.find({edge.second, edge.first});
        report.closed =
            report.closed && uses == 1 && edge.first != edge.second && back != directed.end() && back->second == 1;
    }
    // A closed brush has each edge in both directions: a box gives 24 entries, so 12 edges, and 8
    // - 12 + 6 = 2.
    const int edges = static_cast<int>(directed.size()) / 2;
    report.euler = static_cast<int>(vertices.size()) - edges + brush->GetNumFaces();
    // Loops run clockwise seen from outside.
    report.volume = -six / 6;
    return report;
}

std::string sSolidReport::Describe() const {
    return std::string(closed ? "closed" : "open") + ", Euler " + std::to_string(euler) + ", volume " +
           std::to_string(volume);
}
