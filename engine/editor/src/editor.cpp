#include "editor/editor.h"

#include "editor/editconfig.h"

HRESULT EditorCreateObjects() {
    EditConfigCreate();
    return S_OK;
}
