#include "renderer/create.h"

#include "renderer/rendworld.h"

HRESULT RendCreateObjects() {
    RendWorldManagerCreate();
    return S_OK;
}
