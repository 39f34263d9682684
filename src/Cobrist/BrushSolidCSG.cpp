// What a solid brush's changes start beyond the brush itself: the walls of a
// hollow brush, and the CSG run that rebuilds the fragments of everything
// whose cut may depend on the brush.
#include "Cobrist/BrushSolid.h"

#include <array>

#include "Cobrist/BrushCSG.h"
#include "Cobrist/EditWR.h"
#include "Cobrist/ibrushcsg.h"
#include "Cobrist/ibrushgrp.h"
#include "Cobrist/ibrushrel.h"
#include "Cobrist/ibrushset.h"
#include "Cobrist/ieditwr.h"
#include "comtools/apis/ipointer.h"
#include "cpptools/apis/vecinl.h"
#include "editor/undo.h"
#include "quillon/appobj.h"

namespace {

// A wall is a slab this thick on the outside of its face.
constexpr float kWallThickness = 0.25f;
// The solid brushes of edit space 0, and the exclusion of subtractions and
// fragments, for the overlap searches of the CSG run.
constexpr int32_t kSolidTypeMask = kEBT_Solid;
constexpr int32_t kAnyFlags = -1;
constexpr int32_t kNotSubtractionOrFragment = kBF_Subtraction | kBF_SubResult;

// The world's state of wall updates and CSG runs. The world representation
// a brush holds is always the library's own.
cEditorWR::sSolidCSGState& SolidCSGStateOf(IEditorWR* wr) { return static_cast<cEditorWR*>(wr)->SolidCSGState(); }

bool StillExists(IEditorWR* wr, IEditBrush* brush) {
    cAutoIPtr<IEditBrush> found(wr->GetBrush(brush->GetID(), nullptr));
    return found != nullptr;
}

// Gives `wall` the slab on the outside of face `face` of `hollow`; the inner
// face shows the hollow brush's face. The wall is built whole: nothing of the
// face it served before, nor of the primitive it started as, stays.
void BuildWall(IEditorWR* wr, cSolidBrush* hollow, int face, IEditBrush* wall) {
    wr->LockBrushNotifications();
    cAutoIPtr<IEditFaceBrush> faces(QueryInterfacePtr<IEditFaceBrush>(wall, IID_IEditFaceBrush));
    cAutoIPtr<ISolidBrush> solid(QueryInterfacePtr<ISolidBrush>(wall, IID_ISolidBrush));
    if (faces != nullptr && solid != nullptr) {
        if (auto* own = dynamic_cast<cSolidBrush*>(AsEditBrush(wall)))
            own->ForgetFaceMaterials();
        const sBrushFace& source = hollow->cEditFaceBrush::GetFace(face);
        const int n = static_cast<int>(source.loop.Size());
        const vec3f offset = source.normal * kWallThickness;
        faces->SetNumVertices(2 * n);
        faces->SetNumFaces(n + 2);
        for (int k = 0; k < n; ++k) {
            const vec3f p = hollow->cEditFaceBrush::GetVertex(source.loop[k]);
            faces->SetVertex(k, p);
            faces->SetVertex(n + k, p + offset);
        }
        sBrushFace side;
        side.loop.SetSize(4);
        for (int k = 0; k < n; ++k) {
            const int next = (k + 1) % n;
            side.loop[0u] = k;
            side.loop[1u] = next;
            side.loop[2u] = next + n;
            side.loop[3u] = k + n;
            faces->SetFace(k, side);
        }
        sBrushFace inner;
        sBrushFace outer;
        inner.loop.SetSize(static_cast<unsigned>(n));
        outer.loop.SetSize(static_cast<unsigned>(n));
        for (int k = 0; k < n; ++k) {
            inner.loop[static_cast<unsigned>(k)] = n - 1 - k;
            outer.loop[static_cast<unsigned>(k)] = n + k;
        }
        faces->SetFace(n, inner);
        faces->SetFace(n + 1, outer);
        solid->SetFaceRedirect(n, static_cast<IEditBrush*>(hollow), face);
    }
    wr->UnlockBrushNotifications();
}

// Adds what a restriction to `partner` reaches: the partner, the walls of a
// hollow partner (they are cut in its place) and, for a group brush, the same
// for each member.
void AddRestrictionReach(IBrushRel* rel, IBrushSet* reached, IEditBrush* partner) {
    reached->AddBrush(partner);
    if (partner->GetType() == kEBT_Group) {
        cAutoIPtr<IBrushGroup> group(QueryInterfacePtr<IBrushGroup>(partner, IID_IBrushGroup));
        for (int32_t i = 0; group != nullptr && i < group->GetNumBrushes(); ++i)
            AddRestrictionReach(rel, reached, group->AccessBrush(i));
    } else if (HasFlag(partner, kBF_Hollow)) {
        cAutoIPtr<IBrushSet> walls(rel->GetRelatedBrushes(kBrushRel_HollowResult, partner, nullptr));
        reached->AddSet(walls);
    }
}

// Queues the brushes whose cut a change of x may change, each with every
// subtraction that may cut it, so that the run cuts them whole. Brushes
// further away keep their fragments.
class cCSGReach {
public:
    // Brushes about to be destroyed (or NULL): never queued.
    using tGone = std::array<IEditBrush*, 2>;
    cCSGReach(IBrushCSG* csg, IBrushRel* rel, IEditorWR* wr, const tGone& gone)
        : m_pCSG(csg), m_pRel(rel), m_pEditorWR(wr), m_Gone(gone), m_pReached(wr->CreateBrushSet()) {}

    // Queues x and what it reaches, and every brush with a change of its own
    // still waiting that is queued on the way with what that reaches: the run
    // clears their marks, so their own runs will not come.
    void Queue(IEditBrush* x) {
        m_pStart = x;
        Add(x);
        for (int32_t i = 0; i < m_pReached->GetNumBrushes(); ++i)
            Recut(m_pReached->AccessBrush(i));
    }

private:
    // What x reaches: x itself when it is no subtraction, the brushes it may
    // cut when it is one, and in both cases the originals of the brushes x
    // has cut (a brush that has stopped being a subtraction must give back
    // what it cut, fragments included).
    void Add(IEditBrush* x) {
        if (HasFlag(x, kBF_Subtraction)) {
            if (!IsGone(x) && StillExists(m_pEditorWR, x))
                m_pCSG->QueueSubtraction(x);
            if (HasFlag(x, kBF_Restricted)) {
                cAutoIPtr<IBrushSet> partners(m_pRel->GetRelatedBrushes(kBrushRel_AppliesTo, x, nullptr));
                for (int32_t i = 0; i < partners->GetNumBrushes(); ++i)
                    AddRestrictionReach(m_pRel, m_pReached, partners->AccessBrush(i));
            } else {
                cAutoIPtr<IBrushSet> targets(
                    m_pCSG->GetIntersectingBrushes(x, kSolidTypeMask, kAnyFlags, kNotSubtractionOrFragment));
                m_pReached->AddSet(targets);
            }
        } else {
            m_pReached->AddBrush(x);
        }
        cAutoIPtr<IBrushSet> cut(CSGCutOriginals(m_pRel, m_pEditorWR, x));
        m_pReached->AddSet(cut);
    }

    // Queues the brush to be cut again, with every subtraction that may cut
    // it. A brush about to go, or gone while its changes were held back, is
    // not queued: its fragments go now, or with the run of its subtractions
    // once its relations have gone. A group brush (the partner of a
    // restricted subtraction) stands for its members.
    void Recut(IEditBrush* brush) {
        if (brush->GetType() == kEBT_Group) {
            cAutoIPtr<IBrushGroup> group(QueryInterfacePtr<IBrushGroup>(brush, IID_IBrushGroup));
            for (int32_t i = 0; group != nullptr && i < group->GetNumBrushes(); ++i)
                Recut(group->AccessBrush(i));
            return;
        }
        if (IsGone(brush) || !StillExists(m_pEditorWR, brush))
            DestroyCSGResults(m_pRel, m_pEditorWR, brush);
        else if (m_pCSG->QueueBrush(brush) != S_OK)
            return;
        else if (brush != m_pStart && HasFlag(brush, kBF_CSGChanged))
            Add(brush);
        cAutoIPtr<IBrushSet> subtractions(m_pCSG->GetIntersectingBrushes(brush, kSolidTypeMask, kBF_Subtraction, 0));
        for (int32_t i = 0; i < subtractions->GetNumBrushes(); ++i) {
            IEditBrush* s = subtractions->AccessBrush(i);
            if (IsGone(s) || (HasFlag(s, kBF_Restricted) && !m_pCSG->SubtractionAppliesTo(s, brush)))
                continue;
            if (m_pCSG->QueueSubtraction(s) == S_OK && HasFlag(s, kBF_CSGChanged))
                Add(s);
        }
    }

    bool IsGone(IEditBrush* brush) const { return brush == m_Gone[0] || brush == m_Gone[1]; }

    IBrushCSG* m_pCSG;
    IBrushRel* m_pRel;
    IEditorWR* m_pEditorWR;
    tGone m_Gone;
    IEditBrush* m_pStart = nullptr;  // the brush whose change the run follows
    cAutoIPtr<IBrushSet> m_pReached;
};

}  // namespace

void cSolidBrush::UpdateHollowWalls(int32_t bits) {
    // Called on every change that may start a CSG run, just before it. The
    // changes nested in a wall update (of the walls, and of what their CSG
    // runs make) leave the brush of the outer update named.
    if (m_pEditorWR == nullptr)
        return;
    cEditorWR::sSolidCSGState& state = SolidCSGStateOf(m_pEditorWR);
    if (!state.updatingWalls)
        state.pPreDestroyed = (bits & kBM_PreDestroy) != 0 ? static_cast<IEditBrush*>(this) : nullptr;
    if (HasFlag(this, kBF_HollowResult) || state.updatingWalls)
        return;
    cAutoIPtr<IBrushRel> rel(AppGetObj<IBrushRel>(IID_IBrushRel));
    if (rel == nullptr)
        return;
    state.updatingWalls = true;
    IEditBrush* self = static_cast<IEditBrush*>(this);
    cAutoIPtr<IBrushSet> walls(rel->GetRelatedBrushes(kBrushRel_HollowResult, self, nullptr));
    cAutoIPtr<IUndoManager> undo(AppGetObj<IUndoManager>(IID_IUndoManager));
    if (undo != nullptr)
        undo->BeginDerivedChange();
    m_pEditorWR->LockForMajorGeom();

    // A brush of invalid geometry has no faces to stand walls on.
    const bool hollow =
        (m_SolidType == kST_Hollow || m_SolidType == kST_HollowSubtraction) && !HasFlag(this, kBF_InvalidGeom);
    if (hollow && (bits & kBM_PreDestroy) == 0) {
        const int count = cEditFaceBrush::GetNumFaces();
        for (int face = 0; face < count; ++face) {
            // Walls are reused in the order of the relation set.
            cAutoIPtr<IEditBrush> wall;
            if (walls->GetNumBrushes() > 0) {
                wall = walls->GetBrush(0);
                walls->RemoveBrush(wall);
            } else {
                wall = m_pEditorWR->PreCreateBrush(kEBT_Solid, GetEditSpaceID());
                if (wall == nullptr)
                    continue;
                rel->CreateRelation(kBrushRel_HollowResult, self, wall);
                wall->SetFlag(kBF_HollowResult, 1);
                m_pEditorWR->PostCreateBrush(wall);
            }
            BuildWall(m_pEditorWR, this, face, wall);
        }
    }
    // Walls no longer needed go, all of them when the brush is no longer
    // hollow or is about to be destroyed.
    while (walls->GetNumBrushes() > 0) {
        cAutoIPtr<IEditBrush> wall(walls->GetBrush(0));
        m_pEditorWR->DestroyBrush(wall);
        // Gone from the set already, unless its destruction was refused.
        walls->RemoveBrush(wall);
    }

    m_pEditorWR->UnlockForMajorGeom();
    if (undo != nullptr)
        undo->EndDerivedChange();
    state.updatingWalls = false;
}

void cSolidBrush::RunCSGUpdate(int32_t bits) {
    IEditBrush* self = static_cast<IEditBrush*>(this);
    if (m_pEditorWR == nullptr || HasFlag(this, kBF_SubResult) || IsCSGUpdating())
        return;
    // A brush about to go is gone for its own run, and so is the brush whose
    // pre-destruction takes its walls away for theirs.
    const cEditorWR::sSolidCSGState& state = SolidCSGStateOf(m_pEditorWR);
    const bool goes = (bits & kBM_PreDestroy) != 0;
    const cCSGReach::tGone gone = {goes ? self : nullptr, state.updatingWalls ? state.pPreDestroyed : nullptr};
    cAutoIPtr<IBrushCSG> csg(AppGetObj<IBrushCSG>(IID_IBrushCSG));
    cAutoIPtr<IBrushRel> rel(AppGetObj<IBrushRel>(IID_IBrushRel));
    if (csg == nullptr || rel == nullptr)
        return;
    cAutoIPtr<IUndoManager> undo(AppGetObj<IUndoManager>(IID_IUndoManager));
    if (undo != nullptr)
        undo->BeginDerivedChange();
    cCSGReach(csg, rel, m_pEditorWR, gone).Queue(self);
    csg->UpdateCSG();
    // A brush about to go was not queued, so the run did not clear its mark;
    // a major-geometry change still held back must not run again.
    if (goes)
        SetFlag(kBF_CSGChanged, 0);
    if (undo != nullptr)
        undo->EndDerivedChange();
}
