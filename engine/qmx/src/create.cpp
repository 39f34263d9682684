#include "qmx/create.h"

#include "quillon/creationtrace.h"

HRESULT QmxCreateObjects() {
    EngineNoteCreation("QmxCreateObjects");
    return S_OK;
}
