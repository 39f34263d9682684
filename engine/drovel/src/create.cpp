#include "drovel/create.h"

HRESULT DrovelCreateObjects() { return S_OK; }
