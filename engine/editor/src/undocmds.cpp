// The console commands "undo" and "redo": the editor's own entries to undo and
// redo the last action through the undo manager.
#include "comtools/apis/cmdmap.h"
#include "editor/undo.h"
#include "quillon/appobj.h"
#include "quillon/cmdman.h"
#include "quillon/iids.h"
#include "quillon/log.h"

namespace {

enum { kUndoCmd = 0, kRedoCmd = 1 };

// Serves both commands; the record's data value tells which one.
void UndoRedoCommand(sCmdMsg* msg) {
    const bool redo = msg->data == kRedoCmd;
    IUndoManager* manager = AppGetObj<IUndoManager>(IID_IUndoManager);
    if (!manager) {
        mprintf("No undo manager\n");
        msg->result = E_FAIL;
        return;
    }
    const HRESULT hr = redo ? manager->Redo() : manager->Undo();
    manager->Release();
    if (hr == S_FALSE)
        mprintf(redo ? "Nothing to redo\n" : "Nothing to undo\n");
    else if (FAILED(hr))
        mprintf(redo ? "Cannot redo now\n" : "Cannot undo now\n");
    msg->result = hr;
}

const sCmd<tCmdHandler> g_UndoCmds[] = {
    {{"undo", "AppGlobal", kUndoCmd, "", "Undo the last action", 0, "Undo", kCmdFunction, nullptr},
     UndoRedoCommand,
     nullptr},
    {{"redo", "AppGlobal", kRedoCmd, "", "Redo the last undone action", 0, "Redo", kCmdFunction, nullptr},
     UndoRedoCommand,
     nullptr},
    {{nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, 0, nullptr}, nullptr, nullptr},
};

cGlobalCmdMap g_UndoCmdMap(g_UndoCmds);
cGlobalFuncCmdReceiver g_UndoCmdReceiver(&g_UndoCmdMap);

}  // namespace
