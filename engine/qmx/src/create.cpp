#include "qmx/create.h"

HRESULT QmxCreateObjects() { return S_OK; }
