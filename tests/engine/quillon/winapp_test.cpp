/*
 * Drives the application through a pipe in place of standard input and watches what reaches the
 * loop sinks, the quit command and the log channels. A test writes bytes into the pipe and then
 * pumps messages or runs a frame; the characters go to the attached sinks, and a sink may read the
 * rest of a line back while it handles one. The fixture sets the input descriptor before creating
 * the application and restores standard input right after, so the descriptor has to be taken up
 * during creation.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "comtools/apis/cmdmap.h"
#include "comtools/apis/objmodel.h"
#include "quillon/appobj.h"
#include "quillon/config.h"
#include "quillon/log.h"
#include "quillon/services.h"
#include "quillon/winapp.h"

namespace {

using namespace std::string_literals;

int g_QuitCount = 0;

void QuitCmd(sCmdMsg*) { ++g_QuitCount; }

// The entry without a name closes the table, which is handed over without a count.
const sCmd<tCmdHandler> g_TestCmds[] = {
    {{"quit", nullptr, 0, "", "Counts the quit commands", 0, nullptr, kCmdFunction, nullptr}, QuitCmd, nullptr},
    {{nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, 0, nullptr}, nullptr, nullptr},
};
// No test refers to the map or the receiver: constructing them is what makes quit reachable.
cGlobalCmdMap g_TestCmdMap(g_TestCmds);
cGlobalFuncCmdReceiver g_TestCmdReceiver(&g_TestCmdMap);

// Records the characters it sees; handles those in m_Handles; on ':' it reads
// the rest of the line from the application, as the command prompt does.
class cRecordingSink final : public cCTSAO1<IWinAppLoopSink, &IID_IWinAppLoopSink> {
public:
    int OnIdle() override { return 1; }
    void OnQuit() override {}
    // A nonzero result means the character is used up, and the sinks attached after this one do
    // not see it.
    BOOL HandleMessage(const MSG* msg) override {
        const char c = static_cast<char>(msg->wParam);
        m_Seen += c;
        if (c == ':' && m_pReadFrom) {
            cAnsiStr line;
            // This calls back into the application while it is still delivering the ':'. Result
            // and text are both kept even when the read fails, so tests can check the two
            // together.
            m_ReadResults.push_back(m_pReadFrom->ReadLine(&line));
            m_Lines.push_back(line.Text());
            return 1;
        }
        return m_Handles.find(c) != std::string::npos;
    }
    int OnActivateApp(int32_t) override { return 0; }
    int OnSysCommand(int32_t) override { return 0; }

    std::string m_Seen;
    std::string m_Handles;
    // Holds no reference, since the application holds the sink and a counted pointer back would
    // form a cycle. While null, ':' is an ordinary character.
    IWinApp* m_pReadFrom = nullptr;
    std::vector<std::string> m_Lines;
    std::vector<HRESULT> m_ReadResults;
};

class cWinAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_QuitCount = 0;
        ASSERT_EQ(pipe(m_Fds), 0);
        AppObjCreate();
        WinAppSetInputFd(m_Fds[0]);
        ApplicationCreate(0, nullptr, "test", nullptr);
        WinAppSetInputFd(STDIN_FILENO);
        m_pApp = AppGetObj<IWinApp>(IID_IWinApp);
        ASSERT_NE(m_pApp, nullptr);
    }
    void TearDown() override {
        m_pApp->Release();
        AppObjDestroy();
        CloseInput();
        close(m_Fds[0]);
    }

    void Type(const std::string& text) {
        // The texts are far smaller than a pipe's buffer, so the write completes although nothing
        // is reading yet.
        ASSERT_EQ(write(m_Fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void CloseInput() {
        // Closing the write end is what the reader sees as the end of the input. TearDown calls
        // this again after tests that did so themselves, and the -1 keeps the descriptor from
        // being closed twice.
        if (m_Fds[1] >= 0)
            close(m_Fds[1]);
        m_Fds[1] = -1;
    }
    // The returned pointer is borrowed and good only while the application holds the sink.
    cRecordingSink* Attach() {
        cRecordingSink* sink = new cRecordingSink;
        m_pApp->AttachLoopSink(sink);
        sink->Release();  // the application holds it now
        return sink;
    }

    int m_Fds[2] = {-1, -1};
    IWinApp* m_pApp = nullptr;
};

TEST_F(cWinAppTest, CharactersReachTheSinksInOrderUntilOneHandlesThem) {
    cRecordingSink* first = Attach();
    cRecordingSink* second = Attach();
    first->m_Handles = "x";
    Type("axb\n");

    m_pApp->PumpMessages();

    EXPECT_EQ(first->m_Seen, "axb\n");
    EXPECT_EQ(second->m_Seen, "ab\n");
}

TEST_F(cWinAppTest, AFrameTakesOneLineAndThePumpThenWaitsForTheNextFrame) {
    cRecordingSink* sink = Attach();
    Type("one\ntwo\nthree\n");

    EXPECT_EQ(m_pApp->DoFrame(1, 0), 0);
    EXPECT_EQ(sink->m_Seen, "one\n");
    // The pump right after a frame delivers nothing and uses up that pause, so the next pump takes
    // "two" and the next frame "three".
    m_pApp->PumpMessages();  // the frame has had its line
    EXPECT_EQ(sink->m_Seen, "one\n");
    m_pApp->PumpMessages();
    EXPECT_EQ(sink->m_Seen, "one\ntwo\n");
    m_pApp->DoFrame(1, 0);
    EXPECT_EQ(sink->m_Seen, "one\ntwo\nthree\n");
    EXPECT_EQ(g_QuitCount, 0);
}

TEST_F(cWinAppTest, ReadLineTakesTheRestOfTheLineOutOfTheMessages) {
    cRecordingSink* sink = Attach();
    sink->m_pReadFrom = m_pApp;
    Type("a:start_sim 2\r\nb\n");

    // The first pump ends with the line that ReadLine took, so "b" needs a second one. Neither the
    // carriage return nor the newline of that line reaches the sink or the text.
    m_pApp->PumpMessages();
    m_pApp->PumpMessages();

    EXPECT_EQ(sink->m_Seen, "a:b\n");
    EXPECT_EQ(sink->m_Lines, std::vector<std::string>{"start_sim 2"});
    EXPECT_EQ(sink->m_ReadResults, std::vector<HRESULT>{S_OK});
}

// A NUL would cut the line short: the whole line is refused, and the next
// one reads as usual.
TEST_F(cWinAppTest, ALineHoldingANulIsRefusedWhole) {
    cRecordingSink* sink = Attach();
    sink->m_pReadFrom = m_pApp;
    // The s suffix keeps the full length; converted from a plain literal, the string would end at
    // the NUL.
    Type(":start_sim\0junk\n:stop_sim\n"s);

    m_pApp->PumpMessages();
    m_pApp->PumpMessages();

    EXPECT_EQ(sink->m_Lines, (std::vector<std::string>{"", "stop_sim"}));
    EXPECT_EQ(sink->m_ReadResults, (std::vector<HRESULT>{E_FAIL, S_OK}));
}

TEST_F(cWinAppTest, TheEndOfTheInputRunsQuitOnceAfterTheLastCharacters) {
    cRecordingSink* sink = Attach();
    sink->m_pReadFrom = m_pApp;
    // The last line has no newline: its text is still delivered, but with S_FALSE to show that the
    // input ended.
    Type("xy\n:half");
    CloseInput();

    m_pApp->PumpMessages();
    EXPECT_EQ(g_QuitCount, 0);
    m_pApp->PumpMessages();
    EXPECT_EQ(g_QuitCount, 1);
    m_pApp->PumpMessages();
    m_pApp->DoFrame(1, 0);

    EXPECT_EQ(g_QuitCount, 1);
    EXPECT_EQ(sink->m_Seen, "xy\n:");
    EXPECT_EQ(sink->m_Lines, std::vector<std::string>{"half"});
    EXPECT_EQ(sink->m_ReadResults, std::vector<HRESULT>{S_FALSE});
}

TEST_F(cWinAppTest, AnEmptyInputQuitsAtOnce) {
    CloseInput();
    m_pApp->PumpMessages();
    EXPECT_EQ(g_QuitCount, 1);
}

TEST_F(cWinAppTest, AttachingHoldsAReferenceUntilDetached) {
    // The count starts at 1 and attaching makes it 2, so AddRef returns 3, which proves that the
    // repeated attach took no second reference. After detaching, the same call returns 2.
    cRecordingSink sink;
    EXPECT_EQ(m_pApp->AttachLoopSink(&sink), S_OK);
    EXPECT_EQ(m_pApp->AttachLoopSink(&sink), S_FALSE);
    EXPECT_EQ(sink.AddRef(), 3u);
    sink.Release();
    EXPECT_EQ(m_pApp->DetachLoopSink(&sink), S_OK);
    EXPECT_EQ(m_pApp->DetachLoopSink(&sink), S_FALSE);
    EXPECT_EQ(sink.AddRef(), 2u);
    sink.Release();

    Type("z\n");
    m_pApp->PumpMessages();
    EXPECT_EQ(sink.m_Seen, "");
}

// The configuration key of the log level.
class cLogLevelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The levels are global, so each one is saved here and put back in TearDown.
        for (int i = 0; i < cLogChannel::kNumChannels; ++i)
            m_Saved[i] = cLogChannel::gm_Channels[i].m_Level;
        AppObjCreate();
        ConfigCreate(cFileSpec(""));
    }
    void TearDown() override {
        AppObjDestroy();
        ConfigDestroy();
        for (int i = 0; i < cLogChannel::kNumChannels; ++i)
            cLogChannel::gm_Channels[i].m_Level = m_Saved[i];
    }
    int m_Saved[cLogChannel::kNumChannels] = {};
};

TEST_F(cLogLevelTest, TheKeyGivesEveryChannelItsLevel) {
    // The key takes effect while the application is created, so it has to be set before that.
    g_pConfig->Set(kLogLevelKey, "0");
    ApplicationCreate(0, nullptr, "test", nullptr);
    for (const cLogChannel& channel : cLogChannel::gm_Channels)
        EXPECT_EQ(channel.m_Level, 0);
}

TEST_F(cLogLevelTest, WithoutAnIntegerTheLevelsStay) {
    g_pConfig->Set(kLogLevelKey, "loud");
    // Gives one channel a level of its own, so that writing a single level to all channels would
    // show.
    cLogChannel::gm_Channels[3].m_Level = 2;
    ApplicationCreate(0, nullptr, "test", nullptr);
    EXPECT_EQ(cLogChannel::gm_Channels[0].m_Level, m_Saved[0]);
    EXPECT_EQ(cLogChannel::gm_Channels[3].m_Level, 2);
}

}  // namespace
