// Qmx brushes: face brushes that define one cell of the cell service each.
// The cell is bounded by the brush's face planes; wherever two Qmx brushes of
// one edit space overlap, a portal bounded by the planes of their
// intersection joins their cells. Only brushes of edit space 0 keep a cell
// and a renderer entry; elsewhere a Qmx brush behaves as a plain face brush.
#pragma once

#include <cstdint>

#include "Cobrist/FBrushConv.h"
#include "Cobrist/iqmxbrush.h"

class cQmxBrush : public cCTE1<cEditFaceBrush, IQmxBrush, &IID_IQmxBrush> {
public:
    // Sends nothing and contacts no service.
    cQmxBrush();

    // IEditBrush
    // Makes a new cell from the face planes and portals to every overlapping
    // Qmx brush of the edit space that has a cell already; always 0.
    HRESULT Convert(int32_t kind) override;
    // The vertex-brush record followed by the cell ID.
    HRESULT Write(INxStream* stream) override;
    // The stored cell ID is mapped to the live one by the cell service's ID
    // manager; a record cut short gives E_FAIL and keeps the cell ID. The
    // brush names the cell of the mapped ID, and owns it, when the cell came
    // with the load (the cell service loads its cells first); otherwise it
    // names none, as the ID may be another cell's, now or later.
    // A brush whose cell is in the service keeps it (a record read over a
    // live brush is followed by the geometry change that replaces the cell).
    HRESULT Read(INxStream* stream, int32_t version) override;
    // A brush whose load is taken back removes the loaded cell it took.
    void DropUnloaded() override;

    // In edit space 0: destruction and geometry changes remove the cell and
    // the renderer entry; creation and geometry changes make a new cell;
    // creation, geometry changes and loading show the brush. A brush whose
    // faces bound no solid gets no cell and is not shown.
    void OnModify(int32_t bits) override;

    // IQmxBrush
    HRESULT GetCellID(int32_t* out) override;

protected:
    size_t ObjectBytes() const override { return sizeof(cQmxBrush); }

private:
    int32_t m_CellID = -1;      // -1: no cell
    int32_t m_RendHandle = -1;  // -1: not shown
    // The cell that m_CellID names was made (or loaded) for this brush and
    // is still in the service. The ID of a cell already removed may
    // meanwhile name another brush's cell, which must not be removed.
    bool m_OwnsLiveCell = false;
};
