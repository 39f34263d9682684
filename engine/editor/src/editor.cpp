/*
 * Runs the three editor creation functions in turn and returns S_OK whatever they answer.
 */
#include "editor/editor.h"

#include "editor/editconfig.h"
#include "editor/editorapp.h"
#include "editor/undo.h"
#include "quillon/creationtrace.h"

HRESULT EditorCreateObjects() {
    EngineNoteCreation("EditorCreateObjects");
    EditorAppCreate();
    EditConfigCreate();
    UndoManagerCreate();
    return S_OK;
}
