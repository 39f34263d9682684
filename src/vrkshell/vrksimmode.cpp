/*
 * Offers a loop mode that two console commands enter and leave. StartSimCmd registers the mode on
 * first use and enters it by name; StopSimCmd has the loop manager leave its mode. The table, map
 * and receiver below connect both handlers to the console.
 */
#include "vrksimmode.h"

#include "comtools/apis/ipointer.h"
#include "quillon/appobj.h"
#include "quillon/log.h"

namespace {
const char* const kSimModeClients[] = {"Sim Client", "Network Client"};
}

// The name must equal the string StartSimCmd passes to EnterMode, and 2 is the length of
// kSimModeClients.
const sLoopModeDesc g_SimModeDesc = {"sim_mode", kSimModeClients, 2};

int g_fSimModeRegistered = 0;

const sCmd<tCmdHandler> g_SimModeCmds[] = {
    {{"start_sim", "AppGlobal", 0, "", "Turn simple sim mode on", 0, "Start Sim Mode", kCmdFunction, nullptr},
     StartSimCmd,
     nullptr},
    {{"stop_sim", "AppGlobal", 0, "", "Turn simple sim mode off", 0, "Stop Sim Mode", kCmdFunction, nullptr},
     StopSimCmd,
     nullptr},
    {{nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, 0, nullptr}, nullptr, nullptr},
};

namespace {
cGlobalCmdMap g_SimModeCmdMap(g_SimModeCmds);
cGlobalFuncCmdReceiver g_SimModeCmdReceiver(&g_SimModeCmdMap);
}  // namespace

void RegisterSimMode() {
    if (g_fSimModeRegistered)
        return;
    cAutoIPtr<ILoopManager> pLoopManager(AppGetObj<ILoopManager>(IID_ILoopManager));
    if (pLoopManager == nullptr)
        return;
    // The flag is set only after the mode is handed over, so a call without a loop manager can be
    // retried later, while repeated starts do not add the mode twice.
    pLoopManager->AddMode(&g_SimModeDesc);
    g_fSimModeRegistered = 1;
}

// Without a loop manager the commands do nothing but log.
void StartSimCmd(sCmdMsg*) {
    cAutoIPtr<ILoopManager> pLoopManager(AppGetObj<ILoopManager>(IID_ILoopManager));
    RegisterSimMode();
    if (pLoopManager != nullptr)
        pLoopManager->EnterMode(0, "sim_mode", 0);
    LogInfo("Entering Simple Sim Mode...\n");
}

void StopSimCmd(sCmdMsg*) {
    LogInfo("Exiting Simple Sim Mode...\n");
    cAutoIPtr<ILoopManager> pLoopManager(AppGetObj<ILoopManager>(IID_ILoopManager));
    if (pLoopManager != nullptr)
        pLoopManager->LeaveMode();
}
