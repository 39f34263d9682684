/*
 * The creation function reports success without creating or registering anything.
 */
#include "network/create.h"

HRESULT NetGameCreateObjects() { return S_OK; }
