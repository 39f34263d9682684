#include "object/create.h"

#include "quillon/creationtrace.h"

HRESULT ObjectCreateObjects() {
    EngineNoteCreation("ObjectCreateObjects");
    return S_OK;
}
