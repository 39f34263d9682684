/*
 * Tests start-up from the mode choice up to a complete run of the shell. The early tests call
 * single steps, such as SelectModes and CreateComponents, and compare flags, questions or the
 * engine's creation trace with fixed lists. The later ones change into a temporary folder, write
 * configuration files there and load them, alone or as part of the whole start-up. The last test
 * feeds console lines through a pipe and checks what the main loop did with them. The trace is
 * compared in full in most steps, so an extra, absent or reordered creation call fails the test.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor/editorapp.h"
#include "quillon/appobj.h"
#include "quillon/creationtrace.h"
#include "quillon/critmsg.h"
#include "quillon/misc.h"
#include "quillon/services.h"
#include "quillon/winapp.h"
#include "shell_fixture.h"
#include "test_folder.h"
#include "vrkshell.h"
#include "windows/windows.h"

namespace {

using tCalls = std::vector<std::string>;

// Answers the Window Select questions from a list and records them.
class cQuestionDouble final : public IWinDesktopDouble {
public:
    std::vector<int> m_Answers;  // IDYES or IDNO, in order; IDNO once used up
    tCalls m_Asked;

    HWND GetFocus() override { return nullptr; }
    int GetClassNameA(HWND, char*, int) override { return 0; }
    int MessageBoxA(HWND owner, const char* text, const char* caption, unsigned type) override {
        // Gives entries such as "Zentor?|Window Select|4", where 4 is MB_YESNO. An owner window
        // would add "|owner", so the expected lists also check that the box has none.
        m_Asked.push_back(std::string(text) + "|" + caption + "|" + std::to_string(type) + (owner ? "|owner" : ""));
        if (m_Answers.empty())
            return IDNO;
        const int answer = m_Answers.front();
        m_Answers.erase(m_Answers.begin());
        return answer;
    }
};

// One row of the table: the keys to set, the answers to give, then the expected flags and
// questions. The name becomes part of the test's name, so it must be unique and alphanumeric.
struct sModeCase {
    const char* name;
    std::vector<std::string> keys;
    std::vector<int> answers;
    int zentor, mud, editor;
    tCalls asked;
};

class cSelectModesTest : public cShellTest, public ::testing::WithParamInterface<sModeCase> {
protected:
    void TearDown() override {
        // The double is a local of the test body and is gone by now, so the pointer to it must be
        // cleared before anything else runs.
        WinSetDesktopDouble(nullptr);
        cShellTest::TearDown();
    }
};

TEST_P(cSelectModesTest, SetsTheModeFlags) {
    const sModeCase& c = GetParam();
    // Keys and answers must be in place before SelectModes, which reads both.
    Configure(c.keys);
    cQuestionDouble desktop;
    desktop.m_Answers = c.answers;
    WinSetDesktopDouble(&desktop);

    SelectModes();

    EXPECT_EQ(g_fZentorMode, c.zentor);
    EXPECT_EQ(g_fMUDMode, c.mud);
    EXPECT_EQ(g_fEditorMode, c.editor);
    EXPECT_EQ(desktop.m_Asked, c.asked);
}

// The three questions come in this order whatever the answers are, even after a yes.
const tCalls kAllQuestions = {"Zentor?|Window Select|4", "MUD?|Window Select|4", "Editor?|Window Select|4"};

// Editor mode is the fallback: it comes on when neither of the other modes does, as in NoKeys and
// QueryAllNo. With zentor or mud set it needs its own key or a yes. A no does not override a key:
// with the zentor key and three no answers, the zentor flag is still 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, cSelectModesTest,
    ::testing::Values(
        sModeCase{"NoKeys", {}, {}, 0, 0, 1, {}}, sModeCase{"Zentor", {"zentor"}, {}, 1, 0, 0, {}},
        sModeCase{"ZentorEditor", {"zentor", "editor"}, {}, 1, 0, 1, {}},
        sModeCase{"MudNosplashEditor", {"mud=x", "nosplash", "editor"}, {}, 0, 1, 1, {}},
        sModeCase{"Mud", {"mud=x"}, {}, 0, 1, 0, {}}, sModeCase{"ZentorMud", {"zentor", "mud"}, {}, 1, 1, 0, {}},
        sModeCase{"EditorAlone", {"editor"}, {}, 0, 0, 1, {}},
        sModeCase{"QueryAllNo", {"query_windows"}, {IDNO, IDNO, IDNO}, 0, 0, 1, kAllQuestions},
        sModeCase{"QueryYesZentor", {"query_windows"}, {IDYES, IDNO, IDNO}, 1, 0, 0, kAllQuestions},
        sModeCase{"QueryNoFallsBackToTheKey", {"query_windows", "zentor"}, {IDNO, IDNO, IDNO}, 1, 0, 0, kAllQuestions},
        sModeCase{"QueryYesEverything", {"query_windows"}, {IDYES, IDYES, IDYES}, 1, 1, 1, kAllQuestions},
        sModeCase{
            "QueryYesEditorWithZentorKey", {"query_windows", "zentor"}, {IDNO, IDNO, IDYES}, 1, 0, 1, kAllQuestions}),
    [](const ::testing::TestParamInfo<sModeCase>& info) { return info.param.name; });

TEST_F(cShellTest, AskWindowSelectWithoutTheKeyShowsNothing) {
    cQuestionDouble desktop;
    // A yes is waiting, so a question asked by mistake would show up in m_Asked.
    desktop.m_Answers = {IDYES};
    WinSetDesktopDouble(&desktop);
    EXPECT_EQ(AskWindowSelect("Zentor?"), 0);
    EXPECT_TRUE(desktop.m_Asked.empty());
    // The base TearDown does not reset the desktop double, so it has to be done here, before the
    // local goes out of scope.
    WinSetDesktopDouble(nullptr);
}

TEST_F(cShellTest, TheSplashIsTheProgramsOwnBitmap) {
    ShowEditorSplash();
    HideEditorSplash();
    const std::string log = m_Calls.LogText();
    EXPECT_NE(log.find("Editor splash shown (bitmap 129, 400x300).\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Editor splash hidden.\n"), std::string::npos) << log;
    const sWinResource* bitmap = WinFindResource(GetModuleHandleA(nullptr), kSplashBitmapResource);
    ASSERT_NE(bitmap, nullptr);
    // The size of an 8-bit BMP: 14 bytes of file header, 40 of info header, 256 palette entries of
    // 4 bytes, and 400 by 300 pixels, 121078 in total. Rows of 400 bytes are a multiple of 4 and
    // need no padding.
    EXPECT_EQ(bitmap->size, 14u + 40u + 1024u + 400u * 300u);
}

const tCalls kCoreServices = {"ApplicationCreate", "GrCreate",         "WinGrCreate",
                              "CmdManagerCreate",  "NetCreateObjects", "SharedCacheCreate",
                              "_Res2Create",       "SDescCreateAll",   "SoundCreate"};

const tCalls kComponents = {
    "FrameworkCreateObjects", "LoopManagerCreate",   "AICreateObjects",   "QmxCreateObjects",  "PlimkitCreateObjects",
    "NetGameCreateObjects",   "ObjectCreateObjects", "PhysCreateObjects", "RendCreateObjects", "ScriptCreateObjects",
    "OstrelCreateObjects",    "SoundCreateObjects",  "WinUIToolsCreate"};

TEST_F(cShellTest, CoreServicesAreCreatedInOrder) {
    CreateCoreServices(0, nullptr);

    EXPECT_EQ(EngineCreationTrace(), kCoreServices);
    for (const IID* iid : {&IID_IWinApp, &IID_IResMan}) {
        // _AppGetObj returns a reference that the caller must release.
        IUnknown* service = _AppGetObj(*iid);
        EXPECT_NE(service, nullptr);
        if (service)
            service->Release();
    }
}

TEST_F(cShellTest, ComponentsOutsideEditorModeLeaveOutTheEditor) {
    CreateComponents(0, nullptr);

    EXPECT_EQ(EngineCreationTrace(), kComponents);
    EXPECT_FALSE(!g_pRand);
    IUnknown* tools = _AppGetObj(IID_IWinUITools);
    EXPECT_NE(tools, nullptr);
    if (tools)
        tools->Release();
    // Absence is checked through the interfaces as well as the trace: both lookups must return
    // null.
    EXPECT_EQ(_AppGetObj(IID_IEditorApp), nullptr);
    EXPECT_EQ(_AppGetObj(IID_IEditorWR), nullptr);  // no brush database
}

TEST_F(cShellTest, ComponentsInEditorModeAddTheEditor) {
    // CreateComponents acts on the flag, so it must be set first. SetUp resets it for the next
    // test.
    g_fEditorMode = 1;
    CreateComponents(0, nullptr);

    tCalls expected = kComponents;
    // The editor's two calls come after the common components, which keep their order.
    expected.insert(expected.end(), {"AIEditorCreateObjects", "EditorCreateObjects"});
    EXPECT_EQ(EngineCreationTrace(), expected);
    for (const IID* iid : {&IID_IEditorApp, &IID_IEditorWR}) {  // the editor and the brush database
        IUnknown* component = _AppGetObj(*iid);
        EXPECT_NE(component, nullptr);
        if (component)
            component->Release();
    }
}

// The test holds a reference of its own to the first randomizer, so that it
// stays alive and its count shows whether the shell released it.
TEST_F(cShellTest, ASecondRandomizerReplacesTheFirst) {
    IRandomizer* first = CreateRandomizer(7);
    first->AddRef();
    g_pRand = first;
    // Must exist before CreateComponents, which raises the message it counts.
    cCritMsgCapture crit;

    CreateComponents(0, nullptr);

    EXPECT_EQ(crit.CountOf("AppRandomizerCreate called twice\n"), 1u);
    EXPECT_FALSE(!g_pRand);
    // The comparison is meaningful because the test's reference keeps the first object alive; once
    // freed, its address could be reused for the new one.
    EXPECT_NE(static_cast<IRandomizer*>(g_pRand), first);
    EXPECT_EQ(first->Release(), 0u) << "the shell kept its reference to the first randomizer";
}

// Start-up as a whole, in a folder of its own holding the configuration files.
class cShellCreateObjectsTest : public cShellTest {
protected:
    void SetUp() override {
        cShellTest::SetUp();
        m_OldDir = std::filesystem::current_path();
        std::filesystem::current_path(m_Dir);
    }
    void TearDown() override {
        // Leaves the folder before the m_Folder member is destroyed, and so that later tests start
        // from the original directory.
        std::filesystem::current_path(m_OldDir);
        cShellTest::TearDown();
    }
    // The temporary stream is closed at the end of the statement, so the file is complete when the
    // shell reads it.
    void Write(const char* file, const char* text) { std::ofstream(m_Dir / file) << text; }

    std::string Config(const char* key) {
        // Stays "(unset)" if GetString writes nothing to the buffer.
        char value[256] = "(unset)";
        g_pConfig->GetString(key, value, sizeof(value));
        return value;
    }

    std::filesystem::path m_OldDir;
    cTestFolder m_Folder{"vrkshell_test"};
    // Members are initialised in order of declaration, so m_Folder has to stay above this line.
    const std::filesystem::path m_Dir = m_Folder.Path();
};

TEST_F(cShellCreateObjectsTest, ReadsTheThreeFilesThenTheCommandLine) {
    // Each file sets one key of its own, zentor, nosplash or editor, which proves it was read. All
    // three also set mud, and the command line sets it last, so "cli" must win; join stays as
    // state.cfg gave it.
    Write("state.cfg", "zentor\nmud state\njoin state\n");
    Write("Brasken.cfg", "mud brasken\nnosplash\n");
    Write("user.cfg", "editor\nmud user\n");
    char arg0[] = "", arg1[] = "mud=cli";
    char* argv[] = {arg0, arg1, nullptr};

    EXPECT_EQ(ShellCreateObjects(2, argv), 0);

    EXPECT_EQ(g_fZentorMode, 1);
    EXPECT_EQ(g_fMUDMode, 1);
    EXPECT_EQ(g_fEditorMode, 1);
    EXPECT_EQ(Config("mud"), "cli");
    EXPECT_EQ(Config("join"), "state");
    // No splash, because of the nosplash key from Brasken.cfg.
    EXPECT_EQ(m_Calls.LogText().find("splash"), std::string::npos);
    ASSERT_FALSE(EngineCreationTrace().empty());
    EXPECT_EQ(EngineCreationTrace().back(), "DrovelCreateObjects");
}

TEST_F(cShellCreateObjectsTest, WithoutFilesTheEditorRunsWithTheSplash) {
    char arg0[] = "";
    char* argv[] = {arg0, nullptr};

    EXPECT_EQ(ShellCreateObjects(1, argv), 0);

    EXPECT_EQ(g_fEditorMode, 1);
    EXPECT_EQ(g_fZentorMode + g_fMUDMode, 0);
    EXPECT_NE(m_Calls.LogText().find("Editor splash shown"), std::string::npos);
    // The full trace of start-up in editor mode: 9 core services, 13 components, the 2 editor
    // calls and a final DrovelCreateObjects, 25 entries.
    tCalls expected = kCoreServices;
    expected.insert(expected.end(), kComponents.begin(), kComponents.end());
    expected.insert(expected.end(), {"AIEditorCreateObjects", "EditorCreateObjects", "DrovelCreateObjects"});
    EXPECT_EQ(EngineCreationTrace(), expected);
    // Start-up leaves the splash showing, so the test takes it down itself.
    HideEditorSplash();
}

// A source that is no regular file is skipped and reported once the
// configured log level applies, so that the level decides about it too.
struct sRefusedSourceCase {
    const char* name;
    const char* userCfg;  // the text of user.cfg
    bool reported;
};

class cRefusedSourceTest : public cShellCreateObjectsTest, public ::testing::WithParamInterface<sRefusedSourceCase> {};

TEST_P(cRefusedSourceTest, ANamedPipeIsSkippedAndReportedAtTheConfiguredLevel) {
    const sRefusedSourceCase& c = GetParam();
    // Opening a pipe for reading normally blocks until a writer appears, so a shell that opened
    // this one like a plain file could hang here.
    ASSERT_EQ(mkfifo((m_Dir / "Brasken.cfg").c_str(), 0600), 0);
    Write("user.cfg", c.userCfg);
    char arg0[] = "";
    char* argv[] = {arg0, nullptr};

    LoadShellConfig(1, argv);

    // user.cfg was still read, so the refused source did not end the loading.
    EXPECT_TRUE(g_pConfig->IsSet("editor"));
    const bool reported = m_Calls.LogText().find(
                              "Skipped the configuration source Brasken.cfg: it is not a "
                              "regular file.\n") != std::string::npos;
    // In the Quiet case log_level 2 comes from user.cfg and still silences the report about
    // Brasken.cfg, so the report cannot be made at the moment of skipping.
    EXPECT_EQ(reported, c.reported) << m_Calls.LogText();
}

INSTANTIATE_TEST_SUITE_P(Levels, cRefusedSourceTest,
                         ::testing::Values(sRefusedSourceCase{"Default", "editor\n", true},
                                           sRefusedSourceCase{"Quiet", "editor\nlog_level 2\n", false}),
                         [](const ::testing::TestParamInfo<sRefusedSourceCase>& info) {
                             return std::string(info.param.name);
                         });

// The whole run in this process: the engine's own services, console input
// through a pipe.
TEST_F(cShellCreateObjectsTest, ConsoleLinesReachTheCommandsUntilTheInputEnds) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string input = ":start_sim\nhello\n:bogus\n:stop_sim\n";
    // The 34 bytes fit in the pipe's buffer, so the write finishes although nobody is reading yet.
    ASSERT_EQ(write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    // With the write end closed, the reader gets end of input after the last line instead of
    // waiting for more, which lets the main loop finish.
    close(fds[1]);
    WinAppSetInputFd(fds[0]);
    char arg0[] = "", arg1[] = "nosplash";
    char* argv[] = {arg0, arg1, nullptr};
    cConsoleCapture console;

    // The order matters: objects are created, then initialised, then the main loop runs. An ASSERT
    // stops the test if an earlier stage fails.
    ASSERT_EQ(ShellCreateObjects(2, argv), 0);
    ASSERT_EQ(AppObjInit(), 0);
    const int result = ShellMain(2, argv);

    // Input goes back to stdin before the pipe is closed, so the engine is not left with a closed
    // descriptor.
    WinAppSetInputFd(STDIN_FILENO);
    close(fds[0]);
    EXPECT_EQ(result, 0);
    const std::string log = m_Calls.LogText();
    const size_t entering = log.find("Entering Simple Sim Mode...\n");
    const size_t exiting = log.find("Exiting Simple Sim Mode...\n");
    ASSERT_NE(entering, std::string::npos) << log;
    ASSERT_NE(exiting, std::string::npos) << log;
    EXPECT_LT(entering, exiting);
    // Only the unknown command shows on the console: "hello" has no leading colon and leaves no
    // text there, and the two sim commands write to the log.
    EXPECT_EQ(console.Text(), "Unknown command: bogus\n");
}

}  // namespace
