#include "editor/editor.h"

HRESULT EditorCreateObjects() { return S_OK; }
