#include "ai/create.h"

HRESULT AICreateObjects() { return S_OK; }
HRESULT AIEditorCreateObjects() { return S_OK; }
