/*
 * Notes itself in the creation trace, then registers the cell service with the application object.
 */
#include "qmx/create.h"

#include "qmx/conwr.h"
#include "quillon/creationtrace.h"

HRESULT QmxCreateObjects() {
    EngineNoteCreation("QmxCreateObjects");
    ConWRCreate();
    return S_OK;
}
