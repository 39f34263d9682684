// The Framework library's creation functions.
#pragma once

#include "quillon/types.h"

HRESULT FrameworkCreateObjects();
HRESULT LoopManagerCreate();
