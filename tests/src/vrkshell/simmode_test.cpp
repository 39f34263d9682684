/*
 * Checks the start_sim and stop_sim commands at two levels. One fixture runs them against the
 * recording loop manager and compares the exact calls and log lines; the other uses the engine's
 * loop manager and looks at which mode is current afterwards. Both rely on the base SetUp clearing
 * g_fSimModeRegistered, so each test starts with the mode unregistered.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/create.h"
#include "quillon/cmdman.h"
#include "shell_fixture.h"
#include "vrkshell.h"
#include "vrksimmode.h"

namespace {

using tCalls = std::vector<std::string>;

class cSimModeTest : public cShellTest {
protected:
    void SetUp() override {
        cShellTest::SetUp();
        m_pLoopManager = Register<cFakeLoopManager>("Fake Loop Manager");
    }
};

TEST_F(cSimModeTest, StartRegistersTheModeOnceAndEntersItEveryTime) {
    EXPECT_EQ(CmdExecute("start_sim"), 0);
    EXPECT_EQ(CmdExecute("start_sim"), 0);

    // The second start repeats the enter call and the log line but not AddMode, as the flag is
    // already set by then. The log line follows EnterMode.
    const tCalls expected = {"Loop.AddMode sim_mode [Sim Client, Network Client]", "Loop.EnterMode 0 sim_mode 0",
                             "log Entering Simple Sim Mode...\n", "Loop.EnterMode 0 sim_mode 0",
                             "log Entering Simple Sim Mode...\n"};
    EXPECT_EQ(m_Calls.Calls(), expected);
    EXPECT_EQ(g_fSimModeRegistered, 1);
}

TEST_F(cSimModeTest, StopBeforeAnyStartLogsThenLeavesAndRegistersNothing) {
    EXPECT_EQ(CmdExecute("stop_sim"), 0);

    // Here the log line precedes the loop call, the reverse of starting.
    EXPECT_EQ(m_Calls.Calls(), (tCalls{"log Exiting Simple Sim Mode...\n", "Loop.LeaveMode"}));
    EXPECT_EQ(g_fSimModeRegistered, 0);
}

TEST_F(cSimModeTest, TheTableHoldsTheTwoCommands) {
    EXPECT_STREQ(g_SimModeCmds[0].name, "start_sim");
    EXPECT_STREQ(g_SimModeCmds[0].context, "AppGlobal");
    EXPECT_STREQ(g_SimModeCmds[0].help, "Turn simple sim mode on");
    EXPECT_STREQ(g_SimModeCmds[0].menuText, "Start Sim Mode");
    EXPECT_EQ(g_SimModeCmds[0].handler, &StartSimCmd);
    EXPECT_STREQ(g_SimModeCmds[1].name, "stop_sim");
    EXPECT_STREQ(g_SimModeCmds[1].help, "Turn simple sim mode off");
    EXPECT_STREQ(g_SimModeCmds[1].menuText, "Stop Sim Mode");
    EXPECT_EQ(g_SimModeCmds[1].handler, &StopSimCmd);
    // A null name ends the table after the two commands.
    EXPECT_EQ(g_SimModeCmds[2].name, nullptr);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(g_SimModeCmds[i].kind, kCmdFunction);
        EXPECT_STREQ(g_SimModeCmds[i].argFormat, "");
        EXPECT_EQ(g_SimModeCmds[i].secondHandler, nullptr);
    }
}

// With the engine's loop manager.
class cSimModeLoopTest : public cShellTest {
protected:
    void SetUp() override {
        cShellTest::SetUp();
        LoopManagerCreate();
        // AppGetObj hands out a reference, which TearDown releases before the application object
        // is destroyed.
        m_pLoop = AppGetObj<ILoopManager>(IID_ILoopManager);
        // Gives the loop a mode to fall back to; the tests expect "Empty Loop Mode" as current
        // before any command runs.
        SetupEmptyLoopMode(m_pLoop);
        m_pLoop->GoOn();
    }
    void TearDown() override {
        m_pLoop->Release();
        cShellTest::TearDown();
    }

    std::string Current() {
        ILoopMode* mode = m_pLoop->GetCurrentMode();
        // The name is copied into a string before the mode is released, since the description may
        // go with it.
        const std::string name = mode ? mode->GetDescription()->name : "(none)";
        if (mode)
            mode->Release();
        return name;
    }

    ILoopManager* m_pLoop = nullptr;
};

// No GoOn runs between the commands, so a switch has to show as soon as CmdExecute returns. The
// last start enters a mode that the first one registered.
TEST_F(cSimModeLoopTest, StartAndStopSwitchTheCurrentMode) {
    EXPECT_EQ(Current(), "Empty Loop Mode");
    CmdExecute("start_sim");
    EXPECT_EQ(Current(), "sim_mode");
    CmdExecute("stop_sim");
    EXPECT_EQ(Current(), "Empty Loop Mode");
    CmdExecute("stop_sim");  // nothing left to leave
    EXPECT_EQ(Current(), "Empty Loop Mode");
    CmdExecute("start_sim");
    EXPECT_EQ(Current(), "sim_mode");
}

TEST_F(cSimModeLoopTest, AnUnknownCommandChangesNothing) {
    cConsoleCapture console;
    // The name begins with "start_sim", so a lookup by prefix would wrongly start the mode.
    EXPECT_EQ(CmdExecute("start_simulation"), E_NOTIMPL);
    EXPECT_EQ(console.Text(), "Unknown command: start_simulation\n");
    EXPECT_EQ(Current(), "Empty Loop Mode");
    EXPECT_EQ(g_fSimModeRegistered, 0);
}

}  // namespace
