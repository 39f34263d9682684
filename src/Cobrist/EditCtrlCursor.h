// The brush cursor, the top layer of the geometry-view controller: the
// editor's selection and the editing operations on the whole selection, each
// user-visible edit inside one undo action.
#pragma once

#include <cstdint>

#include "Cobrist/EditCtrl.h"
#include "Cobrist/ibrushset.h"
#include "Cobrist/icursor.h"
#include "comtools/apis/cnpntimp.h"

class cEditBrushCursor : public cCTE1<cGeomViewOptions, IEditBrushCursor, &IID_IEditBrushCursor> {
public:
    // Takes the world representation and makes the (empty) selection.
    cEditBrushCursor();
    ~cEditBrushCursor() override;

    // AddRef'd.
    IBrushSet* GetSelection() override;
    // A new brush of type 1, 2 or 4 in edit space 0, which becomes the only
    // selected brush.
    HRESULT CreateBrush(eEditBrushType type) override;
    HRESULT DestroySel() override;
    // Copies of the selected brushes, which then become the selection.
    HRESULT CloneSel() override;
    HRESULT SetSelFlag(int32_t mask, int32_t on) override;
    HRESULT TranslateSel(const vec3f& offset) override;
    HRESULT RotateSel(const vec3f& pivot, const vec3f& axis, float angle) override;
    // Grows the selection's bounds by `sizeChange` about the pivot; E_FAIL
    // (nothing scaled) when a side would not stay above zero, the selection
    // is flat on an axis, or nothing is selected.
    HRESULT ScaleSel(const vec3f& pivot, const vec3f& sizeChange, int32_t worldAxes) override;
    HRESULT HardSnapSel() override;
    HRESULT DestructifySel() override;
    // Dissolves the selected groups, then groups the selection into one new
    // group, which becomes the selection. S_FALSE when nothing is selected.
    HRESULT GroupSel() override;
    // Replaces every selected group by its members.
    HRESULT UngroupSel() override;
    // The set's result (E_FAIL for a brush already or not selected); the
    // sinks are told in every case.
    HRESULT AddToSelection(IEditBrush* brush) override;
    HRESULT RemoveFromSelection(IEditBrush* brush) override;
    HRESULT ToggleSelection(IEditBrush* brush) override;
    // 1 when that very brush object is selected, else 0.
    HRESULT IsSelected(IEditBrush* brush) const override;
    // Selects the brush after the first selected one in its edit space (in ID
    // order, wrapping round), skipping fragments, walls and group members.
    HRESULT SelectNext() override;
    HRESULT SelectNone() override;
    using cGeomViewOptions::Connect;
    using cGeomViewOptions::Disconnect;
    HRESULT Connect(IEditBrushCursorSink* sink) override;
    HRESULT Disconnect(IEditBrushCursorSink* sink) override;

private:
    // Re-aims the camera and tells the cursor sinks.
    void AnnounceSelectionChange();
    // Calls `act` on every brush selected now, in selection order, passing
    // over those that have left the selection before their turn.
    template <class F>
    void ForEachSelected(F act);
    // Edits the selection whole or not at all: `act` is first tried on every
    // selected brush (cEditTrial), and only when every brush takes it is it
    // made on each (ForEachSelected); E_FAIL and nothing changed when a brush
    // would end beyond the world (its refusal's message raised).
    template <class F>
    HRESULT EditSelection(F act);

    cCTConnections<IEditBrushCursorSink> m_CursorSinks;
    IBrushSet* m_pSelection = nullptr;  // reference held
    IEditorWR* m_pEditorWR = nullptr;   // reference held
};
