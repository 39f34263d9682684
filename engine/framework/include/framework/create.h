// The Framework library's creation functions.
#pragma once

#include "quillon/types.h"

// The framework's components: the project manager.
HRESULT FrameworkCreateObjects();
// The loop manager, with the engine's "Sim Client".
HRESULT LoopManagerCreate();
