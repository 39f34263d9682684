/*
 * Both functions pass their own name to EngineNoteCreation and return S_OK.
 */
#include "ai/create.h"

#include "quillon/creationtrace.h"

HRESULT AICreateObjects() {
    EngineNoteCreation("AICreateObjects");
    return S_OK;
}

HRESULT AIEditorCreateObjects() {
    EngineNoteCreation("AIEditorCreateObjects");
    return S_OK;
}
