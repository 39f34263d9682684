// The CSG component's queues and update run, the restriction test, the
// overlap search and the baking of CSG products into plain brushes.
#include "Cobrist/BrushCSG.h"

#include <algorithm>
#include <initializer_list>
#include <new>

#include "Cobrist/BrushPoly.h"
#include "Cobrist/BrushSolid.h"
#include "Cobrist/EditSpace.h"
#include "Cobrist/EditWR.h"
#include "Cobrist/ibrushgrp.h"
#include "Cobrist/ibrushrel.h"
#include "Cobrist/ibrushset.h"
#include "Cobrist/ieditwr.h"
#include "Cobrist/iedspace.h"
#include "Cobrist/isolid.h"
#include "Cobrist/ivbrush.h"
#include "comtools/apis/ipointer.h"
#include "quillon/appobj.h"
#include "quillon/critmsg.h"

namespace {

// Subtractions and hollow brushes are never cut.
constexpr int32_t kUncuttable = kBF_Subtraction | kBF_Hollow;
constexpr int32_t kWallOrHollow = kBF_Hollow | kBF_HollowResult;
// Flags that say how the source relates to other brushes (its group, its
// restriction) or how it snaps; a fragment takes no part in either and never
// snaps, so it does not copy them (they would go stale when the source's
// flags change).
constexpr int32_t kSourceRelationFlags = kBF_Grouped | kBF_Restricted | kBF_Unsnapped;

void ReleaseAll(cDynArray<IEditBrush*>& queue) {
    for (unsigned i = 0; i < queue.Size(); ++i)
        if (queue[i] != nullptr)
            queue[i]->Release();
    queue.SetSize(0);
}

// Destroys the brush through the world representation and makes sure it has
// left the set, which it does by itself unless its destruction was refused.
void DestroyFromSet(IEditorWR* wr, IBrushSet* set, IEditBrush* brush) {
    wr->DestroyBrush(brush);
    set->RemoveBrush(brush);
}

// Gives a brush not yet created what `source` draws (its flags with `add`
// and without `drop`, its geometry with what was derived from it, its face
// looks), as CopyFrom would but sending nothing.
void GiveFirstCopy(cEditBrush* brush, IEditBrush* source, int32_t add, int32_t drop) {
    brush->SetFirstFlags((source->GetFlags() & ~drop) | add);
    auto* solid = dynamic_cast<cSolidBrush*>(brush);
    auto* from = dynamic_cast<cSolidBrush*>(source);
    if (solid == nullptr || from == nullptr)
        return;
    solid->SetFirstCopy(*from);
    solid->CopyFaceLooks(from, from->GetNumFaces());
}

// Flags of a brush that say what the CSG made of it or from it; a baked copy
// has none of them. It keeps its vertices exactly as they were drawn.
constexpr int32_t kCSGState = kBF_SubResult | kBF_HasSubResults | kBF_CSGChanged | kBF_HollowResult;

// A new brush of `space` with x's geometry and faces, made plain; its
// creation is not announced yet. The caller owns it. A face that showed
// another brush's face (which the baking destroys) keeps its looks as its own.
IEditBrush* BakedCopy(IEditorWR* wr, int32_t space, IEditBrush* x) {
    IEditBrush* copy = wr->PreCreateBrush(kEBT_Solid, space);
    if (copy != nullptr) {
        copy->CopyFrom(x);
        copy->SetFlags((copy->GetFlags() & ~kCSGState) | kBF_Unsnapped);
        cAutoIPtr<ISolidBrush> solid(QueryInterfacePtr<ISolidBrush>(copy, IID_ISolidBrush));
        cAutoIPtr<IEditVertexBrush> faces(QueryInterfacePtr<IEditVertexBrush>(copy, IID_IEditVertexBrush));
        for (int face = 0; solid != nullptr && faces != nullptr && face < faces->GetNumFaces(); ++face)
            solid->ClearFaceRedirect(face);
    }
    return copy;
}

// Hands every brush of the set to `take`, first to last, and empties the set
// on the way; `take` may destroy the brush (which drops it from the set).
template <class Take>
void Drain(IBrushSet* set, Take take) {
    while (set->GetNumBrushes() > 0) {
        cAutoIPtr<IEditBrush> brush(set->GetBrush(0));
        take(static_cast<IEditBrush*>(brush));
        set->RemoveBrush(brush);
    }
}

// Announces the copies in the order made and gives up their references.
void PostAll(IEditorWR* wr, cDynArray<IEditBrush*>& copies) {
    for (unsigned i = 0; i < copies.Size(); ++i)
        wr->PostCreateBrush(copies[i]);
    ReleaseAll(copies);
}

// Every restricted subtraction of `partners` may cut `to` as well.
void CopyRestrictions(IBrushRel* rel, IBrushSet* partners, IEditBrush* to) {
    for (int32_t i = 0; i < partners->GetNumBrushes(); ++i)
        rel->CreateRelation(kBrushRel_AppliesTo, partners->AccessBrush(i), to);
}

// Follows one relation back: the brush x was made from, AddRef'd, or NULL.
IEditBrush* SourceOf(IBrushRel* rel, int32_t kind, IEditBrush* x) {
    return rel->GetRelatedBrush(kind | kBrushRel_Reverse, x);
}

bool Visited(const cDynArray<IEditBrush*>& seen, IEditBrush* brush) {
    for (unsigned i = 0; i < seen.Size(); ++i)
        if (seen[i] == brush)
            return true;
    return false;
}

}  // namespace

cBrushCSG::cBrushCSG(IUnknown*) : cAOM1<IBrushCSG, &IID_IBrushCSG, 1>("Brush CSG", 0x8000, nullptr) {}

cBrushCSG::~cBrushCSG() {
    ReleaseAll(m_SubtractionQueue);
    ReleaseAll(m_BrushQueue);
    for (unsigned i = 0; i < m_SpareWork.Size(); ++i)
        delete m_SpareWork[i];
}

HRESULT BrushCSGCreate() {
    cAutoIPtr<IUnknown> appObj(_AppGetObj(IID_IUnknown));
    cBrushCSG* csg = new (std::nothrow) cBrushCSG(appObj);
    if (csg == nullptr)
        return E_FAIL;
    // The application object holds the component from its registration on.
    csg->Release();
    return S_OK;
}

// --- queues -------------------------------------------------------------------

HRESULT cBrushCSG::Enqueue(cDynArray<IEditBrush*>& queue, IEditBrush* brush) {
    for (unsigned i = 0; i < queue.Size(); ++i)
        if (queue[i] == brush)
            return S_FALSE;
    brush->AddRef();
    queue.Append(brush);
    return S_OK;
}

HRESULT cBrushCSG::QueueSubtraction(IEditBrush* brush) {
    if (brush == nullptr) {
        CriticalMsg("pBrush != NULL");
        return E_FAIL;
    }
    AssertMsg(HasFlag(brush, kBF_Subtraction), "pBrush->GetFlags() & kBF_Subtraction");
    AssertMsg(brush->GetEditSpaceID() != kNoEditSpace, "pBrush->GetEditSpaceID() != kNoEditSpace");
    if (m_Updating)
        return S_FALSE;
    return Enqueue(m_SubtractionQueue, brush);
}

HRESULT cBrushCSG::QueueBrush(IEditBrush* brush) {
    if (brush == nullptr) {
        CriticalMsg("pBrush != NULL");
        return E_FAIL;
    }
    AssertMsg(!HasFlag(brush, kBF_SubResult), "!(pBrush->GetFlags() & kBF_SubResult)");
    AssertMsg(brush->GetEditSpaceID() != kNoEditSpace, "pBrush->GetEditSpaceID() != kNoEditSpace");
    if (m_Updating)
        return S_FALSE;
    return Enqueue(m_BrushQueue, brush);
}

BOOL cBrushCSG::IsUpdating() { return m_Updating; }

// --- the update run -------------------------------------------------------------

void DestroyCSGResults(IBrushRel* rel, IEditorWR* wr, IEditBrush* b) {
    cAutoIPtr<IBrushSet> results(rel->GetRelatedBrushes(kBrushRel_SourceResult, b, nullptr));
    while (results->GetNumBrushes() > 0) {
        cAutoIPtr<IEditBrush> r(results->GetBrush(0));
        if (HasFlag(r, kBF_HasSubResults))
            DestroyCSGResults(rel, wr, r);
        DestroyFromSet(wr, results, r);
        rel->DestroyBrushRelations(r);
    }
}

void cBrushCSG::DestroyOrphans(IBrushRel* rel, IEditorWR* wr, IEditBrush* s) {
    cAutoIPtr<IBrushSet> made(rel->GetRelatedBrushes(kBrushRel_SubtractionResult, s, nullptr));
    cDynArray<IEditBrush*> orphans;
    for (int32_t i = 0; i < made->GetNumBrushes(); ++i) {
        IEditBrush* fragment = made->AccessBrush(i);
        cAutoIPtr<IEditBrush> source(SourceOf(rel, kBrushRel_SourceResult, fragment));
        if (source == nullptr) {
            fragment->AddRef();
            orphans.Append(fragment);
        }
    }
    for (unsigned i = 0; i < orphans.Size(); ++i) {
        DestroyCSGResults(rel, wr, orphans[i]);
        wr->DestroyBrush(orphans[i]);
        rel->DestroyBrushRelations(orphans[i]);
    }
    ReleaseAll(orphans);
}

bool cBrushCSG::IsHollowResultOf(IBrushRel* rel, IEditBrush* s, IEditBrush* t) {
    cAutoIPtr<IEditBrush> cur(t);
    t->AddRef();
    cDynArray<IEditBrush*> seen;
    while (HasFlag(cur, kBF_HollowResult) && !Visited(seen, cur)) {
        seen.Append(cur);
        {
            cAutoIPtr<IEditBrush> owner(SourceOf(rel, kBrushRel_HollowResult, cur));
            if (owner == s)
                return true;
        }
        if (!HasFlag(cur, kBF_SubResult))
            return false;
        IEditBrush* source = SourceOf(rel, kBrushRel_SourceResult, cur);
        if (source == nullptr)
            return false;
        cur->Release();
        cur = source;
    }
    return false;
}

bool cBrushCSG::Hits(IBrushRel* rel, IEditBrush* s, const sReach& reach, IEditBrush* t, IEditBrush* original) {
    // Edit spaces are independent: a subtraction cuts only its own space.
    if (reach.space != t->GetEditSpaceID())
        return false;
    auto spheres = [&](IEditBrush* x) {
        return SpheresMeet(reach.centre, reach.radius, x->GetCenter(), x->GetRadius());
    };
    // A fragment's sphere may reach beyond its original's: a subtraction that
    // misses the original misses its fragments too, so that a brush is cut by
    // the subtractions that overlap it, which are the ones a change queues
    // with it.
    if (original != t && (!spheres(original) || !BoxesOverlap(s, original)))
        return false;
    if (!spheres(t) || !BoxesOverlap(s, t))
        return false;
    // Only solid brushes are cut (a group brush may be queued as the partner
    // of a restricted subtraction; its members are cut in its place). A
    // brush of invalid geometry neither cuts nor is cut.
    if (t->GetType() != kEBT_Solid || HasFlag(t, kUncuttable) || HasFlag(s, kBF_InvalidGeom) ||
        HasFlag(t, kBF_InvalidGeom))
        return false;
    if (HasFlag(s, kBF_Hollow) && IsHollowResultOf(rel, s, t))
        return false;
    if (HasFlag(s, kBF_Restricted) && !SubtractionAppliesTo(s, t))
        return false;
    return true;
}

void cBrushCSG::Cut(IBrushRel* rel, IEditorWR* wr, IEditBrush* s, IEditBrush* t, IEditBrush* original) {
    cAutoIPtr<IBrushSet> pieces(Subtract(s, t, kEBT_Solid));
    if (pieces != nullptr) {
        for (int32_t i = 0; i < pieces->GetNumBrushes(); ++i) {
            // Fragments belong to the edit space of the brush they are cut
            // from.
            IEditBrush* piece = pieces->AccessBrush(i);
            IEditBrush* fragment = static_cast<cEditorWR*>(wr)->PreCreateBrush(
                kEBT_Solid, t->GetEditSpaceID(),
                [piece](cEditBrush* brush) { GiveFirstCopy(brush, piece, kBF_SubResult, kSourceRelationFlags); });
            if (fragment == nullptr)
                continue;
            rel->CreateRelation(kBrushRel_SourceResult, t, fragment);
            rel->CreateRelation(kBrushRel_SubtractionResult, s, fragment);
            if (cAutoIPtr<IEditVertexBrush> vertices(
                    QueryInterfacePtr<IEditVertexBrush>(fragment, IID_IEditVertexBrush));
                vertices != nullptr)
                vertices->Recalculate();
            // The queue takes over the creation reference.
            m_BrushQueue.Append(fragment);
            m_Originals.Append(original);
        }
    }
    // Also a target wholly inside s is cut: it is then cut and empty.
    t->SetFlag(kBF_HasSubResults, 1);
    rel->CreateRelation(kBrushRel_CutBy, t, s);
}

HRESULT cBrushCSG::UpdateCSG() {
    if ((m_SubtractionQueue.Size() == 0 && m_BrushQueue.Size() == 0) || m_Updating)
        return S_FALSE;
    m_Updating = 1;
    cAutoIPtr<IBrushRel> rel(AppGetObj<IBrushRel>(IID_IBrushRel));
    cAutoIPtr<IEditorWR> wr(AppGetObj<IEditorWR>(IID_IEditorWR));

    // Every queued brush loses its old fragments first; the fragments that
    // a queued subtraction cut from other brushes stay, but those whose
    // source has gone go too.
    for (unsigned i = 0; i < m_SubtractionQueue.Size(); ++i)
        DestroyOrphans(rel, wr, m_SubtractionQueue[i]);
    for (cDynArray<IEditBrush*>* queue : {&m_BrushQueue, &m_SubtractionQueue}) {
        for (unsigned i = 0; i < queue->Size(); ++i) {
            IEditBrush* brush = (*queue)[i];
            DestroyCSGResults(rel, wr, brush);
            brush->SetFlag(kBF_CSGChanged, 0);
            brush->SetFlag(kBF_HasSubResults, 0);
            rel->DestroyRelation(kBrushRel_CutBy, brush, nullptr);
        }
    }
    // The subtractions cut in the order of their IDs, whatever order they were
    // queued in: the fragments of a brush then depend only on the brushes
    // themselves, so a world rebuilt by undo is cut as it was.
    std::stable_sort(m_SubtractionQueue.AsPointer(), m_SubtractionQueue.AsPointer() + m_SubtractionQueue.Size(),
                     [](IEditBrush* a, IEditBrush* b) { return a->GetID() < b->GetID(); });
    // Each subtraction meets the pieces the ones before it left: the brushes
    // they missed and the fragments of those they cut, appended behind.
    // Each piece's original (the queued brush it comes from) goes with it.
    m_Originals.SetSize(0);
    for (unsigned i = 0; i < m_BrushQueue.Size(); ++i)
        m_Originals.Append(m_BrushQueue[i]);
    unsigned start = 0;
    for (unsigned si = 0; si < m_SubtractionQueue.Size(); ++si) {
        IEditBrush* s = m_SubtractionQueue[si];
        const sReach reach{s->GetEditSpaceID(), s->GetCenter(), s->GetRadius()};
        const unsigned count = m_BrushQueue.Size();
        for (unsigned j = start; j < count; ++j) {
            IEditBrush* t = m_BrushQueue[j];
            IEditBrush* original = m_Originals[j];
            if (Hits(rel, s, reach, t, original)) {
                Cut(rel, wr, s, t, original);
            } else {
                m_BrushQueue.Append(t);
                m_Originals.Append(original);
                m_BrushQueue[j] = nullptr;
            }
        }
        start = count;
        s->Release();
        m_SubtractionQueue[si] = nullptr;
    }

    // Every fragment of the run is announced only now.
    for (unsigned i = 0; i < m_BrushQueue.Size(); ++i) {
        IEditBrush* brush = m_BrushQueue[i];
        if (brush == nullptr)
            continue;
        if (HasFlag(brush, kBF_SubResult))
            wr->PostCreateBrush(brush);
        brush->Release();
        m_BrushQueue[i] = nullptr;
    }
    m_SubtractionQueue.SetSize(0);
    m_BrushQueue.SetSize(0);
    m_Originals.SetSize(0);
    m_Updating = 0;
    return S_OK;
}

// --- restrictions and overlap ---------------------------------------------------

BOOL cBrushCSG::SubtractionAppliesTo(IEditBrush* s, IEditBrush* t) {
    cAutoIPtr<IBrushRel> rel(AppGetObj<IBrushRel>(IID_IBrushRel));
    int32_t sourceless = 0;
    cAutoIPtr<IEditBrush> cur(CSGOriginalOf(rel, t, &sourceless));
    if (cur == nullptr) {
        CriticalMsg(cFmtStr("Sub result %d with no source!\n", sourceless));
        return FALSE;
    }
    if (HasFlag(cur, kBF_HollowResult)) {
        IEditBrush* source = SourceOf(rel, kBrushRel_HollowResult, cur);
        if (source == nullptr) {
            CriticalMsg(cFmtStr("Hollow result %d with no source!\n", cur->GetID()));
            return FALSE;
        }
        cur->Release();
        cur = source;
    }
    if (HasFlag(cur, kBF_Grouped)) {
        cAutoIPtr<IEditorWR> wr(AppGetObj<IEditorWR>(IID_IEditorWR));
        cAutoIPtr<IBrushGroup> group(wr->GetGroup(cur->GetGroupID()));
        if (group != nullptr) {
            cur->Release();
            cur = QueryInterfacePtr<IEditBrush>(group, IID_IEditBrush);
        }
    }
    cAutoIPtr<IBrushSet> partners(rel->GetRelatedBrushes(kBrushRel_AppliesTo, s, nullptr));
    for (int32_t i = 0; i < partners->GetNumBrushes(); ++i)
        if (partners->AccessBrush(i) == cur)
            return TRUE;
    return FALSE;
}

IBrushSet* cBrushCSG::GetIntersectingBrushes(IEditBrush* b, int32_t typeMask, int32_t flagMask, int32_t excludeFlags) {
    cAutoIPtr<IEditorWR> wr(AppGetObj<IEditorWR>(IID_IEditorWR));
    IBrushSet* set = wr->CreateBrushSet();
    // b's own edit space: a subtraction cuts only brushes of its space, so a
    // search of edit space 0 alone would leave every other space uncut. A
    // brush in no edit space searches edit space 0.
    const int32_t spaceID = b->GetEditSpaceID() == kNoEditSpace ? 0 : b->GetEditSpaceID();
    auto* space = static_cast<cEditSpace*>(wr->AccessEditSpace(spaceID));
    if (space == nullptr)
        return set;
    // The spatial index names the brushes near b, in the brush ID order of an
    // iteration over the space.
    cDynArray<IEditBrush*> near;
    space->FindBrushesNear(b->GetCenter(), b->GetRadius(), near);
    for (unsigned i = 0; i < near.Size(); ++i) {
        IEditBrush* x = near[i];
        if (BrushMatchesFilter(x, typeMask, flagMask, excludeFlags) && SpheresOverlap(b, x) && BoxesOverlap(b, x))
            set->AddBrush(x);
    }
    return set;
}

// --- originals ------------------------------------------------------------------

IEditBrush* CSGOriginalOf(IBrushRel* rel, IEditBrush* brush, int32_t* sourceless) {
    brush->AddRef();
    IEditBrush* cur = brush;
    // Damaged relations could form a ring of fragments; each brush is
    // visited once.
    cDynArray<IEditBrush*> seen;
    while (HasFlag(cur, kBF_SubResult)) {
        IEditBrush* source = Visited(seen, cur) ? nullptr : SourceOf(rel, kBrushRel_SourceResult, cur);
        seen.Append(cur);
        if (source == nullptr && sourceless != nullptr)
            *sourceless = cur->GetID();
        cur->Release();
        if (source == nullptr)
            return nullptr;
        cur = source;
    }
    return cur;
}

IBrushSet* CSGCutOriginals(IBrushRel* rel, IEditorWR* wr, IEditBrush* s) {
    cAutoIPtr<IBrushSet> cut(rel->GetRelatedBrushes(kBrushRel_CutBy | kBrushRel_Reverse, s, nullptr));
    IBrushSet* originals = wr->CreateBrushSet();
    for (int32_t i = 0; i < cut->GetNumBrushes(); ++i) {
        cAutoIPtr<IEditBrush> original(CSGOriginalOf(rel, cut->AccessBrush(i)));
        if (original != nullptr)
            originals->AddBrush(original);
    }
    return originals;
}

// --- destructify ----------------------------------------------------------------

// The products of the brush become plain brushes that cover exactly the space
// that was drawn: each wall of a hollow brush is copied as it is, and each
// brush that a subtraction cut is replaced by its pieces outside the
// subtraction. The other subtractions that cut those brushes go on cutting the
// copies. The copies are announced after every destruction.
HRESULT cBrushCSG::Destructify(IEditBrush* brush) {
    const int32_t flags = brush->GetFlags();
    if ((flags & (kBF_Subtraction | kBF_Hollow)) == 0)
        return S_OK;
    cAutoIPtr<IBrushRel> rel(AppGetObj<IBrushRel>(IID_IBrushRel));
    cAutoIPtr<IEditorWR> wr(AppGetObj<IEditorWR>(IID_IEditorWR));
    // The brush is destroyed on the way; it must outlive the call.
    cAutoIPtr<IEditBrush> hold(brush);
    brush->AddRef();
    cDynArray<IEditBrush*> copies;
    wr->LockForMajorGeom();
    if ((flags & kBF_Hollow) != 0)
        BakeWalls(rel, wr, brush, copies);
    if ((flags & kBF_Subtraction) != 0)
        BakeCuts(rel, wr, brush, copies);
    wr->DestroyBrush(brush);
    rel->DestroyBrushRelations(brush);
    PostAll(wr, copies);
    wr->UnlockForMajorGeom();
    return S_OK;
}

void cBrushCSG::BakeWalls(IBrushRel* rel, IEditorWR* wr, IEditBrush* h, cDynArray<IEditBrush*>& copies) {
    cAutoIPtr<IBrushSet> walls(rel->GetRelatedBrushes(kBrushRel_HollowResult, h, nullptr));
    cAutoIPtr<IBrushSet> partners(rel->GetRelatedBrushes(kBrushRel_AppliesTo | kBrushRel_Reverse, h, nullptr));
    Drain(walls, [&](IEditBrush* w) {
        if (IEditBrush* copy = BakedCopy(wr, w->GetEditSpaceID(), w)) {
            CopyRestrictions(rel, partners, copy);
            copies.Append(copy);
        }
        DestroyCSGResults(rel, wr, w);
        wr->DestroyBrush(w);
        rel->DestroyBrushRelations(w);
    });
}

void cBrushCSG::BakeCuts(IBrushRel* rel, IEditorWR* wr, IEditBrush* s, cDynArray<IEditBrush*>& copies) {
    cAutoIPtr<IBrushSet> originals(CSGCutOriginals(rel, wr, s));
    Drain(originals, [&](IEditBrush* t) {
        // Walls and hollow brushes belong to their hollow brush, and group
        // members to their group: they stay as they are.
        if (HasFlag(t, kWallOrHollow | kBF_Grouped))
            return;
        cAutoIPtr<IBrushSet> partners(rel->GetRelatedBrushes(kBrushRel_AppliesTo | kBrushRel_Reverse, t, nullptr));
        // NULL when t lies wholly inside s.
        cAutoIPtr<IBrushSet> pieces(Subtract(s, t, kEBT_Solid));
        for (int32_t i = 0; pieces != nullptr && i < pieces->GetNumBrushes(); ++i) {
            if (IEditBrush* copy = BakedCopy(wr, t->GetEditSpaceID(), pieces->AccessBrush(i))) {
                CopyRestrictions(rel, partners, copy);
                copies.Append(copy);
            }
        }
        DestroyCSGResults(rel, wr, t);
        wr->DestroyBrush(t);
        rel->DestroyBrushRelations(t);
    });
}
