// The part of the world check that compares the fragments of cut brushes
// with an independent clip of the same brushes: each brush a subtraction may
// cut must be drawn, through the leaves of its fragment tree, as exactly
// itself less the subtractions that overlap it.
#include <algorithm>
#include <cmath>

#include "Cobrist/ibrushgrp.h"
#include "Cobrist/ibrushrel.h"
#include "Cobrist/ibrushset.h"
#include "Cobrist/ifbrush.h"
#include "Cobrist/isolid.h"
#include "comtools/apis/ipointer.h"
#include "quillon/appobj.h"
#include "solid_check.h"
#include "world_check_parts.h"

namespace {

constexpr int kDeepestFragmentTree = 64;

struct sShape {
    cRefSolid solid;
    std::vector<sRefPlane> planes;
    sRefBox box;
    double volume;
    double unflatness;  // how far a face's corners lie off the face's plane
};

double UnflatnessOf(const cRefSolid& solid) {
    double worst = 0;
    for (const std::vector<sDPoint>& polygon : solid)
        for (const sRefPlane& plane : RefPlanesOf(cRefSolid{polygon}))
            for (const sDPoint& p : polygon)
                worst = std::max(worst, std::fabs(plane.Side(p)));
    return worst;
}

sShape ShapeOf(IEditBrush* brush) {
    cAutoIPtr<IEditFaceBrush> faces(QueryInterfacePtr<IEditFaceBrush>(brush, IID_IEditFaceBrush));
    sShape shape{faces != nullptr ? RefSolidOf(faces) : cRefSolid(), {}, {}, 0, 0};
    shape.planes = RefPlanesOf(shape.solid);
    shape.box = RefBoxOf(shape.solid);
    shape.volume = RefVolume(shape.solid);
    shape.unflatness = UnflatnessOf(shape.solid);
    return shape;
}

// How far a point may lie off a plane, and how much volume may go astray,
// for brushes cut in single precision at the size of `shape`.
struct sSlack {
    double distance, volume;
};

sSlack SlackFor(const sShape& shape) {
    const double size = std::max({1.0, std::fabs(shape.box.lo.x), std::fabs(shape.box.lo.y), std::fabs(shape.box.lo.z),
                                  std::fabs(shape.box.hi.x), std::fabs(shape.box.hi.y), std::fabs(shape.box.hi.z)});
    const double distance = 1e-5 * size;
    const double extent = std::max(
        {shape.box.hi.x - shape.box.lo.x, shape.box.hi.y - shape.box.lo.y, shape.box.hi.z - shape.box.lo.z, 0.0});
    return {distance, 1e-4 * shape.volume + 6 * distance * extent * extent};
}

// True when a face plane of one shape has the other wholly on its outside.
bool SeparatedBy(const sShape& a, const sShape& b, double slack) {
    for (const sRefPlane& plane : a.planes) {
        bool outside = true;
        for (const std::vector<sDPoint>& polygon : b.solid)
            for (const sDPoint& p : polygon)
                outside = outside && plane.Side(p) >= -slack;
        if (outside)
            return true;
    }
    return false;
}

bool Inside(const sShape& piece, const sShape& whole, double slack) {
    for (const std::vector<sDPoint>& polygon : piece.solid)
        for (const sDPoint& p : polygon)
            for (const sRefPlane& plane : whole.planes)
                if (plane.Side(p) > slack)
                    return false;
    return true;
}

double SharedVolume(const sShape& a, const sShape& b, double slack) {
    if (!RefBoxesOverlap(a.box, b.box) || SeparatedBy(a, b, slack) || SeparatedBy(b, a, slack))
        return 0;
    return RefVolume(ClipRefSolid(a.solid, b.planes));
}

class cFragmentCheck {
public:
    cFragmentCheck(const sWorldView& view, cWorldFaults& faults)
        : m_View(view), m_Faults(faults), m_pRel(AppGetObj<IBrushRel>(IID_IBrushRel)) {}

    void Run() {
        m_Faults.Kind("fragments");
        if (m_pRel == nullptr)
            return;
        for (const int32_t space : m_View.spaces)
            CheckSpace(m_View.held.at(space));
    }

private:
    bool Has(IEditBrush* brush, int32_t flags) const { return m_View.Has(flags, brush); }
    bool IsSolid(IEditBrush* brush) const { return brush->GetType() == kEBT_Solid; }

    // The brush related to `brush` by the reversed kind, when there is
    // exactly one.
    IEditBrush* OnlySource(int32_t kind, IEditBrush* brush, size_t* count) {
        cAutoIPtr<IBrushSet> set(m_pRel->GetRelatedBrushes(kind | kBrushRel_Reverse, brush, nullptr));
        *count = static_cast<size_t>(set->GetNumBrushes());
        return *count == 1 ? set->AccessBrush(0) : nullptr;  // the relation keeps it
    }
    IEditBrush* OwnerOfWall(IEditBrush* wall) {
        size_t count = 0;
        return OnlySource(kBrushRel_HollowResult, wall, &count);
    }

    // Whether the subtraction may cut the original by its flags and
    // relations: a hollow subtraction never cuts its own walls, a restricted
    // one only the whole brushes (a wall's hollow brush, a member's group)
    // it applies to.
    bool MayCut(IEditBrush* s, IEditBrush* t) {
        if (Has(s, kBF_Hollow) && Has(t, kBF_HollowResult) && OwnerOfWall(t) == s)
            return false;
        if (!Has(s, kBF_Restricted))
            return true;
        IEditBrush* whole = t;
        if (Has(whole, kBF_HollowResult) && (whole = OwnerOfWall(whole)) == nullptr)
            return false;
        cAutoIPtr<IEditBrush> group;
        if (Has(whole, kBF_Grouped)) {
            cAutoIPtr<IBrushGroup> filed(m_View.wr->GetGroup(whole->GetGroupID()));
            if (filed != nullptr)
                group = QueryInterfacePtr<IEditBrush>(filed, IID_IEditBrush);
            if (group != nullptr)
                whole = group;
        }
        return m_pRel->HasRelation(kBrushRel_AppliesTo, s, whole) != 0;
    }

    void CheckSpace(const std::vector<IEditBrush*>& brushes) {
        std::vector<IEditBrush*> originals, cutters;
        std::set<IEditBrush*> fragments;
        for (IEditBrush* brush : brushes) {
            if (!IsSolid(brush))
                continue;
            if (Has(brush, kBF_SubResult))
                fragments.insert(brush);
            else if (Has(brush, kBF_Subtraction))
                cutters.push_back(brush);
            else if (!Has(brush, kBF_Hollow))
                originals.push_back(brush);
            if (Has(brush, kBF_Subtraction | kBF_Hollow) && Has(brush, kBF_HasSubResults))
                m_Faults.Add() << BrushName(brush) << " is a subtraction or hollow, and yet cut";
        }
        for (IEditBrush* s : cutters)
            m_Shapes.emplace(s, ShapeOf(s));
        for (IEditBrush* t : originals)
            CheckOriginal(t, cutters);
        for (IEditBrush* f : fragments)
            if (m_Reached.count(f) == 0)
                m_Faults.Add() << "fragment " << BrushName(f) << " belongs to no live original";
    }

    // The leaves under a cut brush, each fragment met checked as the piece of
    // its parent that a subtraction cut.
    void Leaves(IEditBrush* original, IEditBrush* parent, const std::set<IEditBrush*>& mayCut,
                std::vector<IEditBrush*>& out, int depth) {
        cAutoIPtr<IBrushSet> children(m_pRel->GetRelatedBrushes(kBrushRel_SourceResult, parent, nullptr));
        for (int32_t i = 0; i < children->GetNumBrushes(); ++i) {
            IEditBrush* f = children->AccessBrush(i);
            if (m_View.live.count(f) == 0 || !Has(f, kBF_SubResult) ||
                f->GetEditSpaceID() != original->GetEditSpaceID()) {
                m_Faults.Add() << BrushName(parent) << " has a fragment that is not a fragment of its space";
                continue;
            }
            if (!m_Reached.insert(f).second) {
                m_Faults.Add() << "fragment " << BrushName(f) << " is reached twice";
                continue;
            }
            size_t sources = 0, subtractions = 0;
            OnlySource(kBrushRel_SourceResult, f, &sources);
            IEditBrush* s = OnlySource(kBrushRel_SubtractionResult, f, &subtractions);
            if (sources != 1 || subtractions != 1)
                m_Faults.Add() << "fragment " << BrushName(f) << " comes from " << sources << " brushes and "
                               << subtractions << " subtractions";
            else if (mayCut.count(s) == 0)
                m_Faults.Add() << "fragment " << BrushName(f) << " of " << BrushName(original) << " is cut by "
                               << BrushName(s) << ", which may not cut it";
            else if (!m_pRel->HasRelation(kBrushRel_CutBy, parent, s))
                m_Faults.Add() << BrushName(parent) << " has a fragment from " << BrushName(s)
                               << " without being cut by it";
            if (Has(f, kBF_Grouped | kBF_Restricted) || Has(f, kBF_HollowResult) != Has(original, kBF_HollowResult))
                m_Faults.Add() << "fragment " << BrushName(f) << " does not carry the flags of " << BrushName(original);
            if (!Has(f, kBF_HasSubResults))
                out.push_back(f);
            else if (depth < kDeepestFragmentTree)
                Leaves(original, f, mayCut, out, depth + 1);
            else
                m_Faults.Add() << BrushName(original) << " has a fragment tree too deep to follow";
        }
    }

    void CheckOriginal(IEditBrush* t, const std::vector<IEditBrush*>& cutters) {
        std::set<IEditBrush*> mayCut;
        for (IEditBrush* s : cutters)
            if (MayCut(s, t))
                mayCut.insert(s);
        std::vector<IEditBrush*> leaves;
        if (Has(t, kBF_HasSubResults))
            Leaves(t, t, mayCut, leaves, 0);
        else
            leaves.push_back(t);

        const sShape shape = ShapeOf(t);
        const sSlack slack = SlackFor(shape);
        // What an independent clip leaves of the original, the subtractions
        // taken in ID order; invalid brushes have no volume to go by, and
        // brushes whose faces are flat only to within the tolerance of their
        // validity (turned and snapped) no exact one.
        bool judged = !Has(t, kBF_InvalidGeom) && shape.unflatness <= slack.distance;
        std::vector<cRefSolid> expected{shape.solid};
        std::vector<const sShape*> overlapping;
        for (IEditBrush* s : cutters) {
            const sShape& cutter = m_Shapes.at(s);
            if (mayCut.count(s) == 0 || !RefBoxesOverlap(shape.box, cutter.box))
                continue;
            overlapping.push_back(&cutter);
            judged = judged && !Has(s, kBF_InvalidGeom) && cutter.unflatness <= slack.distance;
            std::vector<cRefSolid> next;
            for (const cRefSolid& piece : expected) {
                if (!RefBoxesOverlap(RefBoxOf(piece), cutter.box)) {
                    next.push_back(piece);
                    continue;
                }
                for (cRefSolid& rest : RefSubtract(piece, cutter.planes))
                    next.push_back(std::move(rest));
            }
            expected = std::move(next);
        }
        if (!judged)
            return;
        double expectedVolume = 0;
        for (const cRefSolid& piece : expected)
            expectedVolume += RefVolume(piece);

        std::vector<sShape> drawn;
        double drawnVolume = 0;
        for (IEditBrush* leaf : leaves) {
            drawn.push_back(leaf == t ? shape : ShapeOf(leaf));
            drawnVolume += drawn.back().volume;
        }
        auto at = [&]() -> std::ostream& { return m_Faults.Add() << BrushName(t); };
        if (std::fabs(drawnVolume - expectedVolume) > slack.volume)
            at() << " is drawn with volume " << drawnVolume << " in " << leaves.size() << " pieces, its subtractions "
                 << "leave " << expectedVolume;
        for (size_t i = 0; i < drawn.size(); ++i) {
            // An uncut brush is its own piece, also when its faces are flat
            // only to within the tolerance of its validity.
            if (leaves[i] != t && !Inside(drawn[i], shape, slack.distance))
                at() << " has fragment " << leaves[i]->GetID() << " reaching out of it";
            for (const sShape* cutter : overlapping)
                if (SharedVolume(drawn[i], *cutter, slack.distance) > slack.volume)
                    at() << " is drawn inside a subtraction that cuts it (piece " << leaves[i]->GetID() << ")";
            for (size_t j = 0; j < i; ++j)
                if (SharedVolume(drawn[i], drawn[j], slack.distance) > slack.volume)
                    at() << " has fragments " << leaves[j]->GetID() << " and " << leaves[i]->GetID() << " that overlap";
        }
    }

    const sWorldView& m_View;
    cWorldFaults& m_Faults;
    cAutoIPtr<IBrushRel> m_pRel;
    std::map<IEditBrush*, sShape> m_Shapes;
    std::set<IEditBrush*> m_Reached;
};

}  // namespace

void CheckFragments(const sWorldView& view, cWorldFaults& faults) { cFragmentCheck(view, faults).Run(); }
