#include "script/create.h"

HRESULT ScriptCreateObjects() { return S_OK; }
