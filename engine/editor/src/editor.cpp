#include "editor/editor.h"

#include "editor/editconfig.h"
#include "editor/undo.h"

HRESULT EditorCreateObjects() {
    EditConfigCreate();
    UndoManagerCreate();
    return S_OK;
}
