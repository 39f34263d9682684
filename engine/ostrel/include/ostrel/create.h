// The Ostrel library's creation functions.
#pragma once

#include "quillon/types.h"

HRESULT OstrelCreateObjects();
