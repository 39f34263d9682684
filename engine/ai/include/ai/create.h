// The AI library's creation functions.
#pragma once

#include "quillon/types.h"

HRESULT AICreateObjects();
HRESULT AIEditorCreateObjects();
