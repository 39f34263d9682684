// The brush cursor's interface: the editor's selection and the editing
// operations on it, with the sink told of every selection change.
#pragma once

#include <cstdint>

#include "Cobrist/ibrush.h"
#include "quillon/iids.h"
#include "quillon/types.h"
#include "quillon/vecmath.h"

struct IBrushSet;

struct IEditBrushCursorSink : IUnknown {
    virtual HRESULT OnSelectionChange() = 0;
};

// The editor's selection and the editing operations on it.
struct IEditBrushCursor : IUnknown {
    // AddRef'd.
    virtual IBrushSet* GetSelection() = 0;
    virtual HRESULT CreateBrush(eEditBrushType type) = 0;
    virtual HRESULT DestroySel() = 0;
    virtual HRESULT CloneSel() = 0;
    virtual HRESULT SetSelFlag(int32_t mask, int32_t on) = 0;
    virtual HRESULT TranslateSel(const vec3f& offset) = 0;
    virtual HRESULT RotateSel(const vec3f& pivot, const vec3f& axis, float angle) = 0;
    virtual HRESULT ScaleSel(const vec3f& pivot, const vec3f& sizeChange, int32_t worldAxes) = 0;
    virtual HRESULT HardSnapSel() = 0;
    virtual HRESULT DestructifySel() = 0;
    virtual HRESULT GroupSel() = 0;
    virtual HRESULT UngroupSel() = 0;
    virtual HRESULT AddToSelection(IEditBrush* brush) = 0;
    virtual HRESULT RemoveFromSelection(IEditBrush* brush) = 0;
    virtual HRESULT ToggleSelection(IEditBrush* brush) = 0;
    virtual HRESULT IsSelected(IEditBrush* brush) const = 0;
    virtual HRESULT SelectNext() = 0;
    virtual HRESULT SelectNone() = 0;
    virtual HRESULT Connect(IEditBrushCursorSink* sink) = 0;
    virtual HRESULT Disconnect(IEditBrushCursorSink* sink) = 0;
};
