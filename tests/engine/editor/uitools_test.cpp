/*
 * Tests the command prompt and the editor application's start and stop. The prompt reads its line
 * from the application's input, so CreateApplication puts a pipe in place of standard input; the
 * line then runs through the global command map to PromptTestCmd, which records its argument for
 * the test to compare. Each test builds its own application object and destroys it at the end.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "comtools/apis/cmdmap.h"
#include "editor/editorapp.h"
#include "quillon/appobj.h"
#include "quillon/log.h"
#include "quillon/services.h"
#include "quillon/winapp.h"

namespace {

using namespace std::string_literals;

std::vector<int> g_PromptValues;

// The handler leaves its trace in a global because it receives only the message; SetUp clears it
// so that values do not carry over between tests.
void PromptTestCmd(sCmdMsg* msg) { g_PromptValues.push_back(static_cast<int>(msg->args[0])); }

const sCmd<tCmdHandler> g_PromptCmds[] = {
    {{"prompt_test", nullptr, 0, "i", "Records its argument", 0, nullptr, kCmdFunction, nullptr},
     PromptTestCmd,
     nullptr},
    {{nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, 0, nullptr}, nullptr, nullptr},
};
cGlobalCmdMap g_PromptCmdMap(g_PromptCmds);
cGlobalFuncCmdReceiver g_PromptCmdReceiver(&g_PromptCmdMap);

class cUIToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_PromptValues.clear();
        AppObjCreate();
        WinUIToolsCreate();
        m_pTools = AppGetObj<IWinUITools>(IID_IWinUITools);
        ASSERT_NE(m_pTools, nullptr);
    }
    void TearDown() override {
        // The test's own reference is given back before the application object goes, and the pipe
        // is closed last, once the reader is gone.
        m_pTools->Release();
        AppObjDestroy();
        if (m_Fds[0] >= 0)
            close(m_Fds[0]);
    }
    // The application service, reading `input` (then its end).
    void CreateApplication(const std::string& input) {
        ASSERT_EQ(pipe(m_Fds), 0);
        // Nobody reads yet, so the input must fit the pipe's buffer or this write would block.
        ASSERT_EQ(write(m_Fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
        // Closing the write end lets the reader meet the end of input after the last line instead
        // of waiting for more.
        close(m_Fds[1]);
        // The descriptor is set before ApplicationCreate so that the new service picks it up, and
        // put back afterwards for later tests.
        WinAppSetInputFd(m_Fds[0]);
        ApplicationCreate(0, nullptr, "test", nullptr);
        WinAppSetInputFd(STDIN_FILENO);
    }

    IWinUITools* m_pTools = nullptr;
    int m_Fds[2] = {-1, -1};
};

TEST_F(cUIToolsTest, ThePromptRunsTheRestOfTheLine) {
    CreateApplication("prompt_test 42\nprompt_test 7\n");
    EXPECT_EQ(m_pTools->OpenCommandPrompt(), S_OK);
    // Only 42 is there after the first call: one prompt takes one line and leaves the next for the
    // following call.
    EXPECT_EQ(g_PromptValues, std::vector<int>{42});
    EXPECT_EQ(m_pTools->OpenCommandPrompt(), S_OK);
    EXPECT_EQ(g_PromptValues, (std::vector<int>{42, 7}));
}

TEST_F(cUIToolsTest, AnEmptyOrUnknownLineDoesNoHarm) {
    CreateApplication("\nno_such_command\n");
    cConsoleCapture console;
    EXPECT_EQ(m_pTools->OpenCommandPrompt(), S_OK);
    EXPECT_EQ(m_pTools->OpenCommandPrompt(), S_OK);
    EXPECT_EQ(console.Text(), "Unknown command: no_such_command\n");
    EXPECT_TRUE(g_PromptValues.empty());
}

TEST_F(cUIToolsTest, ALineHoldingANulIsRefusedWithAMessage) {
    // The s suffix keeps the characters after the NUL; a plain literal would be cut off at
    // "prompt_test 1". The second line shows that reading resumes after the refused one.
    CreateApplication("prompt_test 1\0 junk\nprompt_test 2\n"s);
    cConsoleCapture console;
    EXPECT_EQ(m_pTools->OpenCommandPrompt(), S_OK);
    EXPECT_EQ(console.Text(), "Console line refused: it holds a NUL character.\n");
    EXPECT_TRUE(g_PromptValues.empty());
    EXPECT_EQ(m_pTools->OpenCommandPrompt(), S_OK);
    EXPECT_EQ(g_PromptValues, std::vector<int>{2});
}

// CreateApplication is not called here, so the tools exist but have no input to read from.
TEST_F(cUIToolsTest, WithoutTheApplicationThePromptFails) { EXPECT_EQ(m_pTools->OpenCommandPrompt(), E_FAIL); }

TEST(EditorAppTest, StartsAndStopsOnce) {
    AppObjCreate();
    EditorAppCreate();
    IEditorApp* app = AppGetObj<IEditorApp>(IID_IEditorApp);
    ASSERT_NE(app, nullptr);
    // S_FALSE marks a call that changes nothing: stopping before a start, or starting twice.
    EXPECT_EQ(app->Stop(), S_FALSE);
    EXPECT_EQ(app->Start(), S_OK);
    EXPECT_EQ(app->Start(), S_FALSE);
    EXPECT_EQ(app->Stop(), S_OK);
    app->Release();
    AppObjDestroy();
}

}  // namespace
