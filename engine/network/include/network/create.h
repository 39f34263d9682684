// The Network library's creation functions.
#pragma once

#include "quillon/types.h"

// The networking services and the engine's "Network Client".
HRESULT NetGameCreateObjects();
