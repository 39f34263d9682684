/*
 * Keeps the editor's selection and carries out each edit on it as a whole. The constructor makes
 * the selection only once it holds the world representation, so a method that finds a selection
 * may use the world without testing it. Moves, turns, scalings and snaps go through EditSelection,
 * which tries every brush before changing one; flag changes and destructifying go straight to
 * ForEachSelected. AddToSelection, RemoveFromSelection, SelectNext and SelectNone end in
 * AnnounceSelectionChange, which updates the camera and then tells the sinks.
 */
#include "Cobrist/EditCtrlCursor.h"

#include "Cobrist/Brush.h"
#include "Cobrist/EditWRUndo.h"
#include "Cobrist/ibrushcsg.h"
#include "Cobrist/ibrushgrp.h"
#include "Cobrist/iedspace.h"
#include "Cobrist/ivbrush.h"
#include "comtools/apis/ipointer.h"
#include "cpptools/apis/dynarray.h"
#include "cpptools/apis/vecinl.h"
#include "quillon/appobj.h"
#include "quillon/critmsg.h"
#include "quillon/log.h"

namespace {

// SelectNext steps over fragments, hollow walls and group members.
constexpr int32_t kSelectNextExcluded = kBF_SubResult | kBF_HollowResult | kBF_Grouped;

// Types 1, 2 and 4; the world representation itself refuses 2.
bool IsValidBrushType(int32_t type) { return (type & 7) != 0 && (type & (type - 1)) == 0; }

}  // namespace

cEditBrushCursor::cEditBrushCursor() : m_pEditorWR(AppGetObj<IEditorWR>(IID_IEditorWR)) {
    if (m_pEditorWR == nullptr) {
        // Only the world representation makes controllers, so it is there.
        CriticalMsg("Brush cursor made without a world representation: it selects nothing");
        return;
    }
    // Stays NULL on the early return above, and that NULL is what the other methods test before
    // they touch the world.
    m_pSelection = m_pEditorWR->CreateBrushSet();
}

cEditBrushCursor::~cEditBrushCursor() {
    if (m_pSelection != nullptr)
        m_pSelection->Release();
    m_pSelection = nullptr;
    if (m_pEditorWR != nullptr)
        m_pEditorWR->Release();
    m_pEditorWR = nullptr;
}

void cEditBrushCursor::AnnounceSelectionChange() {
    // The camera is updated before any sink is called, so a sink that reads the view sees it after
    // the change.
    Update();
    tCTConnectIter iter;
    for (IEditBrushCursorSink* sink = m_CursorSinks.GetFirst(&iter); sink != nullptr;
         sink = m_CursorSinks.GetNext(&iter))
        sink->OnSelectionChange();
}

// An edit may destroy brushes on the way (CSG fragments, the brushes a
// destructified subtraction cut), which leave the selection and move its
// last brush into their place; walking a copy, none is missed.
template <class F>
void cEditBrushCursor::ForEachSelected(F act) {
    // The references keep each pointer valid even when an earlier act destroyed its brush. With A,
    // B and C selected, if act(A) destroys B, B fails the IsSelected test and C still gets its
    // turn.
    cDynArray<IEditBrush*> brushes;  // one reference each
    for (int32_t i = 0; i < m_pSelection->GetNumBrushes(); ++i)
        brushes.Append(m_pSelection->GetBrush(i));
    for (unsigned i = 0; i < brushes.Size(); ++i)
        if (IsSelected(brushes[i]))
            act(brushes[i]);
    for (unsigned i = 0; i < brushes.Size(); ++i)
        brushes[i]->Release();
}

template <class F>
HRESULT cEditBrushCursor::EditSelection(F act) {
    // A trial changes nothing, so the selection stays as it is meanwhile.
    for (int32_t i = 0; i < m_pSelection->GetNumBrushes(); ++i) {
        // The trial lasts for one pass of the loop and act runs inside it, so Taken must be asked
        // before the scope closes. The first refusal returns before any real edit. Since act runs
        // twice on each brush, once tried and once for real, it should do nothing but edit the
        // brush it is given.
        cEditTrial trial(m_pSelection->AccessBrush(i));
        act(m_pSelection->AccessBrush(i));
        if (!trial.Taken())
            return E_FAIL;
    }
    ForEachSelected(act);
    return S_OK;
}

IBrushSet* cEditBrushCursor::GetSelection() {
    if (m_pSelection != nullptr)
        m_pSelection->AddRef();
    return m_pSelection;
}

// --- making and unmaking brushes --------------------------------------------

HRESULT cEditBrushCursor::CreateBrush(eEditBrushType type) {
    if (!IsValidBrushType(type)) {
        LogInfo("Invalid brush type\n");
        return E_FAIL;
    }
    if (m_pSelection == nullptr)
        return E_FAIL;
    cUndoAction action;
    cAutoIPtr<IEditBrush> brush(m_pEditorWR->CreateBrush(type, 0));
    // When no brush comes back, the old selection stays.
    if (brush != nullptr) {
        SelectNone();
        AddToSelection(brush);
    }
    return S_OK;
}

HRESULT cEditBrushCursor::DestroySel() {
    if (m_pSelection == nullptr || m_pSelection->GetNumBrushes() == 0)
        return E_FAIL;
    cUndoAction action;
    // Nothing between this lock and its unlock returns early; a new exit in the loop would have to
    // unlock as well.
    m_pEditorWR->LockForMajorGeom();
    cAutoIPtr<IEditSpace> space(m_pEditorWR->GetEditSpace(m_pSelection->GetEditSpace()));
    // The count is read afresh and brush 0 taken each time, because destroying one brush can take
    // other selected ones with it. The reference held in the loop keeps the address comparable
    // after DestroyBrush.
    while (m_pSelection->GetNumBrushes() > 0) {
        cAutoIPtr<IEditBrush> brush(m_pSelection->GetBrush(0));
        m_pEditorWR->DestroyBrush(brush);
        // The selection drops a brush at its pre-destruction notification;
        // one whose notification was refused (notify-locked) leaves here, so
        // that the loop ends.
        if (m_pSelection->GetNumBrushes() > 0 && m_pSelection->AccessBrush(0) == brush)
            m_pSelection->RemoveBrush(brush);
    }
    m_pEditorWR->UnlockForMajorGeom();
    return S_OK;
}

HRESULT cEditBrushCursor::CloneSel() {
    if (m_pSelection == nullptr)
        return E_FAIL;
    cUndoAction action;
    // The clones are gathered in a set of their own, so the selection being copied does not grow
    // under the loop. They replace it only at the end.
    cAutoIPtr<IBrushSet> clones(m_pEditorWR->CreateBrushSet());
    const int32_t count = m_pSelection->GetNumBrushes();
    for (int32_t i = 0; i < count && i < m_pSelection->GetNumBrushes(); ++i) {
        cAutoIPtr<IEditBrush> source(m_pSelection->GetBrush(i));
        IEditBrush* clone = nullptr;
        // A group brush is made through CreateGroup, not CreateBrush. The queried interface
        // carries its own reference, which outlasts the group pointer of this block and is
        // released after the clone has joined the set.
        if (source->GetType() == kEBT_Group) {
            cAutoIPtr<IBrushGroup> group(m_pEditorWR->CreateGroup(source->GetEditSpaceID()));
            if (group != nullptr)
                clone = QueryInterfacePtr<IEditBrush>(group, IID_IEditBrush);
        } else {
            clone = m_pEditorWR->CreateBrush(source->GetType(), source->GetEditSpaceID());
        }
        if (clone == nullptr)
            continue;
        clone->CopyFrom(source);
        clones->AddBrush(clone);
        clone->Release();
    }
    SelectNone();
    // Every addition announces itself, and SelectNone did so once before: three clones give each
    // sink four OnSelectionChange calls.
    for (int32_t i = 0; i < clones->GetNumBrushes(); ++i)
        AddToSelection(clones->AccessBrush(i));
    return S_OK;
}

// --- changing the selected brushes --------------------------------------------

HRESULT cEditBrushCursor::SetSelFlag(int32_t mask, int32_t on) {
    if (m_pSelection == nullptr)
        return E_FAIL;
    cUndoAction action;
    // No trial comes first, so the flag is set brush by brush and not whole or not at all.
    ForEachSelected([&](IEditBrush* brush) { brush->SetFlag(mask, on); });
    return S_OK;
}

HRESULT cEditBrushCursor::TranslateSel(const vec3f& offset) {
    if (m_pSelection == nullptr)
        return E_FAIL;
    cUndoAction action;
    // The position is read at each call. As the trial leaves the brush where it was, the real run
    // adds the offset once, not twice.
    return EditSelection([&](IEditBrush* brush) { brush->SetPosition(brush->GetPosition() + offset); });
}

HRESULT cEditBrushCursor::RotateSel(const vec3f& pivot, const vec3f& axis, float angle) {
    if (m_pSelection == nullptr)
        return E_FAIL;
    cUndoAction action;
    // All brushes turn about the same pivot, so the selection keeps its shape as one body.
    return EditSelection([&](IEditBrush* brush) { brush->RotateAxis(axis, angle, pivot); });
}

HRESULT cEditBrushCursor::ScaleSel(const vec3f& pivot, const vec3f& sizeChange, int32_t worldAxes) {
    if (m_pSelection == nullptr)
        return E_FAIL;
    cUndoAction action;
    vec3f min, max;
    if (FAILED(m_pSelection->GetBounds(&min, &max)))
        return E_FAIL;  // nothing selected
    const vec3f size = max - min;
    // Bounds of 4, 2, 8 with a change of 4, 0, -2 give a new size of 8, 2, 6 and so a ratio of 2,
    // 1, 0.75. A change of -8 on the last axis would leave 0 and is refused.
    const vec3f newSize = size + sizeChange;
    for (int axis = 0; axis < 3; ++axis)
        if (newSize[axis] <= 0.0f)
            return E_FAIL;
    // The old size is the divisor below, so an axis on which the selection is flat has no ratio.
    for (int axis = 0; axis < 3; ++axis)
        if (size[axis] == 0.0f)
            return E_FAIL;
    const vec3f ratio = newSize / size;
    return EditSelection([&](IEditBrush* brush) { brush->Scale(ratio, pivot, worldAxes); });
}

HRESULT cEditBrushCursor::HardSnapSel() {
    if (m_pSelection == nullptr)
        return E_FAIL;
    return EditSelection([](IEditBrush* brush) {
        // Brushes that do not offer the vertex interface are left as they are.
        cAutoIPtr<IEditVertexBrush> vertexBrush(QueryInterfacePtr<IEditVertexBrush>(brush, IID_IEditVertexBrush));
        if (vertexBrush != nullptr)
            vertexBrush->HardSnap();
    });
}

HRESULT cEditBrushCursor::DestructifySel() {
    if (m_pSelection == nullptr)
        return E_FAIL;
    cUndoAction action;
    cAutoIPtr<IBrushCSG> csg(AppGetObj<IBrushCSG>(IID_IBrushCSG));
    if (csg == nullptr)
        return S_OK;
    ForEachSelected([&](IEditBrush* brush) {
        if (brush->GetType() == kEBT_Solid)
            csg->Destructify(brush);
    });
    return S_OK;
}

// --- groups -----------------------------------------------------------------

HRESULT cEditBrushCursor::GroupSel() {
    if (m_pSelection == nullptr)
        return E_FAIL;
    cUndoAction action;
    if (m_pSelection->GetNumBrushes() == 0)
        return S_FALSE;
    // Dissolving the selected groups first puts their members beside the loose brushes: a group of
    // a and b selected with c becomes one group of a, b and c, not a group within a group.
    UngroupSel();
    // Only empty groups were selected: they are gone and there is nothing
    // to group.
    if (m_pSelection->GetNumBrushes() == 0)
        return S_FALSE;
    cAutoIPtr<IBrushGroup> group(m_pEditorWR->CreateGroup(m_pSelection->GetEditSpace()));
    if (group == nullptr)
        return E_FAIL;
    // The selection is the list the group is filled from, so it may be emptied only afterwards.
    group->AddBrushes(m_pSelection);
    SelectNone();
    cAutoIPtr<IEditBrush> groupBrush(QueryInterfacePtr<IEditBrush>(group, IID_IEditBrush));
    AddToSelection(groupBrush);
    return S_OK;
}

HRESULT cEditBrushCursor::UngroupSel() {
    if (m_pSelection == nullptr)
        return E_FAIL;
    cUndoAction action;
    // Each group is held while it is dissolved: the selection lets go of it
    // when it is destroyed.
    cDynArray<IBrushGroup*> groups;
    // The groups are collected before any is dissolved, because the second loop adds to the
    // selection and removes from it. A member that is itself a group joins the selection as it is;
    // only the groups selected at the start are taken apart.
    for (int32_t i = 0; i < m_pSelection->GetNumBrushes(); ++i) {
        IEditBrush* brush = m_pSelection->AccessBrush(i);
        if (brush->GetType() == kEBT_Group)
            if (IBrushGroup* group = QueryInterfacePtr<IBrushGroup>(brush, IID_IBrushGroup))
                groups.Append(group);
    }
    for (unsigned g = 0; g < groups.Size(); ++g) {
        IBrushGroup* group = groups[g];
        // The members are selected while the group still lists them. It is then emptied, so that
        // it holds none of them when DestroyGroup runs.
        for (int32_t j = 0; j < group->GetNumBrushes(); ++j)
            m_pSelection->AddBrush(group->AccessBrush(j));
        group->RemoveAllBrushes();
        m_pEditorWR->DestroyGroup(group);
        group->Release();
    }
    return S_OK;
}

// --- the selection itself ---------------------------------------------------

HRESULT cEditBrushCursor::AddToSelection(IEditBrush* brush) {
    if (m_pSelection == nullptr || brush == nullptr)
        return E_FAIL;
    const HRESULT result = m_pSelection->AddBrush(brush);
    AnnounceSelectionChange();
    return result;
}

HRESULT cEditBrushCursor::RemoveFromSelection(IEditBrush* brush) {
    if (m_pSelection == nullptr || brush == nullptr)
        return E_FAIL;
    const HRESULT result = m_pSelection->RemoveBrush(brush);
    AnnounceSelectionChange();
    return result;
}

HRESULT cEditBrushCursor::ToggleSelection(IEditBrush* brush) {
    // A NULL brush counts as not selected and ends in AddToSelection, which returns E_FAIL.
    return IsSelected(brush) ? RemoveFromSelection(brush) : AddToSelection(brush);
}

// The result is a truth value despite its type: SUCCEEDED would accept both answers, and 0, which
// equals S_OK, means not selected.
HRESULT cEditBrushCursor::IsSelected(IEditBrush* brush) const {
    if (m_pSelection == nullptr || brush == nullptr)
        return 0;
    for (int32_t i = 0; i < m_pSelection->GetNumBrushes(); ++i)
        if (m_pSelection->AccessBrush(i) == brush)
            return 1;
    return 0;
}

HRESULT cEditBrushCursor::SelectNext() {
    if (m_pSelection == nullptr)
        return E_FAIL;
    IEditBrush* next = nullptr;
    if (m_pSelection->GetNumBrushes() > 0) {
        // This reference keeps the brush alive through RemoveAll, since the search goes on from
        // its place in the space. GetNextBrush uses the reference up; without a space it is
        // released by hand.
        IEditBrush* current = m_pSelection->GetBrush(0);
        cAutoIPtr<IEditSpace> space(m_pEditorWR->GetEditSpace(current->GetEditSpaceID()));
        m_pSelection->RemoveAll();
        if (space != nullptr) {
            next = space->GetNextBrush(current, -1, -1, kSelectNextExcluded);  // takes our reference
            // Past the last brush the search starts over: among IDs 3, 7 and 9, the one after 9 is
            // 3. A lone eligible brush is selected again, and if none is eligible the selection
            // ends empty.
            if (next == nullptr)
                next = space->GetFirstBrush(-1, -1, kSelectNextExcluded);
        } else {
            current->Release();
        }
    } else {
        // With nothing selected, the search begins at the first eligible brush of edit space 0.
        cAutoIPtr<IEditSpace> space(m_pEditorWR->GetEditSpace(0));
        if (space != nullptr)
            next = space->GetFirstBrush(-1, -1, kSelectNextExcluded);
    }
    if (next != nullptr) {
        m_pSelection->AddBrush(next);
        next->Release();
    }
    AnnounceSelectionChange();
    return S_OK;
}

HRESULT cEditBrushCursor::SelectNone() {
    if (m_pSelection == nullptr)
        return E_FAIL;
    // The sinks are told even when the selection was already empty.
    m_pSelection->RemoveAll();
    AnnounceSelectionChange();
    return S_OK;
}

HRESULT cEditBrushCursor::Connect(IEditBrushCursorSink* sink) { return m_CursorSinks.Connect(sink); }

HRESULT cEditBrushCursor::Disconnect(IEditBrushCursorSink* sink) { return m_CursorSinks.Disconnect(sink); }
