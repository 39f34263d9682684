/*
 * Checks how the shell's message sinks answer a typed colon. The parameterised test registers a
 * fake UI tools service, installs a desktop double that names the class of the focus window, and
 * sends one message to a cShellAppSink. It then compares the sink's answer, the recorded prompt
 * calls and the critical messages with the case. Two plain tests cover a sink without UI tools and
 * the default sink.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "quillon/critmsg.h"
#include "shell_fixture.h"
#include "vrkshell.h"
#include "windows/windows.h"

namespace {

// A desktop whose focus window has the given class name; NULL: no focus
// window; kUnreadable: a window whose class cannot be read.
const char* const kUnreadable = "(unreadable)";

class cFocusDouble final : public IWinDesktopDouble {
public:
    explicit cFocusDouble(const char* className) : m_pClassName(className) {}

    // The double hands out its own address as the window handle, so a class name always comes with
    // a non-null handle and no real window is needed.
    HWND GetFocus() override { return m_pClassName ? this : nullptr; }
    int GetClassNameA(HWND, char* className, int size) override {
        // Compared by address, not by text, so a case has to pass the kUnreadable constant itself.
        // A result of 0 is how GetClassNameA reports failure.
        if (m_pClassName == kUnreadable)
            return 0;
        // strncpy leaves a name that fills the buffer unterminated, hence the explicit NUL. With
        // size 8, "RichEdit" becomes "RichEdi" and 7 is returned.
        std::strncpy(className, m_pClassName, static_cast<size_t>(size) - 1);
        className[size - 1] = '\0';
        return static_cast<int>(std::strlen(className));
    }
    int MessageBoxA(HWND, const char*, const char*, unsigned) override { return IDNO; }

private:
    const char* m_pClassName;
};

struct sSinkCase {
    const char* name;
    uint32_t message;
    char character;
    const char* focusClass;
    HRESULT toolsResult;
    BOOL handled;
    bool promptOpened;
    size_t criticalMessages;
};

class cAppSinkTest : public cShellTest, public ::testing::WithParamInterface<sSinkCase> {
protected:
    void TearDown() override {
        // The double is a local of the test body and is gone by now, so its pointer is dropped
        // before the base teardown runs.
        WinSetDesktopDouble(nullptr);
        cShellTest::TearDown();
    }
};

TEST_P(cAppSinkTest, AColonOutsideAnEditControlOpensThePrompt) {
    const sSinkCase& c = GetParam();
    cFakeUITools* tools = Register<cFakeUITools>("Fake UI Tools");
    tools->m_Result = c.toolsResult;
    cFocusDouble desktop(c.focusClass);
    WinSetDesktopDouble(&desktop);
    cCritMsgCapture crit;
    cShellAppSink sink;
    const MSG msg{nullptr, c.message, static_cast<unsigned char>(c.character), 0};

    EXPECT_EQ(sink.HandleMessage(&msg), c.handled);

    // Opened means that the call was made, not that it succeeded: ToolsFail expects one call
    // although the sink answers 0.
    EXPECT_EQ(m_Calls.CallsStartingWith("UITools.OpenCommandPrompt").size(), c.promptOpened ? 1u : 0u);
    EXPECT_EQ(crit.Count(), c.criticalMessages);
    if (c.criticalMessages) {
        EXPECT_EQ(crit.CountOf("GetClassName(hFocusWnd, wndClassName, sizeof(wndClassName))"), 1u);
    }
}

constexpr uint32_t kWM_KEYDOWN = 0x100;

// Among the tools' results tried, only E_FAIL turns the answer to 0. The edit class is matched
// whole and in either case, so "EdIt" blocks the prompt and "RichEdit" does not.
INSTANTIATE_TEST_SUITE_P(Messages, cAppSinkTest,
                         ::testing::Values(sSinkCase{"NoFocus", WM_CHAR, ':', nullptr, S_OK, 1, true, 0},
                                           sSinkCase{"ToolsAnswerOne", WM_CHAR, ':', nullptr, S_FALSE, 1, true, 0},
                                           sSinkCase{"ToolsFail", WM_CHAR, ':', nullptr, E_FAIL, 0, true, 0},
                                           sSinkCase{"ToolsOtherFailure", WM_CHAR, ':', nullptr, E_NOTIMPL, 1, true, 0},
                                           sSinkCase{"Button", WM_CHAR, ':', "Button", S_OK, 1, true, 0},
                                           sSinkCase{"EditLower", WM_CHAR, ':', "edit", S_OK, 0, false, 0},
                                           sSinkCase{"EditUpper", WM_CHAR, ':', "EDIT", S_OK, 0, false, 0},
                                           sSinkCase{"EditMixed", WM_CHAR, ':', "EdIt", S_OK, 0, false, 0},
                                           sSinkCase{"RichEdit", WM_CHAR, ':', "RichEdit", S_OK, 1, true, 0},
                                           sSinkCase{"UnreadableClass", WM_CHAR, ':', kUnreadable, S_OK, 1, true, 1},
                                           sSinkCase{"OtherCharacter", WM_CHAR, ';', nullptr, S_OK, 0, false, 0},
                                           sSinkCase{"OtherMessage", kWM_KEYDOWN, ':', nullptr, S_OK, 0, false, 0}),
                         [](const ::testing::TestParamInfo<sSinkCase>& info) { return info.param.name; });

TEST_F(cShellTest, WithoutUIToolsAColonIsNotHandled) {
    cShellAppSink sink;
    const MSG msg{nullptr, WM_CHAR, ':', 0};
    EXPECT_EQ(sink.HandleMessage(&msg), 0);
}

TEST_F(cShellTest, TheDefaultSinkAnswersNeutrally) {
    cDefaultWinAppLoopSink sink;
    const MSG msg{nullptr, WM_CHAR, ':', 0};
    EXPECT_EQ(sink.OnIdle(), 1);
    EXPECT_EQ(sink.HandleMessage(&msg), 0);
    EXPECT_EQ(sink.OnActivateApp(1), 0);
    EXPECT_EQ(sink.OnSysCommand(7), 0);
}

}  // namespace
