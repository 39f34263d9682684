/*
 * Reads one line from the application service and hands it to CmdExecute, in a tools object
 * registered with the application.
 */
#include "comtools/apis/aggmember.h"
#include "comtools/apis/ipointer.h"
#include "editor/editorapp.h"
#include "quillon/appmember.h"
#include "quillon/cmdman.h"
#include "quillon/creationtrace.h"
#include "quillon/log.h"
#include "quillon/winapp.h"

namespace {

class cWinUITools final : public cCTCM1<IWinUITools, &IID_IWinUITools> {
public:
    HRESULT OpenCommandPrompt() override {
        // AppGetObj returns a reference the caller must release; the smart pointer holds it across
        // the return paths below.
        cAutoIPtr<IWinApp> pWinApp(AppGetObj<IWinApp>(IID_IWinApp));
        if (pWinApp == nullptr)
            return E_FAIL;
        cAnsiStr line;
        // A refused line counts as handled: nothing is executed, yet the caller gets S_OK.
        if (FAILED(pWinApp->ReadLine(&line))) {
            mprintf("Console line refused: it holds a NUL character.\n");
            return S_OK;
        }
        CmdExecute(line);
        return S_OK;
    }
};

}  // namespace

HRESULT WinUIToolsCreate() {
    EngineNoteCreation("WinUIToolsCreate");
    return AppRegisterMember(new cWinUITools, "WinUITools", 0x8000);
}
