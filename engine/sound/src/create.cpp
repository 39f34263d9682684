#include "sound/create.h"

HRESULT SoundCreateObjects() { return S_OK; }
