/*
 * Passes its own name to EngineNoteCreation and returns S_OK.
 */
#include "sound/create.h"

#include "quillon/creationtrace.h"

HRESULT SoundCreateObjects() {
    EngineNoteCreation("SoundCreateObjects");
    return S_OK;
}
