// The brush database library's creation function.
#pragma once

#include "quillon/types.h"

HRESULT CobristCreateObjects();
