// The Drovel library's creation functions.
#pragma once

#include "quillon/types.h"

HRESULT DrovelCreateObjects();
