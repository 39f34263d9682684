/*
 * Recomputes in whole quarter units what a level of axis-aligned boxes must draw, and lists where
 * the brushes differ from it. CheckCSGLevel makes one cLevelChecker and runs it once: the brushes
 * of edit space 0 are sorted into fragments, subtractions and originals, and their vertices are
 * read into integer boxes. Then the drawn pieces of each original are compared with its box less
 * the union of its cutters. The list of reached fragments is complete only after that, so stray
 * fragments are looked for last. QuarterBoxOf is the one place with rounding; past it the sums are
 * exact.
 */
#include "csg_oracle.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>

#include "Cobrist/ibrushset.h"
#include "Cobrist/iedspace.h"
#include "Cobrist/ifbrush.h"
#include "comtools/apis/ipointer.h"
#include "csg_support.h"

// A unit cube is 4 * 4 * 4 = 64. Negative extents count as 0; otherwise two of them would multiply
// to a positive volume for boxes that do not meet.
int64_t sQBox::Volume() const {
    int64_t v = 1;
    for (int k = 0; k < 3; ++k)
        v *= std::max<int64_t>(0, hi[k] - lo[k]);
    return v;
}

// The common box runs from the larger lo to the smaller hi. Boxes that are apart or only touch
// give an extent of 0 or less on some axis, and so volume 0.
int64_t OverlapVolume(const sQBox& a, const sQBox& b) {
    sQBox c;
    for (int k = 0; k < 3; ++k) {
        c.lo[k] = std::max(a.lo[k], b.lo[k]);
        c.hi[k] = std::min(a.hi[k], b.hi[k]);
    }
    return c.Volume();
}

// Cuts the region at the faces of the clipped boxes and adds up the covered cells, so that
// overlaps count once. Two boxes 0..4 and 2..6 in x, both 0..4 in y and z, give x cuts 0, 2, 4, 6:
// three cells of 2 * 4 * 4 = 32, so 96 and not 128.
int64_t UnionVolumeWithin(const sQBox& region, const std::vector<sQBox>& boxes) {
    std::vector<sQBox> clipped;
    std::vector<int64_t> cuts[3];
    for (const sQBox& b : boxes) {
        sQBox c;
        for (int k = 0; k < 3; ++k) {
            c.lo[k] = std::max(b.lo[k], region.lo[k]);
            c.hi[k] = std::min(b.hi[k], region.hi[k]);
        }
        if (c.Volume() == 0)
            continue;
        clipped.push_back(c);
        for (int k = 0; k < 3; ++k) {
            cuts[k].push_back(c.lo[k]);
            cuts[k].push_back(c.hi[k]);
        }
    }
    // Sorted and without duplicates, neighbouring cuts bound one cell of nonzero width. With no
    // boxes left the lists are empty and the loops below do not run.
    for (auto& axis : cuts) {
        std::sort(axis.begin(), axis.end());
        axis.erase(std::unique(axis.begin(), axis.end()), axis.end());
    }
    int64_t volume = 0;
    // Each cell of the compressed grid counts once when a box covers it.
    for (size_t x = 0; x + 1 < cuts[0].size(); ++x)
        for (size_t y = 0; y + 1 < cuts[1].size(); ++y)
            for (size_t z = 0; z + 1 < cuts[2].size(); ++z) {
                const int64_t p[3] = {cuts[0][x], cuts[1][y], cuts[2][z]};
                // Testing the low corner is enough: the box faces are themselves cuts, so a box
                // covers a cell wholly or not at all.
                const bool covered = std::any_of(clipped.begin(), clipped.end(), [&](const sQBox& c) {
                    return c.lo[0] <= p[0] && p[0] < c.hi[0] && c.lo[1] <= p[1] && p[1] < c.hi[1] && c.lo[2] <= p[2] &&
                           p[2] < c.hi[2];
                });
                if (covered)
                    volume += (cuts[0][x + 1] - p[0]) * (cuts[1][y + 1] - p[1]) * (cuts[2][z + 1] - p[2]);
            }
    return volume;
}

// `why` is written only on failure. `box` may already be changed when a later check fails, so
// callers use it only after true.
bool QuarterBoxOf(IEditBrush* brush, sQBox* box, std::string* why) {
    cAutoIPtr<IEditFaceBrush> faces(QueryInterfacePtr<IEditFaceBrush>(brush, IID_IEditFaceBrush));
    if (faces == nullptr || faces->GetNumVertices() == 0) {
        *why = "no vertices";
        return false;
    }
    std::vector<std::array<int64_t, 3>> points;
    for (int v = 0; v < faces->GetNumVertices(); ++v) {
        const vec3f p = faces->GetVertex(v);
        std::array<int64_t, 3> q{};
        for (int k = 0; k < 3; ++k) {
            const double scaled = static_cast<double>(p[k]) * 4.0;
            q[k] = std::llround(scaled);
            // The tolerance is in quarter units, 0.00025 of a unit. A coordinate of 2.3 scales to
            // 9.2, is 0.2 away from 9 and is refused.
            if (std::fabs(scaled - static_cast<double>(q[k])) > 1e-3) {
                *why = "a vertex off the quarter grid";
                return false;
            }
        }
        points.push_back(q);
    }
    for (int k = 0; k < 3; ++k) {
        // points[0] exists because a brush without vertices was refused above.
        box->lo[k] = box->hi[k] = points[0][k];
        for (const auto& q : points) {
            box->lo[k] = std::min(box->lo[k], q[k]);
            box->hi[k] = std::max(box->hi[k], q[k]);
        }
    }
    for (const auto& q : points)
        for (int k = 0; k < 3; ++k)
            if (q[k] != box->lo[k] && q[k] != box->hi[k]) {
                *why = "a vertex that is no corner of its box";
                return false;
            }
    // Closed: the faces enclose the box (up to the rounding of vertices that
    // cuts computed in single precision).
    const double volume = static_cast<double>(box->Volume());
    // BrushVolume is in cubic units, hence the factor 4 * 4 * 4 = 64. The fixed 1e-2 leaves room
    // for rounding when the box is tiny; a unit cube may be off by 0.0164 of 64.
    if (std::fabs(BrushVolume(brush) * 64.0 - volume) > 1e-4 * volume + 1e-2) {
        *why = "faces that do not close the box";
        return false;
    }
    return true;
}

namespace {

bool HasAny(IEditBrush* brush, int32_t flags) { return (brush->GetFlags() & flags) != 0; }

std::string Name(IEditBrush* brush) { return "brush " + std::to_string(brush->GetID()); }

// Good for one Run: the sets are filled as it goes and the result is moved out at the end.
class cLevelChecker {
public:
    cLevelChecker(IEditorWR* wr, IBrushRel* rel) : m_pWR(wr), m_pRel(rel) {}

    sCSGLevelState Run() {
        cAutoIPtr<IEditBrushIter> iter(m_pWR->AccessEditSpace(0)->CreateIter(kEBT_Solid, -1, 0));
        std::vector<IEditBrush*> originals;
        for (; !iter->Done(); iter->Next()) {
            IEditBrush* brush = iter->AccessBrush();
            // Fragments get no box here; a drawn one is measured when its original is checked.
            if (HasAny(brush, kBF_SubResult)) {
                m_Fragments.insert(brush);
                continue;
            }
            sQBox box;
            std::string why;
            if (!QuarterBoxOf(brush, &box, &why)) {
                Fault(Name(brush) + ": " + why);
                // A brush without a box takes no further part. If it was an original that had been
                // cut, its fragments are reported as unreached too.
                continue;
            }
            m_Boxes[brush] = box;
            // Subtraction is tested first, so a hollow subtraction still cuts. Other hollow
            // brushes are neither cutters nor originals; their walls, met as brushes of their own,
            // stand for them.
            if (HasAny(brush, kBF_Subtraction))
                m_Subtractions.push_back(brush);
            else if (!HasAny(brush, kBF_Hollow))
                originals.push_back(brush);
        }
        for (IEditBrush* t : originals)
            CheckOriginal(t);
        for (IEditBrush* f : m_Fragments)
            if (m_Reached.count(f) == 0)
                Fault("fragment " + std::to_string(f->GetID()) + " belongs to no live original");
        return std::move(m_State);
    }

private:
    void Fault(const std::string& text) { m_State.faults.push_back(text); }

    // Follows the hollow relation backwards from a wall to the brush it was made from.
    bool IsOwnWall(IEditBrush* s, IEditBrush* t) {
        if (!HasAny(t, kBF_HollowResult))
            return false;
        cAutoIPtr<IEditBrush> owner(m_pRel->GetRelatedBrush(kBrushRel_HollowResult | kBrushRel_Reverse, t));
        return owner == s;
    }

    // The drawn leaves under a cut brush; every fragment met is marked.
    void Leaves(IEditBrush* brush, std::vector<IEditBrush*>& out, int depth) {
        if (depth > 64) {
            Fault(Name(brush) + ": fragment tree too deep");
            return;
        }
        cAutoIPtr<IBrushSet> children(m_pRel->GetRelatedBrushes(kBrushRel_SourceResult, brush, nullptr));
        for (int32_t i = 0; i < children->GetNumBrushes(); ++i) {
            IEditBrush* f = children->AccessBrush(i);
            // Marking before descending means a fragment shared by two parents, or a loop in the
            // tree, is reported and not followed again.
            if (!m_Reached.insert(f).second) {
                Fault("fragment " + std::to_string(f->GetID()) + " is reached twice");
                continue;
            }
            if (m_Fragments.count(f) == 0) {
                Fault("fragment " + std::to_string(f->GetID()) + " is not in the edit space");
                continue;
            }
            if (HasAny(f, kBF_HasSubResults))
                Leaves(f, out, depth + 1);
            else
                out.push_back(f);
        }
    }

    // The boxes looked up here exist, since Run lists a subtraction or original only after storing
    // its box.
    void CheckOriginal(IEditBrush* t) {
        const sQBox& box = m_Boxes[t];
        std::vector<sQBox> cutters;
        for (IEditBrush* s : m_Subtractions)
            if (OverlapVolume(m_Boxes[s], box) > 0 && !IsOwnWall(s, t))
                cutters.push_back(m_Boxes[s]);
        std::vector<IEditBrush*> leaves;
        // A cut brush is not drawn itself. When its tree has no leaves the sum stays 0, which is
        // right only if the cutters cover it whole.
        if (HasAny(t, kBF_HasSubResults))
            Leaves(t, leaves, 0);
        else
            leaves.push_back(t);
        std::vector<sQBox> pieces;
        int64_t sum = 0;
        for (IEditBrush* leaf : leaves) {
            sQBox piece;
            std::string why;
            if (leaf != t && !QuarterBoxOf(leaf, &piece, &why)) {
                Fault("fragment " + std::to_string(leaf->GetID()) + " of " + Name(t) + ": " + why);
                continue;
            }
            if (leaf == t)
                piece = box;
            // A piece lies inside the original exactly when their overlap is the piece's full
            // volume.
            if (OverlapVolume(piece, box) != piece.Volume())
                Fault("fragment " + std::to_string(leaf->GetID()) + " lies outside " + Name(t));
            for (const sQBox& c : cutters)
                if (OverlapVolume(piece, c) > 0)
                    Fault("brush " + std::to_string(leaf->GetID()) + " of " + Name(t) + " is drawn inside a cutter");
            for (const sQBox& other : pieces)
                if (OverlapVolume(piece, other) > 0)
                    Fault("fragments of " + Name(t) + " overlap");
            // Added after the loop over earlier pieces, so a pair is compared once and a piece
            // never with itself.
            pieces.push_back(piece);
            sum += piece.Volume();
            m_State.pieces.push_back({t, piece});
        }
        // Cutters may overlap, so their union is taken off and not their sum. A leaf skipped above
        // for its shape is missing from the sum and normally shows up here as well.
        const int64_t expected = box.Volume() - UnionVolumeWithin(box, cutters);
        if (sum != expected)
            Fault(Name(t) + ": drawn volume " + std::to_string(sum) + " instead of " + std::to_string(expected));
    }

    IEditorWR* m_pWR;
    IBrushRel* m_pRel;
    sCSGLevelState m_State;
    // Boxes of the non-fragment brushes that passed QuarterBoxOf.
    std::map<IEditBrush*, sQBox> m_Boxes;
    std::vector<IEditBrush*> m_Subtractions;
    std::set<IEditBrush*> m_Fragments;
    // Fragments met under some original, shared by all the originals so that one claimed twice is
    // noticed.
    std::set<IEditBrush*> m_Reached;
};

}  // namespace

sCSGLevelState CheckCSGLevel(IEditorWR* wr, IBrushRel* rel) { return cLevelChecker(wr, rel).Run(); }
