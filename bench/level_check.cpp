/*
 * Measures what a built level really draws and works out separately what it should draw, then
 * fails the benchmark when the two disagree. ExpectDrawnLevel ties the two sides together:
 * ReadDrawnLevel walks the solid brushes of edit space 0, counts their face meshes and sums
 * BrushVolume, while BoxLevelVolume gets the same total from bounding boxes alone. The box side is
 * exact only when brushes and subtractions are boxes along the axes.
 */
#include "level_check.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Cobrist/ibrushcsg.h"
#include "Cobrist/ibrushmesh.h"
#include "Cobrist/ibrushset.h"
#include "Cobrist/ieditwr.h"
#include "Cobrist/iedspace.h"
#include "Cobrist/ifbrush.h"
#include "Cobrist/isolid.h"
#include "comtools/apis/ipointer.h"
#include "quillon/appobj.h"

namespace vrkbench {

namespace {

// A brush with kBF_HasSubResults is left out because its fragments are counted in its place;
// adding both would count the same space twice.
constexpr int32_t kNotDrawn = kBF_Subtraction | kBF_Hollow | kBF_HasSubResults | kBF_InvalidGeom;
// The drawn volume may differ from the boxes' by the rounding of the cuts,
// which are made in single precision.
constexpr double kVolumeTolerance = 1e-5;

struct sAxisBox {
    double lo[3], hi[3];
};

sAxisBox BoxOf(IEditFaceBrush* faces) {
    // The box starts inside out, so the first vertex sets both bounds. Without vertices it stays
    // so, and OverlapVolume gives 0 for it.
    sAxisBox box{{HUGE_VAL, HUGE_VAL, HUGE_VAL}, {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL}};
    for (int v = 0; v < faces->GetNumVertices(); ++v)
        for (int k = 0; k < 3; ++k) {
            box.lo[k] = std::min(box.lo[k], static_cast<double>(faces->GetVertex(v)[k]));
            box.hi[k] = std::max(box.hi[k], static_cast<double>(faces->GetVertex(v)[k]));
        }
    return box;
}

double OverlapVolume(const sAxisBox& a, const sAxisBox& b) {
    double volume = 1;
    // Clamping each axis at 0 keeps two negative lengths from multiplying into a positive volume.
    // Spans 0 to 4 and 3 to 10 share 1; spans 0 to 4 and 4 to 8 only touch and share 0.
    for (int k = 0; k < 3; ++k)
        volume *= std::max(0.0, std::min(a.hi[k], b.hi[k]) - std::max(a.lo[k], b.lo[k]));
    return volume;
}

}  // namespace

double BrushVolume(IEditBrush* brush) {
    cAutoIPtr<IEditFaceBrush> faces(QueryInterfacePtr<IEditFaceBrush>(brush, IID_IEditFaceBrush));
    if (faces == nullptr)
        return 0;
    // Sums six times the signed volume of the tetrahedra between the origin and each triangle. The
    // clockwise triangle (1,0,0), (0,0,1), (0,1,0) adds -1, which the final -six / 6 turns into
    // 1/6.
    double six = 0;
    for (int f = 0; f < faces->GetNumFaces(); ++f) {
        const sBrushFace& face = faces->GetFace(f);
        const vec3f& a = faces->GetVertex(face.loop[0u]);
        // Splits the loop into a fan around its first vertex: four corners give triangles 0-1-2
        // and 0-2-3.
        for (unsigned k = 1; k + 1 < face.loop.Size(); ++k) {
            const vec3f& b = faces->GetVertex(face.loop[k]);
            const vec3f& c = faces->GetVertex(face.loop[k + 1]);
            six += a.x * (static_cast<double>(b.y) * c.z - static_cast<double>(b.z) * c.y) +
                   a.y * (static_cast<double>(b.z) * c.x - static_cast<double>(b.x) * c.z) +
                   a.z * (static_cast<double>(b.x) * c.y - static_cast<double>(b.y) * c.x);
        }
    }
    // Loops run clockwise seen from outside.
    return -six / 6;
}

sDrawnLevel ReadDrawnLevel(IEditorWR* wr) {
    sDrawnLevel level;
    cAutoIPtr<IEditBrushIter> iter(wr->AccessEditSpace(0)->CreateIter(kEBT_Solid, -1, 0));
    for (; !iter->Done(); iter->Next()) {
        IEditBrush* brush = iter->AccessBrush();
        cAutoIPtr<ISolidBrush> solid(QueryInterfacePtr<ISolidBrush>(brush, IID_ISolidBrush));
        cAutoIPtr<IEditFaceBrush> faces(QueryInterfacePtr<IEditFaceBrush>(brush, IID_IEditFaceBrush));
        const bool drawn = (brush->GetFlags() & kNotDrawn) == 0;
        // An invalid brush was never drawn and has no face meshes to ask for.
        if (!drawn && (brush->GetFlags() & kBF_InvalidGeom) != 0)
            continue;
        int64_t withMesh = 0;
        for (int face = 0; face < faces->GetNumFaces(); ++face) {
            cAutoIPtr<IBrushMeshMapping> mapping(solid->GetFaceMeshMapping(face));
            withMesh += mapping != nullptr ? 1 : 0;
        }
        // Counts the brush once, however many of its faces have a mesh.
        if (!drawn) {
            level.undrawnWithMesh += withMesh > 0 ? 1 : 0;
            continue;
        }
        ++level.drawn;
        level.facesWithoutMesh += faces->GetNumFaces() - withMesh;
        level.volume += BrushVolume(brush);
    }
    return level;
}

double BoxLevelVolume(IEditorWR* wr) {
    cAutoIPtr<IBrushCSG> csg(AppGetObj<IBrushCSG>(IID_IBrushCSG));
    double volume = 0;
    // Cut brushes stay in, since their whole box less the cuts equals what their fragments draw.
    cAutoIPtr<IEditBrushIter> iter(wr->AccessEditSpace(0)->CreateIter(kEBT_Solid, -1, kBF_Subtraction | kBF_SubResult));
    for (; !iter->Done(); iter->Next()) {
        IEditBrush* brush = iter->AccessBrush();
        cAutoIPtr<IEditFaceBrush> faces(QueryInterfacePtr<IEditFaceBrush>(brush, IID_IEditFaceBrush));
        const sAxisBox box = BoxOf(faces);
        volume += OverlapVolume(box, box);
        cAutoIPtr<IBrushSet> cutters(csg->GetIntersectingBrushes(brush, kEBT_Solid, kBF_Subtraction, 0));
        int overlapping = 0;
        for (int32_t i = 0; i < cutters->GetNumBrushes(); ++i) {
            cAutoIPtr<IEditFaceBrush> cutter(
                QueryInterfacePtr<IEditFaceBrush>(cutters->AccessBrush(i), IID_IEditFaceBrush));
            const double taken = OverlapVolume(box, BoxOf(cutter));
            volume -= taken;
            // A subtraction that merely touches the box takes nothing and does not count as a cut.
            overlapping += taken > 0 ? 1 : 0;
        }
        // Two subtractions may overlap each other, and their shared part would be taken off twice,
        // so no total is given.
        if (overlapping > 1)
            return -1;
    }
    return volume;
}

void ExpectDrawnLevel(benchmark::State& state, IEditorWR* wr) {
    const sDrawnLevel level = ReadDrawnLevel(wr);
    const double expected = BoxLevelVolume(wr);
    state.counters["drawn_volume"] = level.volume;
    std::string fault;
    // Only the first fault found is reported. The -1 must be caught before the comparison, which
    // scales its tolerance by the expected volume: 1000 allows a difference of 0.01.
    if (level.facesWithoutMesh != 0)
        fault = std::to_string(level.facesWithoutMesh) + " faces of drawn brushes have no mesh";
    else if (level.undrawnWithMesh != 0)
        fault = std::to_string(level.undrawnWithMesh) + " brushes that are not drawn have meshes";
    else if (expected < 0)
        fault = "a brush overlaps more than one subtraction";
    else if (std::fabs(level.volume - expected) > kVolumeTolerance * expected)
        fault = "drawn volume: " + std::to_string(level.volume) + ", expected " + std::to_string(expected);
    if (!fault.empty())
        state.SkipWithError(fault.c_str());
}

}  // namespace vrkbench
