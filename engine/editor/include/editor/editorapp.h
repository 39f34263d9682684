// The editor application and the editor's user-interface tools.
#pragma once

#include "quillon/iids.h"
#include "quillon/types.h"

struct IEditBrushCursor;

struct IEditorApp : IUnknown {
    virtual HRESULT Start() = 0;
    virtual HRESULT Stop() = 0;
    // The brush cursor of the active geometry view, AddRef'd, or NULL.
    virtual IEditBrushCursor* GetCurrentCursor() = 0;
};

struct IWinUITools : IUnknown {
    // Opens the command prompt: takes the rest of the application's current
    // input line (IWinApp::ReadLine) and runs it as a console command; a line
    // holding a NUL character is refused with a console message instead.
    // S_OK, or E_FAIL when there is no application service to read from.
    virtual HRESULT OpenCommandPrompt() = 0;
};

// The user-interface tools, in every mode.
HRESULT WinUIToolsCreate();
// The editor application (part of EditorCreateObjects).
HRESULT EditorAppCreate();
