/*
 * Notes the creation call and reports success; no object is made here.
 */
#include "ostrel/create.h"

#include "quillon/creationtrace.h"

HRESULT OstrelCreateObjects() {
    EngineNoteCreation("OstrelCreateObjects");
    return S_OK;
}
