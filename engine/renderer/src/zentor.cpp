// The Zentor loop mode: the engine's simulation and network clients run every
// frame, without waiting for input.
#include "comtools/apis/ipointer.h"
#include "framework/loop.h"
#include "quillon/appobj.h"
#include "quillon/creationtrace.h"
#include "quillon/log.h"
#include "renderer/create.h"

HRESULT ZentorCreateLoopMode(int views) {
    EngineNoteCreation("ZentorCreateLoopMode");
    cAutoIPtr<ILoopManager> pLoopManager(AppGetObj<ILoopManager>(IID_ILoopManager));
    if (pLoopManager == nullptr)
        return E_FAIL;
    static const char* const kClients[] = {"Sim Client", "Network Client"};
    const sLoopModeDesc desc = {"zentor_mode", kClients, 2};
    LogWriteFullFmtFileLine(kLogSeverityVerbose, &cLogChannel::gm_Channels[0], __FILE__, __LINE__,
                            "Zentor loop mode with %d view(s)\n", views < 1 ? 1 : views);
    return pLoopManager->AddMode(&desc);
}
