// The brush database library's creation function.
#pragma once

#include "Cobrist/cobristapi.h"
#include "quillon/types.h"

COBRIST_API HRESULT CobristCreateObjects();
