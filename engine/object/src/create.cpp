/*
 * Notes the creation, then has the object system made and registered; the answer is S_OK whatever
 * that registration returns.
 */
#include "object/create.h"

#include "object/objsys.h"
#include "quillon/creationtrace.h"

HRESULT ObjectCreateObjects() {
    EngineNoteCreation("ObjectCreateObjects");
    ObjectSystemCreate();
    return S_OK;
}
