/*
 * Notes the calls made on the service doubles as lines of text, arguments included, and answers
 * them from values a test sets beforehand. The doubles hold a plain pointer to the cCallLog, so
 * the log must outlive them. Captured log output is pulled in lazily, when a call is noted or the
 * list is read or cleared. Between calls the doubles keep just the queued frame results, the frame
 * count, the added modes and clients, and the attached sink.
 */
#include "shell_doubles.h"

#include <cstring>
#include <stdexcept>

namespace {
// The length is bounded by the array, so a name that fills its 32 bytes without a terminator is
// still read correctly.
std::string NameOf(const char (&name)[32]) { return std::string(name, strnlen(name, sizeof(name))); }
}  // namespace

// m_LogSeen is the length of captured text already merged. With "a\n" seen and the capture now
// "a\nb\n", the new entry is "log b\n". Several writes between two flushes become a single entry.
void cCallLog::FlushLog() {
    const std::string& text = m_Log.Text();
    if (text.size() > m_LogSeen) {
        m_Calls.push_back("log " + text.substr(m_LogSeen));
        m_LogSeen = text.size();
    }
}

void cCallLog::Note(const std::string& call) {
    // Flushing first puts output written before this call ahead of it in the list; the other order
    // would swap them.
    FlushLog();
    m_Calls.push_back(call);
}

const std::vector<std::string>& cCallLog::Calls() {
    // Picks up output written after the last noted call. The returned reference is to the live
    // list, so later calls show up in it.
    FlushLog();
    return m_Calls;
}

std::vector<std::string> cCallLog::CallsStartingWith(const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& call : Calls())
        if (call.rfind(prefix, 0) == 0)
            found.push_back(call);
    return found;
}

void cCallLog::Clear() {
    // Marks the output so far as seen, so that it is dropped with the calls instead of turning up
    // as the first entry afterwards. LogText still returns it.
    FlushLog();
    m_Calls.clear();
}

HRESULT cFakeWinApp::StartRunning() {
    m_pLog->Note("WinApp.StartRunning");
    return S_OK;
}

HRESULT cFakeWinApp::PumpMessages() {
    m_pLog->Note("WinApp.PumpMessages");
    return S_OK;
}

int cFakeWinApp::DoFrame(int32_t flags, int32_t data) {
    // Noted before the throw, so a failing frame is on record too. A throw leaves the queued
    // results untouched.
    m_pLog->Note("WinApp.DoFrame " + std::to_string(flags) + " " + std::to_string(data));
    if (m_FrameThrows)
        throw std::runtime_error("frame failure");
    if (m_FrameResults.empty())
        return 0;
    const int result = m_FrameResults.front();
    m_FrameResults.pop_front();
    return result;
}

HRESULT cFakeWinApp::AttachLoopSink(IWinAppLoopSink* sink) {
    m_pLog->Note("WinApp.AttachLoopSink");
    // The double holds its own reference while the sink is attached; DetachLoopSink gives it back.
    sink->AddRef();
    m_pSink = sink;
    return S_OK;
}

HRESULT cFakeWinApp::DetachLoopSink(IWinAppLoopSink* sink) {
    // Detaching a different sink is marked in the list and leaves the attached one in place, yet
    // still returns S_OK.
    m_pLog->Note(sink == m_pSink ? "WinApp.DetachLoopSink" : "WinApp.DetachLoopSink (another sink)");
    if (sink == m_pSink) {
        m_pSink->Release();
        m_pSink = nullptr;
    }
    return S_OK;
}

HRESULT cFakeWinApp::ReadLine(cAnsiStr* line) {
    m_pLog->Note("WinApp.ReadLine");
    line->Empty();
    // S_FALSE is a success code, so a caller has to compare against it to see that no line came.
    return S_FALSE;
}

// std::string::copy writes no terminator. The zeroed m_Desc supplies it, as at most 31 of the 32
// bytes are filled.
cFakeLoopMode::cFakeLoopMode(const std::string& name) { name.copy(m_Desc.name, sizeof(m_Desc.name) - 1); }

cFakeLoopManager::~cFakeLoopManager() {
    // Gives back the references taken in AddClient.
    for (ILoopClient* client : m_Clients)
        client->Release();
}

HRESULT cFakeLoopManager::AddClient(ILoopClient* client) {
    m_pLog->Note("Loop.AddClient " + NameOf(client->GetDescription()->name));
    client->AddRef();
    m_Clients.push_back(client);
    return S_OK;
}

HRESULT cFakeLoopManager::AddMode(const sLoopModeDesc* desc) {
    std::string call = "Loop.AddMode " + NameOf(desc->name) + " [";
    // Builds entries such as "Loop.AddMode sim_mode [Sim Client, Network Client]"; with no clients
    // the brackets stay empty.
    for (int32_t i = 0; i < desc->clientCount; ++i)
        call += (i ? ", " : "") + std::string(desc->clientNames[i]);
    m_pLog->Note(call + "]");
    m_Modes.push_back(NameOf(desc->name));
    return S_OK;
}

// A hit creates a new object, so two lookups of one name return different pointers. Names must
// match in full.
ILoopMode* cFakeLoopManager::FindMode(const char* name) {
    m_pLog->Note(std::string("Loop.FindMode ") + name);
    for (const std::string& mode : m_Modes)
        if (mode == name)
            return new cFakeLoopMode(mode);
    return nullptr;
}

// With m_Frames at 2, successive calls return 1, 1, 0. Quit sets the count to 0, so the next call
// ends the loop.
int cFakeLoopManager::GoOn() {
    m_pLog->Note("Loop.GoOn");
    if (m_Frames <= 0)
        return 0;
    --m_Frames;
    return 1;
}

HRESULT cFakeLoopManager::SendFrameStep(int32_t step) {
    m_pLog->Note("Loop.SendFrameStep " + std::to_string(step));
    // Clients get the step as the message, in the order they were added. A client must not add
    // another one while handling it, since that could invalidate the iteration.
    for (ILoopClient* client : m_Clients)
        client->ReceiveMessage(step, 0);
    return S_OK;
}

HRESULT cFakeLoopManager::EndFrame() {
    m_pLog->Note("Loop.EndFrame");
    return S_OK;
}

// Only recorded: selecting, entering or leaving a mode does not change what GetCurrentMode and
// GetPendingMode report, which is up to the test.
HRESULT cFakeLoopManager::SelectMode(ILoopMode* mode) {
    m_pLog->Note("Loop.SelectMode " + (mode ? NameOf(mode->GetDescription()->name) : std::string("NULL")));
    return S_OK;
}

HRESULT cFakeLoopManager::AltStep() {
    m_pLog->Note("Loop.AltStep");
    return S_OK;
}

HRESULT cFakeLoopManager::EnterMode(int32_t flags, const char* name, int32_t data) {
    m_pLog->Note("Loop.EnterMode " + std::to_string(flags) + " " + name + " " + std::to_string(data));
    return S_OK;
}

HRESULT cFakeLoopManager::LeaveMode() {
    m_pLog->Note("Loop.LeaveMode");
    return S_OK;
}

ILoopMode* cFakeLoopManager::GetCurrentMode() {
    m_pLog->Note("Loop.GetCurrentMode");
    return m_CurrentMode.empty() ? nullptr : new cFakeLoopMode(m_CurrentMode);
}

ILoopMode* cFakeLoopManager::GetPendingMode() {
    m_pLog->Note("Loop.GetPendingMode");
    return m_PendingMode.empty() ? nullptr : new cFakeLoopMode(m_PendingMode);
}

HRESULT cFakeLoopManager::Quit() {
    m_pLog->Note("Loop.Quit");
    m_Frames = 0;
    return S_OK;
}

uint32_t cFakeNetworking::GetFlags() {
    m_pLog->Note("Net.GetFlags");
    return m_Flags;
}

HRESULT cFakeEditorApp::Start() {
    m_pLog->Note("EditorApp.Start");
    return S_OK;
}

HRESULT cFakeEditorApp::Stop() {
    m_pLog->Note("EditorApp.Stop");
    return S_OK;
}

HRESULT cFakeMUDManager::Start() {
    m_pLog->Note("MUD.Start");
    return S_OK;
}

HRESULT cFakeMUDManager::HostOrJoin(const char* address) {
    m_pLog->Note(std::string("MUD.HostOrJoin ") + (address ? address : "NULL"));
    return m_JoinResult;
}

HRESULT cFakeMUDManager::Stop() {
    m_pLog->Note("MUD.Stop");
    return S_OK;
}

HRESULT cFakeProjectManager::LoadProject(const cFileSpec& project) {
    m_pLog->Note(std::string("Project.LoadProject ") + project.GetName());
    return m_LoadResult;
}

HRESULT cFakeUITools::OpenCommandPrompt() {
    m_pLog->Note("UITools.OpenCommandPrompt");
    return m_Result;
}

HRESULT cRecordingConfig::Finish() {
    // Noted before forwarding, so log output from the real Finish follows this entry.
    m_pLog->Note("Config.Finish");
    return m_pInner->Finish();
}
