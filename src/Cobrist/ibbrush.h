// The basic brush interface: answered by every brush given by a box frame
// (position, orientation, scale). It has no operations of its own.
#pragma once

#include "quillon/iids.h"
#include "quillon/types.h"

struct IEditBasicBrush : IUnknown {};
