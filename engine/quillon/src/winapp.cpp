// The application service, headless: the characters read from the input file
// descriptor are the program's messages. Everything read is kept in one queue,
// from which both the message delivery and ReadLine take, so no character is
// lost or seen twice.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <utility>
#include <vector>

#include "comtools/apis/aggmember.h"
#include "quillon/appmember.h"
#include "quillon/cmdman.h"
#include "quillon/config.h"
#include "quillon/creationtrace.h"
#include "quillon/log.h"
#include "quillon/services.h"
#include "quillon/winapp.h"

namespace {

int g_InputFd = STDIN_FILENO;

// How long one frame waits for input: a frame rate of about 60 per second.
constexpr int kFrameMilliseconds = 16;
constexpr int kWaitForever = -1;

class cWinApp final : public cCTCM1<IWinApp, &IID_IWinApp> {
public:
    explicit cWinApp(int inputFd) : m_InputFd(inputFd) {}

    ~cWinApp() override {
        for (IWinAppLoopSink* sink : m_Sinks)
            sink->Release();
    }

    HRESULT StartRunning() override { return S_OK; }

    // A frame whose DoFrame delivered input has had its line: the pump then
    // neither waits nor delivers, so that a command such as "quit" takes
    // effect before the next line.
    HRESULT PumpMessages() override {
        if (std::exchange(m_FrameHadInput, false))
            return S_OK;
        if (m_Pending.empty())
            Fill(kWaitForever);
        Deliver();
        return S_OK;
    }

    int DoFrame(int32_t, int32_t) override {
        Fill(m_Pending.empty() ? kFrameMilliseconds : 0);
        m_FrameHadInput = Deliver();
        return 0;
    }

    HRESULT AttachLoopSink(IWinAppLoopSink* sink) override {
        if (!sink)
            return E_FAIL;
        for (IWinAppLoopSink* attached : m_Sinks)
            if (attached == sink)
                return S_FALSE;
        sink->AddRef();
        m_Sinks.push_back(sink);
        return S_OK;
    }

    HRESULT DetachLoopSink(IWinAppLoopSink* sink) override {
        for (auto it = m_Sinks.begin(); it != m_Sinks.end(); ++it) {
            if (*it == sink) {
                m_Sinks.erase(it);
                sink->Release();
                return S_OK;
            }
        }
        return S_FALSE;
    }

    HRESULT ReadLine(cAnsiStr* line) override {
        std::string text;
        bool ended = false;
        while (!ended) {
            if (m_Pending.empty()) {
                if (m_EndOfInput)
                    break;
                Fill(kWaitForever);
                continue;
            }
            const char c = Take();
            if (c == '\n')
                ended = true;
            else if (c != '\r')
                text += c;
        }
        // A NUL would cut the line short: what comes after it would be lost
        // without a word, and the front part run as if it were the line.
        const bool holdsNul = text.find('\0') != std::string::npos;
        if (line)
            line->Assign(holdsNul ? "" : text.c_str());
        if (holdsNul)
            return E_FAIL;
        return ended ? S_OK : S_FALSE;
    }

private:
    // Adds what the input holds to the queue, waiting up to `timeout`
    // milliseconds for something to arrive.
    void Fill(int timeout) {
        if (m_EndOfInput)
            return;
        pollfd fd{m_InputFd, POLLIN, 0};
        int ready;
        do
            ready = poll(&fd, 1, timeout);
        while (ready < 0 && errno == EINTR);
        if (ready == 0)
            return;
        char buffer[4096];
        ssize_t n;
        do
            n = read(m_InputFd, buffer, sizeof(buffer));
        while (n < 0 && errno == EINTR);
        if (n > 0)
            m_Pending.insert(m_Pending.end(), buffer, buffer + n);
        else if (n == 0 || errno != EAGAIN)
            m_EndOfInput = true;
    }

    // Delivers the queue character by character up to the end of the next
    // line, so that every line is a frame of its own; a sink may take
    // characters out of the queue meanwhile (ReadLine). Once the input has
    // ended and everything is delivered, the end-of-input command runs, once.
    // True when anything was delivered or run.
    bool Deliver() {
        const unsigned linesBefore = m_LinesEnded;
        bool delivered = false;
        while (!m_Pending.empty() && m_LinesEnded == linesBefore) {
            delivered = true;
            const unsigned char c = static_cast<unsigned char>(Take());
            const MSG msg{nullptr, WM_CHAR, c, 0};
            DeliverMessage(msg);
        }
        if (m_Pending.empty() && m_EndOfInput && !m_QuitSent) {
            m_QuitSent = true;
            CmdExecute(kWinAppEndOfInputCommand);
            delivered = true;
        }
        return delivered;
    }

    char Take() {
        const char c = m_Pending.front();
        m_Pending.pop_front();
        if (c == '\n')
            ++m_LinesEnded;
        return c;
    }

    // The sinks in attachment order, until one handles the message. A sink
    // may detach itself or others while it runs.
    void DeliverMessage(const MSG& msg) {
        std::vector<IWinAppLoopSink*> sinks = m_Sinks;
        for (IWinAppLoopSink* sink : sinks)
            sink->AddRef();
        for (IWinAppLoopSink* sink : sinks)
            if (sink->HandleMessage(&msg))
                break;
        for (IWinAppLoopSink* sink : sinks)
            sink->Release();
    }

    int m_InputFd;
    std::deque<char> m_Pending;
    unsigned m_LinesEnded = 0;  // line ends taken from the queue
    bool m_EndOfInput = false;
    bool m_FrameHadInput = false;
    bool m_QuitSent = false;
    std::vector<IWinAppLoopSink*> m_Sinks;  // one reference each
};

}  // namespace

void WinAppSetInputFd(int fd) { g_InputFd = fd; }

void ApplyConfiguredLogLevel() {
    int level = 0;
    if (g_pConfig && g_pConfig->GetInt(kLogLevelKey, &level))
        for (cLogChannel& channel : cLogChannel::gm_Channels)
            channel.m_Level = level;
}

HRESULT ApplicationCreate(int, char**, const char*, void*) {
    ApplyConfiguredLogLevel();
    EngineNoteCreation("ApplicationCreate");
    return AppRegisterMember(new cWinApp(g_InputFd), "Application", 0x8000);
}
