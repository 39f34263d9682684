// The Qmx brush interface: a face brush that defines one cell of the cell
// service.
#pragma once

#include <cstdint>

#include "quillon/iids.h"
#include "quillon/types.h"

struct IQmxBrush : IUnknown {
    // The ID of the brush's cell: S_OK, or E_FAIL (out untouched) when the
    // brush has no cell.
    virtual HRESULT GetCellID(int32_t* out) = 0;
};
