// The part of the world check that compares the walls of hollow brushes with
// the walls their faces imply, and the face redirects of solid brushes with
// the brushes they name.
#include <cmath>

#include "Cobrist/ibrushrel.h"
#include "Cobrist/ibrushset.h"
#include "Cobrist/ifbrush.h"
#include "Cobrist/isolid.h"
#include "comtools/apis/ipointer.h"
#include "cpptools/apis/vecinl.h"
#include "quillon/appobj.h"
#include "world_check_parts.h"

namespace {

// How thick a wall is, along its face's outward normal.
constexpr float kWallThickness = 0.25f;

bool SameVertex(const vec3f& a, const vec3f& b) { return Mag(a - b) <= 1e-4f * (1.0f + Mag(a)); }

// The vertices of the slab outside face `face` of the brush: the face's
// loop, then the loop moved out by the wall's thickness.
std::vector<vec3f> SlabOf(IEditFaceBrush* brush, int face) {
    const sBrushFace& record = brush->GetFace(face);
    std::vector<vec3f> slab;
    for (unsigned k = 0; k < record.loop.Size(); ++k)
        slab.push_back(brush->GetVertex(record.loop[k]));
    for (unsigned k = 0; k < record.loop.Size(); ++k)
        slab.push_back(slab[k] + record.normal * kWallThickness);
    return slab;
}

// Both lists hold the same points, each once.
bool SamePoints(const std::vector<vec3f>& a, IEditFaceBrush* brush) {
    if (static_cast<int>(a.size()) != brush->GetNumVertices())
        return false;
    std::vector<bool> used(a.size(), false);
    for (int v = 0; v < brush->GetNumVertices(); ++v) {
        size_t k = 0;
        while (k < a.size() && (used[k] || !SameVertex(a[k], brush->GetVertex(v))))
            ++k;
        if (k == a.size())
            return false;
        used[k] = true;
    }
    return true;
}

class cWallCheck {
public:
    cWallCheck(const sWorldView& view, cWorldFaults& faults)
        : m_View(view), m_Faults(faults), m_pRel(AppGetObj<IBrushRel>(IID_IBrushRel)) {}

    void Run() {
        m_Faults.Kind("walls");
        if (m_pRel == nullptr)
            return;
        for (IEditBrush* brush : m_View.all) {
            if (brush->GetType() != kEBT_Solid)
                continue;
            CheckRedirects(brush);
            cAutoIPtr<IBrushSet> walls(m_pRel->GetRelatedBrushes(kBrushRel_HollowResult, brush, nullptr));
            // A hollow brush of invalid geometry has no faces to stand walls on.
            if (m_View.Has(kBF_Hollow, brush) && !m_View.Has(kBF_InvalidGeom, brush))
                CheckWalls(brush, walls);
            else if (walls->GetNumBrushes() > 0)
                m_Faults.Add() << BrushName(brush) << " is not hollow, or invalid, and yet has "
                               << walls->GetNumBrushes() << " walls";
            if (m_View.Has(kBF_HollowResult, brush) && !m_View.Has(kBF_SubResult, brush)) {
                cAutoIPtr<IBrushSet> owners(
                    m_pRel->GetRelatedBrushes(kBrushRel_HollowResult | kBrushRel_Reverse, brush, nullptr));
                if (owners->GetNumBrushes() != 1 || m_View.live.count(owners->AccessBrush(0)) == 0)
                    m_Faults.Add() << "wall " << BrushName(brush) << " has " << owners->GetNumBrushes()
                                   << " hollow brushes in the world";
            }
        }
    }

private:
    // A face that shows another brush's face shows a face of a live brush of
    // its space.
    void CheckRedirects(IEditBrush* brush) {
        cAutoIPtr<ISolidBrush> solid(QueryInterfacePtr<ISolidBrush>(brush, IID_ISolidBrush));
        cAutoIPtr<IEditFaceBrush> faces(QueryInterfacePtr<IEditFaceBrush>(brush, IID_IEditFaceBrush));
        for (int face = 0; face < faces->GetNumFaces(); ++face) {
            IEditBrush* source = nullptr;
            int sourceFace = 0;
            if (solid->GetFaceRedirect(face, &source, &sourceFace) == 0)
                continue;
            if (m_View.live.count(source) == 0 || source->GetEditSpaceID() != brush->GetEditSpaceID()) {
                m_Faults.Add() << BrushName(brush) << " face " << face
                               << " shows a face of a brush that is not in its space";
                continue;
            }
            cAutoIPtr<IEditFaceBrush> sourceFaces(QueryInterfacePtr<IEditFaceBrush>(source, IID_IEditFaceBrush));
            if (sourceFaces == nullptr || sourceFace < 0 || sourceFace >= sourceFaces->GetNumFaces())
                m_Faults.Add() << BrushName(brush) << " face " << face << " shows face " << sourceFace << " of "
                               << BrushName(source) << ", which it does not have";
        }
    }

    // One wall per face of the hollow brush: the slab outside that face, in
    // the brush's space, its inner face showing that face.
    void CheckWalls(IEditBrush* hollow, IBrushSet* walls) {
        cAutoIPtr<IEditFaceBrush> faces(QueryInterfacePtr<IEditFaceBrush>(hollow, IID_IEditFaceBrush));
        auto at = [&]() -> std::ostream& { return m_Faults.Add() << "hollow " << BrushName(hollow); };
        if (walls->GetNumBrushes() != faces->GetNumFaces())
            at() << " has " << walls->GetNumBrushes() << " walls for " << faces->GetNumFaces() << " faces";
        std::vector<bool> served(static_cast<size_t>(faces->GetNumFaces()), false);
        for (int32_t i = 0; i < walls->GetNumBrushes(); ++i) {
            IEditBrush* wall = walls->AccessBrush(i);
            if (m_View.live.count(wall) == 0 || wall->GetEditSpaceID() != hollow->GetEditSpaceID() ||
                !m_View.Has(kBF_HollowResult, wall) || m_View.Has(kBF_Hollow | kBF_Subtraction | kBF_SubResult, wall)) {
                at() << " has a wall that is no wall of its space: " << BrushName(wall);
                continue;
            }
            cAutoIPtr<ISolidBrush> solid(QueryInterfacePtr<ISolidBrush>(wall, IID_ISolidBrush));
            cAutoIPtr<IEditFaceBrush> wallFaces(QueryInterfacePtr<IEditFaceBrush>(wall, IID_IEditFaceBrush));
            IEditBrush* source = nullptr;
            int face = -1;
            if (solid == nullptr || solid->GetFaceRedirect(wallFaces->GetNumFaces() - 2, &source, &face) == 0 ||
                source != hollow || face < 0 || face >= faces->GetNumFaces()) {
                at() << " has wall " << BrushName(wall) << " whose inner face shows none of its faces";
                continue;
            }
            if (served[static_cast<size_t>(face)])
                at() << " has two walls for face " << face;
            served[static_cast<size_t>(face)] = true;
            if (!SamePoints(SlabOf(faces, face), wallFaces))
                at() << " has wall " << BrushName(wall) << " for face " << face << " that is not the slab of thickness "
                     << kWallThickness << " outside that face";
        }
    }

    const sWorldView& m_View;
    cWorldFaults& m_Faults;
    cAutoIPtr<IBrushRel> m_pRel;
};

}  // namespace

void CheckWalls(const sWorldView& view, cWorldFaults& faults) { cWallCheck(view, faults).Run(); }
