// Recording doubles of the services the shell calls, registered with the
// application object. Every double writes its calls to one shared list, so
// that a test sees the order of calls across services.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "comtools/apis/aggmember.h"
#include "editor/editorapp.h"
#include "framework/loop.h"
#include "framework/project.h"
#include "network/netgame.h"
#include "quillon/config.h"
#include "quillon/log.h"
#include "quillon/winapp.h"

// The shared list of calls. Log output captured meanwhile is merged into it
// as "log <text>" entries at the point where it appeared.
class cCallLog {
public:
    cCallLog() : m_Log(cConsoleCapture::kLog) {}
    void Note(const std::string& call);
    // Everything recorded so far.
    const std::vector<std::string>& Calls();
    // The calls whose text starts with the prefix.
    std::vector<std::string> CallsStartingWith(const std::string& prefix);
    void Clear();
    std::string LogText() const { return m_Log.Text(); }

private:
    void FlushLog();
    cConsoleCapture m_Log;
    size_t m_LogSeen = 0;
    std::vector<std::string> m_Calls;
};

class cFakeWinApp final : public cCTCM1<IWinApp, &IID_IWinApp> {
public:
    explicit cFakeWinApp(cCallLog* log) : m_pLog(log) {}
    HRESULT StartRunning() override;
    HRESULT PumpMessages() override;
    int DoFrame(int32_t flags, int32_t data) override;
    HRESULT AttachLoopSink(IWinAppLoopSink* sink) override;
    HRESULT DetachLoopSink(IWinAppLoopSink* sink) override;
    HRESULT ReadLine(cAnsiStr* line) override;

    std::deque<int> m_FrameResults;  // one per frame; 0 once used up
    bool m_FrameThrows = false;      // the frame operation throws
    IWinAppLoopSink* m_pSink = nullptr;

private:
    cCallLog* m_pLog;
};

class cFakeLoopMode final : public cCTSAO1<ILoopMode, &IID_ILoopMode> {
public:
    explicit cFakeLoopMode(const std::string& name);
    const sLoopModeDesc* GetDescription() override { return &m_Desc; }

private:
    sLoopModeDesc m_Desc{};
};

// Knows the modes added to it; runs m_Frames frames; sends every step to
// every client added.
class cFakeLoopManager final : public cCTCM1<ILoopManager, &IID_ILoopManager> {
public:
    explicit cFakeLoopManager(cCallLog* log) : m_pLog(log) {}
    ~cFakeLoopManager() override;

    HRESULT AddClient(ILoopClient* client) override;
    HRESULT AddMode(const sLoopModeDesc* desc) override;
    ILoopMode* FindMode(const char* name) override;
    int GoOn() override;
    HRESULT SendFrameStep(int32_t step) override;
    HRESULT EndFrame() override;
    HRESULT SelectMode(ILoopMode* mode) override;
    HRESULT AltStep() override;
    HRESULT EnterMode(int32_t flags, const char* name, int32_t data) override;
    HRESULT LeaveMode() override;
    ILoopMode* GetCurrentMode() override;
    ILoopMode* GetPendingMode() override;
    HRESULT Quit() override;

    int m_Frames = 0;
    std::string m_CurrentMode;  // what the queries report; empty: NULL
    std::string m_PendingMode;

private:
    cCallLog* m_pLog;
    std::vector<std::string> m_Modes;
    std::vector<ILoopClient*> m_Clients;
};

class cFakeNetworking final : public cCTCM1<IEngineNetworking, &IID_IEngineNetworking> {
public:
    explicit cFakeNetworking(cCallLog* log) : m_pLog(log) {}
    uint32_t GetFlags() override;
    uint32_t m_Flags = 0;

private:
    cCallLog* m_pLog;
};

class cFakeEditorApp final : public cCTCM1<IEditorApp, &IID_IEditorApp> {
public:
    explicit cFakeEditorApp(cCallLog* log) : m_pLog(log) {}
    HRESULT Start() override;
    HRESULT Stop() override;
    IEditBrushCursor* GetCurrentCursor() override { return nullptr; }

private:
    cCallLog* m_pLog;
};

class cFakeMUDManager final : public cCTCM1<IMUDManager, &IID_IMUDManager> {
public:
    explicit cFakeMUDManager(cCallLog* log) : m_pLog(log) {}
    HRESULT Start() override;
    HRESULT HostOrJoin(const char* address) override;
    HRESULT Stop() override;
    HRESULT m_JoinResult = S_OK;

private:
    cCallLog* m_pLog;
};

class cFakeProjectManager final : public cCTCM1<IProjectManager, &IID_IProjectManager> {
public:
    explicit cFakeProjectManager(cCallLog* log) : m_pLog(log) {}
    HRESULT LoadProject(const cFileSpec& project) override;
    ISaveFileNamer* GetSaveFileNamer() override { return nullptr; }
    HRESULT m_LoadResult = S_OK;

private:
    cCallLog* m_pLog;
};

class cFakeUITools final : public cCTCM1<IWinUITools, &IID_IWinUITools> {
public:
    explicit cFakeUITools(cCallLog* log) : m_pLog(log) {}
    HRESULT OpenCommandPrompt() override;
    HRESULT m_Result = S_OK;

private:
    cCallLog* m_pLog;
};

// The configuration seen through g_pConfig while a test runs: the real object
// underneath, with Finish recorded.
class cRecordingConfig final : public cCTSAO1<IConfig, &IID_IConfig> {
public:
    cRecordingConfig(IConfig* inner, cCallLog* log) : m_pInner(inner), m_pLog(log) {}
    HRESULT ReadFile(const cFileSpec& file) override { return m_pInner->ReadFile(file); }
    HRESULT EndFiles() override { return m_pInner->EndFiles(); }
    HRESULT SetCommandLine(int argc, char** argv) override { return m_pInner->SetCommandLine(argc, argv); }
    BOOL IsSet(const char* key) override { return m_pInner->IsSet(key); }
    BOOL GetInt(const char* key, int* value) override { return m_pInner->GetInt(key, value); }
    BOOL GetString(const char* key, char* buffer, int size) override { return m_pInner->GetString(key, buffer, size); }
    HRESULT Finish() override;
    HRESULT Set(const char* key, const char* value) override { return m_pInner->Set(key, value); }

private:
    IConfig* m_pInner;
    cCallLog* m_pLog;
};
