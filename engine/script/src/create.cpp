/*
 * Passes its own name to EngineNoteCreation and returns S_OK.
 */
#include "script/create.h"

#include "quillon/creationtrace.h"

HRESULT ScriptCreateObjects() {
    EngineNoteCreation("ScriptCreateObjects");
    return S_OK;
}
