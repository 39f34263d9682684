/*
 * Exercises the loop manager through its interface: clients and modes are registered by name, a
 * mode is selected or entered, and frame steps are sent to see which clients hear them. The
 * fixture builds a new application object and loop manager for each test, and recording clients
 * append to one shared log that is compared with the expected sequence. A selection takes effect
 * at the next GoOn, so tests call Select, then GoOn, then SendFrameStep, whereas EnterMode and
 * LeaveMode act at once.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "comtools/apis/objmodel.h"
#include "framework/create.h"
#include "framework/loop.h"
#include "quillon/appobj.h"
#include "quillon/cmdman.h"

namespace {

// A client that records the steps it receives, as "<name>:<step>".
class cRecordingClient final : public cCTSAO1<ILoopClient, &IID_ILoopClient> {
public:
    cRecordingClient(const char* name, std::vector<std::string>* log) : m_pLog(log) {
        // Copying one byte less than the array holds leaves the last byte zero, because m_Desc is
        // value-initialised; a longer name is cut but still terminated.
        std::strncpy(m_Desc.name, name, sizeof(m_Desc.name) - 1);
    }
    const sLoopClientDesc* GetDescription() override { return &m_Desc; }
    void SetContext(int32_t) override {}
    int WantsMessage(int32_t) override { return 1; }
    void OnNotify(int32_t, int32_t) override {}
    void ReceiveMessage(int32_t message, int32_t data) override {
        // Zero data is left out of the entry: step 64 with data 0 logs as "a:64", with data 5 as
        // "a:64/5".
        m_pLog->push_back(std::string(m_Desc.name) + ":" + std::to_string(message) +
                          (data ? "/" + std::to_string(data) : ""));
        if (m_OnReceive)
            m_OnReceive();
    }

    // Runs after the step has been logged, so a test can call back into the loop manager while
    // that step is still being delivered.
    void (*m_OnReceive)() = nullptr;

private:
    sLoopClientDesc m_Desc{};
    std::vector<std::string>* m_pLog;
};

class cLoopManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppObjCreate();
        LoopManagerCreate();
        m_pLoop = AppGetObj<ILoopManager>(IID_ILoopManager);
        ASSERT_NE(m_pLoop, nullptr);
    }
    void TearDown() override {
        m_pLoop->Release();
        AppObjDestroy();
    }

    // The manager's own reference keeps the client alive once the creation reference is released,
    // so the returned pointer is borrowed and must not be used after TearDown.
    cRecordingClient* AddClient(const char* name) {
        cRecordingClient* client = new cRecordingClient(name, &m_Steps);
        EXPECT_EQ(m_pLoop->AddClient(client), S_OK);
        client->Release();
        return client;
    }
    // The descriptor and the name array last only for this call, which is enough because the
    // manager copies both.
    void AddMode(const char* name, std::vector<const char*> clients) {
        sLoopModeDesc desc{};
        std::strncpy(desc.name, name, sizeof(desc.name) - 1);
        desc.clientNames = clients.data();
        desc.clientCount = static_cast<int32_t>(clients.size());
        EXPECT_EQ(m_pLoop->AddMode(&desc), S_OK);
    }
    // Takes over the caller's reference to the mode. The name is copied before the Release, since
    // the descriptor belongs to the mode and may go with it.
    static std::string NameOf(ILoopMode* mode) {
        const std::string name = mode ? mode->GetDescription()->name : "(none)";
        if (mode)
            mode->Release();
        return name;
    }
    std::string Current() { return NameOf(m_pLoop->GetCurrentMode()); }
    std::string Pending() { return NameOf(m_pLoop->GetPendingMode()); }
    void Select(const char* name) {
        ILoopMode* mode = m_pLoop->FindMode(name);
        ASSERT_NE(mode, nullptr) << name;
        EXPECT_EQ(m_pLoop->SelectMode(mode), S_OK);
        mode->Release();
    }

    ILoopManager* m_pLoop = nullptr;
    std::vector<std::string> m_Steps;
};

TEST_F(cLoopManagerTest, AModeIsCopiedFromItsDescriptor) {
    {
        char name[] = "Empty Loop Mode";
        const char* clients[] = {name};
        sLoopModeDesc desc{};
        std::strcpy(desc.name, "Scratch Mode");
        desc.clientNames = clients;
        desc.clientCount = 1;
        m_pLoop->AddMode(&desc);
        // The mode name and the client name are both overwritten after AddMode, so the checks
        // below hold only if the manager copied the characters and not just the pointers.
        std::strcpy(desc.name, "Changed");
        std::strcpy(name, "Overwritten");
    }
    ILoopMode* mode = m_pLoop->FindMode("Scratch Mode");
    ASSERT_NE(mode, nullptr);
    const sLoopModeDesc* copy = mode->GetDescription();
    ASSERT_EQ(copy->clientCount, 1);
    EXPECT_STREQ(copy->clientNames[0], "Empty Loop Mode");
    mode->Release();
    EXPECT_EQ(m_pLoop->FindMode("Changed"), nullptr);
}

TEST_F(cLoopManagerTest, ANameOfThirtyTwoCharactersNeedsNoTerminator) {
    sLoopModeDesc desc{};
    // Fills the whole field so that no zero byte ends the name; the lookup is expected to match on
    // exactly these 32 characters.
    std::memset(desc.name, 'm', sizeof(desc.name));
    m_pLoop->AddMode(&desc);
    EXPECT_EQ(NameOf(m_pLoop->FindMode(std::string(32, 'm').c_str())), std::string(32, 'm'));
}

TEST_F(cLoopManagerTest, ASelectedModeBecomesCurrentWhenTheNextFrameStarts) {
    AddMode("first", {});
    EXPECT_EQ(Current(), "(none)");
    EXPECT_EQ(Pending(), "(none)");
    Select("first");
    EXPECT_EQ(Current(), "(none)");
    EXPECT_EQ(Pending(), "first");
    EXPECT_EQ(m_pLoop->GoOn(), 1);
    EXPECT_EQ(Current(), "first");
    EXPECT_EQ(Pending(), "(none)");
}

TEST_F(cLoopManagerTest, StepsGoToTheClientsOfTheCurrentModeInItsOrder) {
    AddClient("a");
    AddClient("b");
    AddClient("c");
    // The list runs against the order of registration and holds a name no client has. The expected
    // log therefore shows that the mode's list sets the order and that an unknown name is passed
    // over.
    AddMode("ab", {"b", "missing", "a"});
    AddMode("c", {"c"});
    m_pLoop->SendFrameStep(64);  // no mode yet
    Select("ab");
    m_pLoop->GoOn();

    m_pLoop->SendFrameStep(16);
    m_pLoop->AltStep();
    m_pLoop->SendFrameStep(64);
    m_pLoop->EndFrame();

    EXPECT_EQ(m_Steps, (std::vector<std::string>{"b:16", "a:16", "b:64", "a:64"}));
}

TEST_F(cLoopManagerTest, AClientMayBeAddedAfterTheModeThatNamesIt) {
    AddMode("late", {"late client"});
    Select("late");
    m_pLoop->GoOn();
    // The mode is already current when its client arrives, so the names cannot have been bound to
    // clients once and for all in AddMode.
    AddClient("late client");
    m_pLoop->SendFrameStep(64);
    EXPECT_EQ(m_Steps, std::vector<std::string>{"late client:64"});
}

TEST_F(cLoopManagerTest, ASecondClientOrModeOfTheSameNameIsIgnored) {
    AddClient("a");
    // Built by hand because the AddClient helper expects S_OK. If the twin had been accepted, step
    // 64 would be logged twice.
    cRecordingClient* twin = new cRecordingClient("a", &m_Steps);
    EXPECT_EQ(m_pLoop->AddClient(twin), S_FALSE);
    twin->Release();
    AddMode("m", {"a"});
    // This descriptor lists no clients; had it replaced the first mode "m", the step would reach
    // nobody and the log would stay empty.
    sLoopModeDesc again{};
    std::strcpy(again.name, "m");
    EXPECT_EQ(m_pLoop->AddMode(&again), S_FALSE);
    Select("m");
    m_pLoop->GoOn();
    m_pLoop->SendFrameStep(64);
    EXPECT_EQ(m_Steps, std::vector<std::string>{"a:64"});
}

TEST_F(cLoopManagerTest, EnteringStacksModesAndLeavingGoesBack) {
    AddMode("base", {});
    AddMode("sim_mode", {});
    Select("base");
    m_pLoop->GoOn();

    // Entering needs no GoOn. The stack becomes base, sim_mode, sim_mode, so a mode may be entered
    // twice and then takes two leaves to get back to base.
    EXPECT_EQ(m_pLoop->EnterMode(0, "sim_mode", 0), S_OK);
    EXPECT_EQ(Current(), "sim_mode");
    EXPECT_EQ(m_pLoop->EnterMode(0, "sim_mode", 0), S_OK);
    EXPECT_EQ(m_pLoop->LeaveMode(), S_OK);
    EXPECT_EQ(Current(), "sim_mode");
    EXPECT_EQ(m_pLoop->LeaveMode(), S_OK);
    EXPECT_EQ(Current(), "base");
    // Only the base mode is left, so there is nothing to go back to: the answer is S_FALSE and the
    // mode stays.
    EXPECT_EQ(m_pLoop->LeaveMode(), S_FALSE);
    EXPECT_EQ(Current(), "base");
    EXPECT_EQ(m_pLoop->EnterMode(0, "no such mode", 0), E_FAIL);
    EXPECT_EQ(Current(), "base");
}

TEST_F(cLoopManagerTest, ASelectionReplacesTheEnteredModes) {
    AddMode("base", {});
    AddMode("sim_mode", {});
    AddMode("other", {});
    Select("base");
    m_pLoop->GoOn();
    m_pLoop->EnterMode(0, "sim_mode", 0);
    Select("other");
    m_pLoop->GoOn();
    EXPECT_EQ(Current(), "other");
    // Selecting "other" dropped both base and the entered sim_mode, so no mode lies beneath it.
    EXPECT_EQ(m_pLoop->LeaveMode(), S_FALSE);
}

// m_OnReceive is a plain function pointer and cannot capture the fixture, so this function looks
// the manager up itself and releases that reference.
void EnterSimMode() {
    ILoopManager* loop = AppGetObj<ILoopManager>(IID_ILoopManager);
    loop->EnterMode(0, "sim_mode", 0);
    loop->Release();
}

TEST_F(cLoopManagerTest, AClientSwitchingModesFinishesTheStepOfTheOldMode) {
    cRecordingClient* a = AddClient("a");
    AddClient("b");
    AddClient("s");
    AddMode("base", {"a", "b"});
    AddMode("sim_mode", {"s"});
    Select("base");
    m_pLoop->GoOn();
    // Client a switches modes inside its own step. The delivery under way still reaches b of the
    // old mode, and the next step goes to s alone.
    a->m_OnReceive = EnterSimMode;

    m_pLoop->SendFrameStep(64);
    a->m_OnReceive = nullptr;
    m_pLoop->SendFrameStep(64);

    EXPECT_EQ(m_Steps, (std::vector<std::string>{"a:64", "b:64", "s:64"}));
}

TEST_F(cLoopManagerTest, AModeOfAnotherManagerCannotBeSelected) {
    class cForeignMode final : public cCTSAO1<ILoopMode, &IID_ILoopMode> {
    public:
        const sLoopModeDesc* GetDescription() override { return &m_Desc; }
        sLoopModeDesc m_Desc{};
    } foreign;
    // Having the right interface is not enough: a mode the manager did not make fails just as null
    // does, and neither becomes pending.
    EXPECT_EQ(m_pLoop->SelectMode(&foreign), E_FAIL);
    EXPECT_EQ(m_pLoop->SelectMode(nullptr), E_FAIL);
    EXPECT_EQ(Pending(), "(none)");
}

TEST_F(cLoopManagerTest, TheQuitCommandEndsTheLoop) {
    EXPECT_EQ(m_pLoop->GoOn(), 1);
    EXPECT_EQ(CmdExecute("quit"), 0);
    EXPECT_EQ(m_pLoop->GoOn(), 0);
    EXPECT_EQ(m_pLoop->GoOn(), 0);
}

TEST_F(cLoopManagerTest, TheEngineSimClientIsThere) {
    AddMode("sim", {"Sim Client"});
    Select("sim");
    m_pLoop->GoOn();
    EXPECT_EQ(m_pLoop->SendFrameStep(64), S_OK);
    // The Sim Client is known by name: a client of that name is refused.
    cRecordingClient* twin = new cRecordingClient("Sim Client", &m_Steps);
    EXPECT_EQ(m_pLoop->AddClient(twin), S_FALSE);
    twin->Release();
}

}  // namespace
