#include "object/create.h"

HRESULT ObjectCreateObjects() { return S_OK; }
