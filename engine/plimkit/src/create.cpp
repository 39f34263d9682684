/*
 * Leaves a creation note and returns success, with nothing registered here.
 */
#include "plimkit/create.h"

#include "quillon/creationtrace.h"

HRESULT PlimkitCreateObjects() {
    EngineNoteCreation("PlimkitCreateObjects");
    return S_OK;
}
