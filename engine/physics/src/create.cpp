/*
 * Records that the creation function ran and answers S_OK without making an object.
 */
#include "physics/create.h"

#include "quillon/creationtrace.h"

HRESULT PhysCreateObjects() {
    EngineNoteCreation("PhysCreateObjects");
    return S_OK;
}
