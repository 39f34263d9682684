#include "Cobrist/cobrist.h"

HRESULT CobristCreateObjects() { return S_OK; }
