/*
 * The one function passes its name to EngineNoteCreation and returns S_OK.
 */
#include "drovel/create.h"

#include "quillon/creationtrace.h"

HRESULT DrovelCreateObjects() {
    EngineNoteCreation("DrovelCreateObjects");
    return S_OK;
}
