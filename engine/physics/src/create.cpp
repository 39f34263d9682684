#include "physics/create.h"

HRESULT PhysCreateObjects() { return S_OK; }
