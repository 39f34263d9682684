/*
 * Brings the program up, runs its frame loop and shuts its modes down. ShellCreateObjects reads
 * the configuration, derives the three mode flags from it and then creates the services, so the
 * later steps can rely on g_pConfig and on the flags. ShellMain attaches a message sink, starts
 * the chosen modes, prepares a fallback loop mode and steps the loop manager until GoOn returns
 * less than 1. Services are looked up by interface id and held in cAutoIPtr for one scope;
 * ShellMain returns 1 without the application service or the loop manager, while missing
 * networking just means no network steps.
 */
#include "vrkshell.h"

#include "Cobrist/cobrist.h"
#include "ai/create.h"
#include "appcore/appcore.h"
#include "comtools/apis/ipointer.h"
#include "drovel/create.h"
#include "editor/editor.h"
#include "editor/editorapp.h"
#include "editor/splash.h"
#include "framework/create.h"
#include "framework/project.h"
#include "network/create.h"
#include "network/netgame.h"
#include "object/create.h"
#include "ostrel/create.h"
#include "physics/create.h"
#include "plimkit/create.h"
#include "qmx/create.h"
#include "quillon/appobj.h"
#include "quillon/cmdman.h"
#include "quillon/config.h"
#include "quillon/critmsg.h"
#include "quillon/log.h"
#include "quillon/misc.h"
#include "quillon/services.h"
#include "renderer/create.h"
#include "script/create.h"
#include "sound/create.h"
#include "windows/windows.h"

int g_fZentorMode = 0;
int g_fMUDMode = 0;
int g_fEditorMode = 0;

const sLoopClientDesc g_BlockingPumpDesc = {"Blocking Pump", {0x4000, 8, 0, 0, 0}};

cBlockingPump g_BlockingPump;

// Start-up

// The configured log level applies as soon as every source is read, before
// anything is logged; a source that was refused (no regular file) is only
// then reported.
void LoadShellConfig(int argc, char** argv) {
    // ConfigCreate comes first because the later calls work through g_pConfig. An index means the
    // same source in both arrays, so refused[1] stands for Brasken.cfg.
    const char* const files[] = {"state.cfg", "Brasken.cfg", "user.cfg"};
    bool refused[3];
    refused[0] = FAILED(ConfigCreate(cFileSpec(files[0])));
    refused[1] = FAILED(g_pConfig->ReadFile(cFileSpec(files[1])));
    refused[2] = FAILED(g_pConfig->ReadFile(cFileSpec(files[2])));
    g_pConfig->EndFiles();
    g_pConfig->SetCommandLine(argc, argv);
    ApplyConfiguredLogLevel();
    for (int i = 0; i < 3; ++i)
        if (refused[i])
            LogInfo("Skipped the configuration source %s: it is not a regular file.\n", files[i]);
}

// Yes gives 1 and any other answer 0. Unless query_windows is set, no box appears and the answer
// is 0.
int AskWindowSelect(const char* question) {
    if (!g_pConfig->IsSet("query_windows"))
        return 0;
    return MessageBoxA(nullptr, question, "Window Select", MB_YESNO) == IDYES ? 1 : 0;
}

// `||` binds tighter than `?:`, so each whole chain is one condition. The question stands first in
// its chain and is therefore asked even when the option is set. The editor line must stay last, as
// it reads the two flags above it: with neither Zentor nor MUD the editor is the default, while
// mud alone leaves it at 0 unless the editor is also asked for.
void SelectModes() {
    g_fZentorMode = AskWindowSelect("Zentor?") || g_pConfig->IsSet("zentor") ? 1 : 0;
    g_fMUDMode = AskWindowSelect("MUD?") || g_pConfig->IsSet("mud") ? 1 : 0;
    g_fEditorMode = AskWindowSelect("Editor?") || (!g_fZentorMode && !g_fMUDMode) || g_pConfig->IsSet("editor") ? 1 : 0;
}

void ShowEditorSplash() { EditorCreateSplash(GetModuleHandleA(nullptr), kSplashBitmapResource); }

// ShellMain calls this even under nosplash or outside editor mode; EditorDestroySplash then has
// nothing to hide and answers S_FALSE.
void HideEditorSplash() { EditorDestroySplash(); }

void CreateCoreServices(int argc, char** argv) {
    ApplicationCreate(argc, argv, "vrk", nullptr);
    GrCreate();
    WinGrCreate();
    CmdManagerCreate();
    NetCreateObjects();
    SharedCacheCreate();
    {
        // The inner scope drops this reference right after _Res2Create instead of holding it
        // through the remaining calls.
        cAutoIPtr<IUnknown> pAppObj(_AppGetObj(IID_IUnknown));
        _Res2Create(IID_IResMan, nullptr, pAppObj);
    }
    SDescCreateAll();
    SoundCreate();
}

void CreateComponents(int, char**) {
    FrameworkCreateObjects();
    LoopManagerCreate();
    AICreateObjects();
    QmxCreateObjects();
    PlimkitCreateObjects();
    NetGameCreateObjects();
    ObjectCreateObjects();
    PhysCreateObjects();
    RendCreateObjects();
    ScriptCreateObjects();
    OstrelCreateObjects();
    SoundCreateObjects();

    // A second randomizer replaces the first, which is released so that it
    // does not leak.
    if (!g_pRand == 0) {
        // `!g_pRand == 0` groups as `(!g_pRand) == 0`, so this branch runs when a randomizer
        // already exists and Release is never called on null.
        CriticalMsg("AppRandomizerCreate called twice\n");
        g_pRand->Release();
    }
    g_pRand = CreateRandomizer(1);

    WinUIToolsCreate();

    // Depends on SelectModes having run; before that the flag still holds its initial 0 and the
    // editor's objects would be left out.
    if (g_fEditorMode) {
        AIEditorCreateObjects();
        EditorCreateObjects();
        CobristCreateObjects();
    }
}

int ShellCreateObjects(int argc, char** argv) {
    LoadShellConfig(argc, argv);
    SelectModes();
    if (g_fEditorMode && !g_pConfig->IsSet("nosplash"))
        ShowEditorSplash();
    CreateCoreServices(argc, argv);
    CreateComponents(argc, argv);
    DrovelCreateObjects();
    return 0;
}

// Main loop

cBlockingPump::cBlockingPump() : cLoopClient(&g_BlockingPumpDesc) {}

// Both arguments are ignored, so whatever message arrives leads to a pump. The service is looked
// up anew on each call, and without it the step does nothing.
void cBlockingPump::ReceiveMessage(int32_t, int32_t) {
    cAutoIPtr<IWinApp> pWinApp(AppGetObj<IWinApp>(IID_IWinApp));
    if (pWinApp != nullptr)
        pWinApp->PumpMessages();
}

// Must run before SetupEmptyLoopMode, which looks for a current or pending mode: the selection
// made here for Zentor keeps the empty mode from being selected over it.
void StartModes() {
    if (g_fZentorMode) {
        // A configured 3 is passed on as 3, while 0 or -2 is raised to 1.
        int views = 1;
        if (g_pConfig->GetInt("zentor", &views) && views < 1)
            views = 1;
        ZentorCreateLoopMode(views);
        cAutoIPtr<ILoopManager> pLoopManager(AppGetObj<ILoopManager>(IID_ILoopManager));
        if (pLoopManager != nullptr) {
            cAutoIPtr<ILoopMode> pMode(pLoopManager->FindMode("zentor_mode"));
            pLoopManager->SelectMode(pMode);
        }
    }
    if (g_fEditorMode) {
        cAutoIPtr<IEditorApp> pEditorApp(AppGetObj<IEditorApp>(IID_IEditorApp));
        if (pEditorApp != nullptr)
            pEditorApp->Start();
    }
    if (g_fMUDMode) {
        cAutoIPtr<IMUDManager> pMUDManager(AppGetObj<IMUDManager>(IID_IMUDManager));
        if (pMUDManager != nullptr)
            pMUDManager->Start();
    }
}

// Ignores the mode flags and stops whatever manager exists. The editor answers S_FALSE if it was
// never started, so no check is needed here.
void StopModes() {
    cAutoIPtr<IEditorApp> pEditorApp(AppGetObj<IEditorApp>(IID_IEditorApp));
    if (pEditorApp != nullptr)
        pEditorApp->Stop();
    cAutoIPtr<IMUDManager> pMUDManager(AppGetObj<IMUDManager>(IID_IMUDManager));
    if (pMUDManager != nullptr)
        pMUDManager->Stop();
}

void SetupEmptyLoopMode(ILoopManager* pLoopManager) {
    pLoopManager->AddClient(&g_BlockingPump);

    const char* const clientNames[] = {g_BlockingPumpDesc.name};
    // The mode refers to its client by name, taken from the pump's own descriptor so the two
    // cannot drift apart; the 1 is the length of clientNames.
    sLoopModeDesc emptyMode = {"Empty Loop Mode", clientNames, 1};
    pLoopManager->AddMode(&emptyMode);

    cAutoIPtr<ILoopMode> pCurrent(pLoopManager->GetCurrentMode());
    cAutoIPtr<ILoopMode> pPending(pLoopManager->GetPendingMode());
    // A pending mode counts as well as a current one, because a mode selected during start-up may
    // not have become current yet.
    if (!pCurrent && !pPending) {
        cAutoIPtr<ILoopMode> pEmpty(pLoopManager->FindMode("Empty Loop Mode"));
        pLoopManager->SelectMode(pEmpty);
    }
}

// The mud option serves twice: being set turns the MUD mode on, and its text names the project to
// load. With no text there is nothing to load, and hosting or joining is skipped too.
void AutoloadAndJoin() {
    char project[256];
    if (!g_pConfig->GetString("mud", project, sizeof(project)) || project[0] == '\0')
        return;

    cAutoIPtr<IProjectManager> pProjectManager(AppGetObj<IProjectManager>(IID_IProjectManager));
    if (pProjectManager == nullptr) {
        CriticalMsg("pProjectManager != NULL");
        return;
    }
    // Any result but 0 counts as failure here, unlike HostOrJoin below, where every value from 0
    // up is success.
    if (pProjectManager->LoadProject(cFileSpec(project)) != 0) {
        LogInfo("Failed to autoload %s!\n", project);
        return;
    }
    LogInfo("Autoloaded %s.\n", project);

    cAutoIPtr<IMUDManager> pMUDManager(AppGetObj<IMUDManager>(IID_IMUDManager));
    if (pMUDManager == nullptr)
        return;
    char address[256];
    if (g_pConfig->GetString("join", address, sizeof(address)) && address[0] != '\0') {
        if (pMUDManager->HostOrJoin(address) >= 0)
            LogInfo("Joined MUD at %s.\n", address);
        else
            LogInfo("Failed to join MUD at %s!\n", address);
    } else {
        // A null address asks for hosting; this branch is taken when join is absent or empty.
        pMUDManager->HostOrJoin(nullptr);
        LogInfo("Started the MUD as host.\n");
    }
}

namespace {

// Keeps a sink attached to the application service for one scope. The sink
// lives on the stack, so it is detached however the scope is left (the
// application main's trap may catch an exception from the loop).
class cLoopSinkAttachment {
public:
    // Both pointers are kept without taking a reference, so the service and the sink must outlive
    // this object.
    cLoopSinkAttachment(IWinApp* pWinApp, IWinAppLoopSink* pSink) : m_pWinApp(pWinApp), m_pSink(pSink) {
        m_pWinApp->AttachLoopSink(m_pSink);
    }
    ~cLoopSinkAttachment() { m_pWinApp->DetachLoopSink(m_pSink); }
    // A copy would detach the same sink a second time.
    cLoopSinkAttachment(const cLoopSinkAttachment&) = delete;
    cLoopSinkAttachment& operator=(const cLoopSinkAttachment&) = delete;

private:
    IWinApp* m_pWinApp;
    IWinAppLoopSink* m_pSink;
};

}  // namespace

int ShellMain(int, char**) {
    cAutoIPtr<IWinApp> pWinApp(AppGetObj<IWinApp>(IID_IWinApp));
    cAutoIPtr<ILoopManager> pLoopManager(AppGetObj<ILoopManager>(IID_ILoopManager));
    cAutoIPtr<IEngineNetworking> pNetworking(AppGetObj<IEngineNetworking>(IID_IEngineNetworking));
    // Without the application service or the loop manager there is no loop
    // to run: the start failed.
    if (pWinApp == nullptr || pLoopManager == nullptr) {
        CriticalMsg("ShellMain: no application service or loop manager");
        return 1;
    }

    // Locals are destroyed in reverse order, so the attachment goes first and detaches while both
    // the sink and pWinApp still exist. Swapping these two lines would break that.
    cShellAppSink sink;
    const cLoopSinkAttachment attachment(pWinApp, &sink);

    StartModes();
    HideEditorSplash();
    SetupEmptyLoopMode(pLoopManager);

    bool firstFrame = true;
    pWinApp->StartRunning();
    while (pLoopManager->GoOn() >= 1) {
        // Loading and the actual sound creation wait for the first pass that GoOn allows, and run
        // before that pass's DoFrame. A loop that ends at once does neither.
        if (firstFrame) {
            firstFrame = false;
            AutoloadAndJoin();
            SoundActualCreate();
        }
        // A result of 2 or more replaces the frame steps with one AltStep. Otherwise step 64 is
        // always sent, after 16 if flag bit 0 is set and 32 if bit 1 is: flags of 3 give 16, 32,
        // 64, and without networking the flags are 0 and only 64 goes out.
        if (pWinApp->DoFrame(1, 0) >= 2) {
            pLoopManager->AltStep();
        } else {
            const uint32_t flags = pNetworking != nullptr ? pNetworking->GetFlags() : 0;
            if (flags & 0x1)
                pLoopManager->SendFrameStep(16);
            if (flags & 0x2)
                pLoopManager->SendFrameStep(32);
            pLoopManager->SendFrameStep(64);
        }
        pLoopManager->EndFrame();
    }

    StopModes();
    g_pConfig->Finish();
    return 0;  // the sink is detached, then released with the services
}

// Application sink

BOOL cShellAppSink::HandleMessage(const MSG* msg) {
    if (msg->message != WM_CHAR || msg->wParam != ':')
        return 0;

    // With the focus in an edit control the colon is ordinary text. The comparison ignores case,
    // so a class named "Edit" matches as well.
    if (HWND hFocusWnd = GetFocus()) {
        char wndClassName[200] = "";
        if (!GetClassNameA(hFocusWnd, wndClassName, sizeof(wndClassName))) {
            CriticalMsg("GetClassName(hFocusWnd, wndClassName, sizeof(wndClassName))");
            // An empty name cannot equal "edit", so a failed lookup still lets the prompt open.
            wndClassName[0] = '\0';
        }
        if (_stricmp(wndClassName, "edit") == 0)
            return 0;
    }

    cAutoIPtr<IWinUITools> pTools(AppGetObj<IWinUITools>(IID_IWinUITools));
    if (pTools == nullptr)
        return 0;
    // Any result except E_FAIL reports the colon as handled, even if the line typed at the prompt
    // was empty or unknown.
    return pTools->OpenCommandPrompt() != E_FAIL ? 1 : 0;
}
