#include "plimkit/create.h"

HRESULT PlimkitCreateObjects() { return S_OK; }
