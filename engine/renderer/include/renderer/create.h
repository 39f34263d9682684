// The Renderer library's creation functions.
#pragma once

#include "quillon/types.h"

HRESULT RendCreateObjects();

// Registers the Zentor loop mode "zentor_mode" with the loop manager, for
// `views` render views (at least 1).
HRESULT ZentorCreateLoopMode(int views);
