#include "ostrel/create.h"

HRESULT OstrelCreateObjects() { return S_OK; }
