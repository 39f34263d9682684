/*
 * Notes the call, then makes the renderer world manager through RendWorldManagerCreate.
 */
#include "renderer/create.h"

#include "quillon/creationtrace.h"
#include "renderer/rendworld.h"

HRESULT RendCreateObjects() {
    EngineNoteCreation("RendCreateObjects");
    RendWorldManagerCreate();
    return S_OK;
}
