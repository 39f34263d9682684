/*
 * Checks the order in which the shell's main loop calls its services. Fake services write their
 * calls into one shared record; a test sets mode flags, configuration keys and scripted results,
 * runs ShellMain or a single function such as AutoloadAndJoin, and compares the record with an
 * expected list. Log lines go into the same record, so their place among the calls can be checked
 * too. Engine creations are kept in a separate trace and compared on their own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "quillon/creationtrace.h"
#include "quillon/critmsg.h"
#include "shell_fixture.h"
#include "vrkshell.h"

namespace {

using tCalls = std::vector<std::string>;

// Adds the main-loop services to the shell fixture. Tests that need one of them absent derive from
// cShellTest instead and register just the fakes they want.
class cMainLoopTest : public cShellTest {
protected:
    void SetUp() override {
        cShellTest::SetUp();
        RegisterMainLoopServices();
    }

    // The calls of one frame: from the frame operation to the end of the frame.
    tCalls FrameCalls(int frame) {
        tCalls frameCalls;
        // Stays at -1 until the first frame operation, so the start-up calls belong to no frame
        // and frame 0 begins at the first "WinApp.DoFrame 1 0".
        int seen = -1;
        for (const std::string& call : m_Calls.Calls()) {
            if (call == "WinApp.DoFrame 1 0")
                ++seen;
            // rfind with position 0 is a prefix test. Log lines are left out so that the log level
            // cannot change the list of steps.
            if (seen == frame && call.rfind("log ", 0) != 0)
                frameCalls.push_back(call);
            // The check comes after the push, so the end of the frame is part of the result and
            // the Loop.GoOn that follows is not.
            if (seen == frame && call == "Loop.EndFrame")
                break;
        }
        return frameCalls;
    }
};

TEST_F(cMainLoopTest, OneFrameInEditorModeRunsTheStepsInOrder) {
    g_fEditorMode = 1;
    // One frame means two Loop.GoOn calls in the list below: the first lets the frame run, the
    // second ends the loop.
    m_pLoopManager->m_Frames = 1;

    EXPECT_EQ(ShellMain(0, nullptr), 0);

    // The sink is attached before the modes start and detached after everything else. Only the
    // editor is started here, yet both the editor and the MUD are stopped.
    const tCalls expected = {
        "WinApp.AttachLoopSink",
        "EditorApp.Start",
        "Loop.AddClient Blocking Pump",
        "Loop.AddMode Empty Loop Mode [Blocking Pump]",
        "Loop.GetCurrentMode",
        "Loop.GetPendingMode",
        "Loop.FindMode Empty Loop Mode",
        "Loop.SelectMode Empty Loop Mode",
        "WinApp.StartRunning",
        "Loop.GoOn",
        "WinApp.DoFrame 1 0",
        "Net.GetFlags",
        "Loop.SendFrameStep 64",
        "WinApp.PumpMessages",  // the blocking pump, a client of the step
        "Loop.EndFrame",
        "Loop.GoOn",
        "EditorApp.Stop",
        "MUD.Stop",
        "Config.Finish",
        "WinApp.DetachLoopSink",
    };
    EXPECT_EQ(m_Calls.Calls(), expected);
    EXPECT_EQ(m_pWinApp->m_pSink, nullptr);
    // The sound creation is part of the first frame's work and shows up in the creation trace, not
    // among the recorded calls.
    EXPECT_EQ(EngineCreationTrace(), tCalls{"SoundActualCreate"});
}

// No frame count is set, so the first Loop.GoOn already ends the loop. The mud key is configured,
// but no project load is expected, because the autoload waits for a first frame.
TEST_F(cMainLoopTest, ALoopThatEndsAtOnceStillStartsAndStopsTheModes) {
    g_fMUDMode = 1;
    Configure({"mud=project"});

    EXPECT_EQ(ShellMain(0, nullptr), 0);

    const tCalls expected = {
        "WinApp.AttachLoopSink",
        "MUD.Start",
        "Loop.AddClient Blocking Pump",
        "Loop.AddMode Empty Loop Mode [Blocking Pump]",
        "Loop.GetCurrentMode",
        "Loop.GetPendingMode",
        "Loop.FindMode Empty Loop Mode",
        "Loop.SelectMode Empty Loop Mode",
        "WinApp.StartRunning",
        "Loop.GoOn",
        "EditorApp.Stop",
        "MUD.Stop",
        "Config.Finish",
        "WinApp.DetachLoopSink",
    };
    EXPECT_EQ(m_Calls.Calls(), expected);
    EXPECT_TRUE(EngineCreationTrace().empty());  // no first-frame work
}

// The application main's trap may catch an exception from the loop; the
// application service must not keep the sink, which lives in ShellMain's
// frame, past it.
TEST_F(cMainLoopTest, AnExceptionFromTheLoopStillDetachesTheSink) {
    m_pWinApp->m_FrameThrows = true;
    m_pLoopManager->m_Frames = 1;

    // The exception has to leave ShellMain, not be swallowed there; the detach happens on its way
    // out.
    EXPECT_THROW(ShellMain(0, nullptr), std::runtime_error);

    EXPECT_EQ(m_pWinApp->m_pSink, nullptr);
    EXPECT_EQ(m_Calls.Calls().back(), "WinApp.DetachLoopSink");
}

// One frame's inputs, the network flag word and the result of the frame operation, with the calls
// they should lead to.
struct sFrameCase {
    uint32_t flags;
    int frameResult;
    tCalls steps;  // between the frame operation and the end of the frame
};

class cFrameStepTest : public cMainLoopTest, public ::testing::WithParamInterface<sFrameCase> {};

TEST_P(cFrameStepTest, FlagWordAndFrameResultChooseTheSteps) {
    const sFrameCase& c = GetParam();
    m_pNetworking->m_Flags = c.flags;
    // One scripted result for the single frame that the loop manager allows below.
    m_pWinApp->m_FrameResults = {c.frameResult};
    m_pLoopManager->m_Frames = 1;

    ShellMain(0, nullptr);

    tCalls expected = {"WinApp.DoFrame 1 0"};
    expected.insert(expected.end(), c.steps.begin(), c.steps.end());
    expected.push_back("Loop.EndFrame");
    EXPECT_EQ(FrameCalls(0), expected);
}

// With a frame result of 0 or 1 the flag word is read once: value 1 adds step 16, value 2 adds
// step 32, and step 64 comes last in each of these cases. Flags 3 thus give 16, 32, 64. Results 2
// and 5 lead to Loop.AltStep alone, and the flags are not even read. A message pump follows each
// step sent, because the blocking pump is a client of the selected mode.
INSTANTIATE_TEST_SUITE_P(
    Frames, cFrameStepTest,
    ::testing::Values(sFrameCase{0, 0, {"Net.GetFlags", "Loop.SendFrameStep 64", "WinApp.PumpMessages"}},
                      sFrameCase{1,
                                 0,
                                 {"Net.GetFlags", "Loop.SendFrameStep 16", "WinApp.PumpMessages",
                                  "Loop.SendFrameStep 64", "WinApp.PumpMessages"}},
                      sFrameCase{2,
                                 0,
                                 {"Net.GetFlags", "Loop.SendFrameStep 32", "WinApp.PumpMessages",
                                  "Loop.SendFrameStep 64", "WinApp.PumpMessages"}},
                      sFrameCase{
                          3,
                          1,
                          {"Net.GetFlags", "Loop.SendFrameStep 16", "WinApp.PumpMessages", "Loop.SendFrameStep 32",
                           "WinApp.PumpMessages", "Loop.SendFrameStep 64", "WinApp.PumpMessages"}},
                      sFrameCase{3, 2, {"Loop.AltStep"}}, sFrameCase{0, 5, {"Loop.AltStep"}}));

TEST_F(cMainLoopTest, FirstFrameWorkRunsOnceBeforeTheFirstFrame) {
    Configure({"mud=project"});
    // Three frames, so that work repeated in a later frame would show up as a second load or a
    // second creation.
    m_pLoopManager->m_Frames = 3;

    ShellMain(0, nullptr);

    const tCalls& calls = m_Calls.Calls();
    EXPECT_EQ(m_Calls.CallsStartingWith("Project.LoadProject"), tCalls{"Project.LoadProject project"});
    EXPECT_EQ(EngineCreationTrace(), tCalls{"SoundActualCreate"});
    const auto load = std::find(calls.begin(), calls.end(), "Project.LoadProject project");
    const auto firstFrame = std::find(calls.begin(), calls.end(), "WinApp.DoFrame 1 0");
    const auto firstTest = std::find(calls.begin(), calls.end(), "Loop.GoOn");
    // The load comes after the first loop test and before the first frame operation: it is done
    // inside the loop, once a frame is certain to run, and not ahead of it.
    EXPECT_LT(firstTest, load);
    EXPECT_LT(load, firstFrame);
    EXPECT_EQ(m_Calls.CallsStartingWith("WinApp.DoFrame").size(), 3u);
}

TEST_F(cMainLoopTest, AModeAlreadyCurrentOrPendingKeepsTheEmptyModeUnselected) {
    for (const bool current : {true, false}) {
        // Both passes use the same record and loop manager, so the calls of the first pass must go
        // before the second is compared.
        m_Calls.Clear();
        // Each pass names a mode in exactly one of the two places, which shows that either one
        // alone is enough to prevent the selection.
        m_pLoopManager->m_CurrentMode = current ? "zentor_mode" : "";
        m_pLoopManager->m_PendingMode = current ? "" : "zentor_mode";

        SetupEmptyLoopMode(m_pLoopManager);

        // The empty mode is still added, but no FindMode or SelectMode follows. Both queries are
        // expected even when the first one already finds a mode.
        const tCalls expected = {"Loop.AddClient Blocking Pump", "Loop.AddMode Empty Loop Mode [Blocking Pump]",
                                 "Loop.GetCurrentMode", "Loop.GetPendingMode"};
        EXPECT_EQ(m_Calls.Calls(), expected) << (current ? "current" : "pending");
    }
}

// The configuration keys of one run and the number of views that should result after the lower
// limit is applied.
struct sZentorCase {
    std::vector<std::string> keys;
    int views;
};

class cZentorModeTest : public cMainLoopTest, public ::testing::WithParamInterface<sZentorCase> {};

TEST_P(cZentorModeTest, TheZentorModeIsCreatedWithAtLeastOneViewAndSelected) {
    g_fZentorMode = 1;
    Configure(GetParam().keys);
    cLogChannel::gm_Channels[0].m_Level = 0;  // the verbose line tells the views

    StartModes();

    // The mode is added with its two clients, then found by name and selected. StartModes is
    // called directly, so nothing of the empty loop mode appears.
    const tCalls expected = {"Loop.AddMode zentor_mode [Sim Client, Network Client]", "Loop.FindMode zentor_mode",
                             "Loop.SelectMode zentor_mode"};
    // At the verbose level the record also holds log lines, so only the loop manager's calls are
    // picked out for the comparison.
    tCalls calls;
    for (const std::string& call : m_Calls.Calls())
        if (call.rfind("Loop.", 0) == 0)
            calls.push_back(call);
    EXPECT_EQ(calls, expected);
    // The view count is not part of any recorded loop call; the log text is where this test can
    // see it.
    EXPECT_NE(m_Calls.LogText().find("with " + std::to_string(GetParam().views) + " view(s)"), std::string::npos)
        << m_Calls.LogText();
}

// A key without a value, a zero, a negative number and a word all end up as 1 view; 3 is taken as
// it is.
INSTANTIATE_TEST_SUITE_P(Views, cZentorModeTest,
                         ::testing::Values(sZentorCase{{"zentor"}, 1}, sZentorCase{{"zentor=3"}, 3},
                                           sZentorCase{{"zentor=0"}, 1}, sZentorCase{{"zentor=-4"}, 1},
                                           sZentorCase{{"zentor=many"}, 1}));

TEST_F(cMainLoopTest, StopModesStopsEditorAndMUDWhateverTheModes) {
    StopModes();
    EXPECT_EQ(m_Calls.Calls(), (tCalls{"EditorApp.Stop", "MUD.Stop"}));
}

// Configuration keys and the scripted results of the load and the join, with the complete record
// they should leave.
struct sAutoloadCase {
    const char* name;
    std::vector<std::string> keys;
    HRESULT loadResult;
    HRESULT joinResult;
    tCalls calls;  // project and MUD calls, and the log lines, in order
};

class cAutoloadTest : public cMainLoopTest, public ::testing::WithParamInterface<sAutoloadCase> {};

TEST_P(cAutoloadTest, LoadsTheProjectThenHostsOrJoins) {
    const sAutoloadCase& c = GetParam();
    Configure(c.keys);
    m_pProjectManager->m_LoadResult = c.loadResult;
    m_pMUDManager->m_JoinResult = c.joinResult;

    AutoloadAndJoin();

    // The whole record is compared, so an extra call or log line fails a case just as a missing
    // one does.
    EXPECT_EQ(m_Calls.Calls(), c.calls);
}

// A mud key that is missing, empty or without a value does nothing, even beside a join key. The
// load counts as done only on S_OK: S_FALSE is logged as a failure and neither hosting nor joining
// follows. The join is less strict, as S_FALSE still logs "Joined" and E_FAIL logs the failure.
// Without a join address, or with an empty one, HostOrJoin gets NULL and the host line is logged,
// in HostWithoutJoin even with E_FAIL.
INSTANTIATE_TEST_SUITE_P(
    Cases, cAutoloadTest,
    ::testing::Values(sAutoloadCase{"NoMudKey", {"join=host:1"}, S_OK, S_OK, {}},
                      sAutoloadCase{"EmptyMud", {"mud=", "join=host:1"}, S_OK, S_OK, {}},
                      sAutoloadCase{"MudWithoutValue", {"mud"}, S_OK, S_OK, {}},
                      sAutoloadCase{"LoadFails",
                                    {"mud=world", "join=host:1"},
                                    E_FAIL,
                                    S_OK,
                                    {"Project.LoadProject world", "log Failed to autoload world!\n"}},
                      sAutoloadCase{"LoadAnswersOne",
                                    {"mud=world"},
                                    S_FALSE,
                                    S_OK,
                                    {"Project.LoadProject world", "log Failed to autoload world!\n"}},
                      sAutoloadCase{"HostWithoutJoin",
                                    {"mud=world"},
                                    S_OK,
                                    E_FAIL,
                                    {"Project.LoadProject world", "log Autoloaded world.\n", "MUD.HostOrJoin NULL",
                                     "log Started the MUD as host.\n"}},
                      sAutoloadCase{"HostWithEmptyJoin",
                                    {"mud=world", "join="},
                                    S_OK,
                                    S_OK,
                                    {"Project.LoadProject world", "log Autoloaded world.\n", "MUD.HostOrJoin NULL",
                                     "log Started the MUD as host.\n"}},
                      sAutoloadCase{"Join",
                                    {"mud=world", "join=mud.example:4000"},
                                    S_OK,
                                    S_OK,
                                    {"Project.LoadProject world", "log Autoloaded world.\n",
                                     "MUD.HostOrJoin mud.example:4000", "log Joined MUD at mud.example:4000.\n"}},
                      sAutoloadCase{"JoinAnswersOne",
                                    {"mud=world", "join=mud.example:4000"},
                                    S_OK,
                                    S_FALSE,
                                    {"Project.LoadProject world", "log Autoloaded world.\n",
                                     "MUD.HostOrJoin mud.example:4000", "log Joined MUD at mud.example:4000.\n"}},
                      sAutoloadCase{"JoinFails",
                                    {"mud=world", "join=nowhere"},
                                    S_OK,
                                    E_FAIL,
                                    {"Project.LoadProject world", "log Autoloaded world.\n", "MUD.HostOrJoin nowhere",
                                     "log Failed to join MUD at nowhere!\n"}}),
    [](const ::testing::TestParamInfo<sAutoloadCase>& info) { return info.param.name; });

// Without the doubles of the project and MUD managers.
class cAutoloadMissingServiceTest : public cShellTest {};

TEST_F(cAutoloadMissingServiceTest, AMissingProjectManagerIsACriticalMessage) {
    Configure({"mud=world"});
    Register<cFakeMUDManager>("Fake MUD Manager");
    cCritMsgCapture crit;

    AutoloadAndJoin();

    // The text is that of the failed condition, which ties the message to the project manager. The
    // record stays empty, so not even the failure line of the autoload is logged.
    EXPECT_EQ(crit.CountOf("pProjectManager != NULL"), 1u);
    EXPECT_TRUE(m_Calls.Calls().empty());
}

// Unlike a missing project manager, this one is noticed late: the project is loaded and reported
// first, and only the hosting or joining is left out.
TEST_F(cAutoloadMissingServiceTest, AMissingMUDManagerEndsAfterTheAutoload) {
    Configure({"mud=world", "join=host:1"});
    Register<cFakeProjectManager>("Fake Project Manager");

    AutoloadAndJoin();

    EXPECT_EQ(m_Calls.Calls(), (tCalls{"Project.LoadProject world", "log Autoloaded world.\n"}));
}

// The application service is registered, yet no sink gets attached: the missing loop manager is
// noticed before the first recorded call, and one critical message reports it.
TEST_F(cAutoloadMissingServiceTest, ShellMainWithoutLoopManagerFails) {
    Register<cFakeWinApp>("Fake WinApp");
    cCritMsgCapture crit;

    EXPECT_NE(ShellMain(0, nullptr), 0);
    EXPECT_EQ(crit.Count(), 1u);
    EXPECT_TRUE(m_Calls.Calls().empty());
}

TEST_F(cMainLoopTest, TheBlockingPumpDescribesItself) {
    const sLoopClientDesc* desc = g_BlockingPump.GetDescription();
    // The description must be the global object itself, not an equal copy. The assertion ends the
    // test on a mismatch, so the lines below never read through a wrong pointer.
    ASSERT_EQ(desc, &g_BlockingPumpDesc);
    EXPECT_STREQ(desc->name, "Blocking Pump");
    const int32_t values[5] = {0x4000, 8, 0, 0, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(desc->values[i], values[i]);
    EXPECT_EQ(g_BlockingPump.WantsMessage(0), 1);
}

}  // namespace
