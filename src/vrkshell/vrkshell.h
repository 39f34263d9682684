// The shell of the program vrk: start-up (configuration, modes, splash,
// creation of the engine), the main loop with its blocking pump, and the
// application sink that opens the command prompt.
#pragma once

#include "appcore/appcore.h"  // the hooks ShellCreateObjects and ShellMain
#include "comtools/apis/objmodel.h"
#include "framework/loop.h"
#include "quillon/iids.h"
#include "quillon/winapp.h"

// The modes the program runs in; set once by SelectModes, not exclusive.
extern int g_fZentorMode;
extern int g_fMUDMode;
extern int g_fEditorMode;

// The number of the program's splash bitmap resource.
enum { kSplashBitmapResource = 129 };

// Start-up, in the order ShellCreateObjects calls them.
void LoadShellConfig(int argc, char** argv);
void SelectModes();
int AskWindowSelect(const char* question);
void ShowEditorSplash();
void HideEditorSplash();
void CreateCoreServices(int argc, char** argv);
void CreateComponents(int argc, char** argv);

// The main loop's steps.
void StartModes();
void StopModes();
void SetupEmptyLoopMode(ILoopManager* pLoopManager);
void AutoloadAndJoin();

// A loop client that hands out its descriptor and does nothing else.
class cBaseLoopClient : public cCTSAO1<ILoopClient, &IID_ILoopClient> {
public:
    explicit cBaseLoopClient(const sLoopClientDesc* pDesc) : m_pDesc(pDesc) {}

    const sLoopClientDesc* GetDescription() override { return m_pDesc; }
    void SetContext(int32_t) override {}
    int WantsMessage(int32_t) override { return 1; }
    void OnNotify(int32_t, int32_t) override {}
    void ReceiveMessage(int32_t, int32_t) override {}

private:
    const sLoopClientDesc* m_pDesc;
};

class cLoopClient : public cBaseLoopClient {
public:
    explicit cLoopClient(const sLoopClientDesc* pDesc) : cBaseLoopClient(pDesc) {}
};

// The client of the "Empty Loop Mode": every step pumps the application's
// messages, waiting for input.
class cBlockingPump : public cLoopClient {
public:
    cBlockingPump();

    void ReceiveMessage(int32_t, int32_t) override;
};

extern const sLoopClientDesc g_BlockingPumpDesc;
extern cBlockingPump g_BlockingPump;

// The application sink with neutral answers to everything.
class cDefaultWinAppLoopSink : public cCTSAO1<IWinAppLoopSink, &IID_IWinAppLoopSink> {
public:
    int OnIdle() override { return 1; }
    void OnQuit() override {}
    BOOL HandleMessage(const MSG*) override { return 0; }
    int OnActivateApp(int32_t) override { return 0; }
    int OnSysCommand(int32_t) override { return 0; }
};

// A colon typed outside an edit control opens the command prompt.
class cShellAppSink : public cDefaultWinAppLoopSink {
public:
    BOOL HandleMessage(const MSG* msg) override;
};
