/*
 * Both creation functions report success at once and neither creates nor registers anything.
 */
#include "framework/create.h"

HRESULT FrameworkCreateObjects() { return S_OK; }
HRESULT LoopManagerCreate() { return S_OK; }
