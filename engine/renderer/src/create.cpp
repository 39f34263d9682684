#include "renderer/create.h"

HRESULT RendCreateObjects() { return S_OK; }
