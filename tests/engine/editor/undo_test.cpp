#include "editor/undo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "comtools/apis/objmodel.h"
#include "quillon/appobj.h"
#include "quillon/cmdman.h"
#include "quillon/config.h"
#include "quillon/critmsg.h"
#include "quillon/iids.h"
#include "quillon/log.h"

namespace {

// A packet of the test owner: the value the owner's field had before the
// change it records.
struct sFieldPacket {
    int previous;
    int releases = 0;
    int32_t bytes = sizeof(sFieldPacket);  // what the owner's AllocSize gives
};

// An undo owner with one integer field. Every change records the old value;
// applying a packet records the current value on the opposite list first, as
// the system's owners do, then restores the packet's value. Every call is
// written to the shared log.
class cFieldOwner : public cCTSAO1<IUndoRedoNotify, &IID_IUndoRedoNotify> {
public:
    cFieldOwner(std::string name, IUndoManager* manager, std::vector<std::string>* log)
        : m_Name(std::move(name)), m_pManager(manager), m_pLog(log) {}

    // A user change of the field inside its own bracket.
    void Set(int newValue) {
        m_pManager->BeginAction(kURT_Undo);
        Record(kURT_Undo);
        m_pManager->EndAction(kURT_Undo);
        value = newValue;
    }

    // A change recorded inside a bracket that the caller holds.
    void SetInBracket(int newValue) {
        Record(kURT_Undo);
        value = newValue;
    }

    HRESULT OnUndo(void* packet) override { return Apply("OnUndo", kURT_Redo, packet); }
    HRESULT OnRedo(void* packet) override { return Apply("OnRedo", kURT_Undo, packet); }

    HRESULT OnRelease(void* packet) override {
        m_pLog->push_back(m_Name + " OnRelease");
        ++static_cast<sFieldPacket*>(packet)->releases;
        return S_OK;
    }

    int32_t AllocSize(void* packet) override { return static_cast<sFieldPacket*>(packet)->bytes; }

    sFieldPacket* NewPacket() {
        m_Packets.push_back(std::make_unique<sFieldPacket>(sFieldPacket{value}));
        return m_Packets.back().get();
    }

    sFieldPacket* NewestPacket() { return m_Packets.back().get(); }

    int RefCount() {
        AddRef();
        return static_cast<int>(Release());
    }

    // Number of packets that were not released exactly once.
    int BadReleases() const {
        int bad = 0;
        for (const auto& p : m_Packets)
            bad += p->releases != 1;
        return bad;
    }
    int Unreleased() const {
        int n = 0;
        for (const auto& p : m_Packets)
            n += p->releases == 0;
        return n;
    }

    int value = 0;
    bool recordInverse = true;
    HRESULT undoResultDuringApply = S_OK;  // Undo() called from inside OnUndo/OnRedo

private:
    void Record(eUndoRedoType list) { m_pManager->AddPacket(list, this, NewPacket()); }

    HRESULT Apply(const char* what, eUndoRedoType inverseList, void* data) {
        const auto* packet = static_cast<sFieldPacket*>(data);
        m_pLog->push_back(m_Name + " " + what + " " + std::to_string(packet->previous) +
                          " busy=" + std::to_string(m_pManager->IsBusy()));
        undoResultDuringApply = m_pManager->Undo();
        if (recordInverse) {
            m_pManager->BeginAction(inverseList);
            Record(inverseList);
            m_pManager->EndAction(inverseList);
        }
        value = packet->previous;
        return S_OK;
    }

    std::string m_Name;
    IUndoManager* m_pManager;
    std::vector<std::string>* m_pLog;
    std::vector<std::unique_ptr<sFieldPacket>> m_Packets;
};

class UndoManagerTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(AppObjCreate(), S_OK);
        ASSERT_EQ(UndoManagerCreate(), S_OK);
        if (initialise) {
            ASSERT_EQ(AppObjInit(), S_OK);
        }
        manager = static_cast<IUndoManager*>(_AppGetObj(IID_IUndoManager));
        ASSERT_NE(manager, nullptr);
    }

    void TearDown() override {
        DestroyManager();
        for (cFieldOwner* owner : owners) {
            EXPECT_EQ(owner->BadReleases(), 0) << "a packet was not released exactly once";
            EXPECT_EQ(owner->RefCount(), 1) << "the manager still holds the owner";
            owner->Release();
        }
    }

    // Ends the application object, which takes the manager with it.
    void DestroyManager() {
        if (!manager)
            return;
        manager->Release();
        manager = nullptr;
        AppObjTerm();
        AppObjDestroy();
    }

    // Leaves packets on both lists and in an open action, then ends the
    // application object. An initialised manager lets its packets go at Term,
    // while every owner is still intact; otherwise its destruction does.
    void FillAndEnd() {
        cFieldOwner* a = MakeOwner("a");
        cFieldOwner* b = MakeOwner("b");
        a->Set(1);
        b->Set(2);
        a->Set(3);
        manager->Undo();
        manager->BeginAction(kURT_Undo);
        b->SetInBracket(4);

        EXPECT_EQ(a->Unreleased(), 2);
        EXPECT_EQ(b->Unreleased(), 2);
        manager->Release();
        manager = nullptr;
        AppObjTerm();
        EXPECT_EQ(a->Unreleased(), initialise ? 0 : 2);
        EXPECT_EQ(b->Unreleased(), initialise ? 0 : 2);
        AppObjDestroy();
        EXPECT_EQ(a->Unreleased(), 0);
        EXPECT_EQ(b->Unreleased(), 0);
        // TearDown checks exactly-once and the owners' counts.
    }

    cFieldOwner* MakeOwner(const char* name) {
        owners.push_back(new cFieldOwner(name, manager, &log));
        return owners.back();
    }

    bool initialise = true;
    IUndoManager* manager = nullptr;
    std::vector<cFieldOwner*> owners;
    std::vector<std::string> log;
};

TEST_F(UndoManagerTest, IsAMemberOfTheApplicationObject) {
    void* control = nullptr;
    ASSERT_EQ(manager->QueryInterface(IID_ICompoundControl, &control), S_OK);
    void* unknown = nullptr;
    ASSERT_EQ(manager->QueryInterface(IID_IUnknown, &unknown), S_OK);
    EXPECT_EQ(control, unknown);
    static_cast<IUnknown*>(control)->Release();
    static_cast<IUnknown*>(unknown)->Release();
    void* none = &control;
    EXPECT_EQ(manager->QueryInterface(IID_IUndoRedoNotify, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
}

TEST_F(UndoManagerTest, NestedBracketsFormOneActionUndoneInReverse) {
    cFieldOwner* a = MakeOwner("a");
    cFieldOwner* b = MakeOwner("b");
    manager->BeginAction(kURT_Undo);
    a->SetInBracket(1);
    manager->BeginAction(kURT_Undo);
    b->Set(2);  // its own bracket nests too
    manager->EndAction(kURT_Undo);
    a->SetInBracket(3);
    EXPECT_EQ(manager->CanUndo(), 0) << "the action is still open";
    manager->EndAction(kURT_Undo);

    ASSERT_EQ(manager->CanUndo(), 1);
    EXPECT_EQ(manager->Undo(), S_OK);
    EXPECT_EQ(a->value, 0);
    EXPECT_EQ(b->value, 0);
    const std::vector<std::string> replay(log.begin(), log.begin() + 4);
    EXPECT_EQ(replay,
              (std::vector<std::string>{"a OnUndo 1 busy=1", "b OnUndo 0 busy=1", "a OnUndo 0 busy=1", "a OnRelease"}));
    EXPECT_EQ(manager->CanUndo(), 0);
    EXPECT_EQ(manager->Undo(), S_FALSE);

    // The three inverse packets came back as one redoable action.
    log.clear();
    EXPECT_EQ(manager->Redo(), S_OK);
    EXPECT_EQ(a->value, 3);
    EXPECT_EQ(b->value, 2);
    EXPECT_EQ(manager->CanRedo(), 0);
}

TEST_F(UndoManagerTest, UndoRedoCyclesRestoreEveryState) {
    cFieldOwner* a = MakeOwner("a");
    a->Set(1);
    a->Set(2);
    a->Set(3);

    struct sStep {
        HRESULT (IUndoManager::*op)();
        HRESULT result;
        int value;
        BOOL canUndo;
        BOOL canRedo;
    };
    const sStep steps[] = {
        {&IUndoManager::Undo, S_OK, 2, 1, 1}, {&IUndoManager::Undo, S_OK, 1, 1, 1},
        {&IUndoManager::Redo, S_OK, 2, 1, 1}, {&IUndoManager::Undo, S_OK, 1, 1, 1},
        {&IUndoManager::Undo, S_OK, 0, 0, 1}, {&IUndoManager::Undo, S_FALSE, 0, 0, 1},
        {&IUndoManager::Redo, S_OK, 1, 1, 1}, {&IUndoManager::Redo, S_OK, 2, 1, 1},
        {&IUndoManager::Redo, S_OK, 3, 1, 0}, {&IUndoManager::Redo, S_FALSE, 3, 1, 0},
        {&IUndoManager::Undo, S_OK, 2, 1, 1},
    };
    int i = 0;
    for (const sStep& step : steps) {
        EXPECT_EQ((manager->*step.op)(), step.result) << "step " << i;
        EXPECT_EQ(a->value, step.value) << "step " << i;
        EXPECT_EQ(manager->CanUndo(), step.canUndo) << "step " << i;
        EXPECT_EQ(manager->CanRedo(), step.canRedo) << "step " << i;
        ++i;
    }
    // Every replayed packet was handed back as soon as its action was applied;
    // what is left are the two undo actions and the one redo action.
    EXPECT_EQ(a->Unreleased(), 3);
}

TEST_F(UndoManagerTest, ANewActionDropsTheRedoList) {
    cFieldOwner* a = MakeOwner("a");
    cFieldOwner* b = MakeOwner("b");
    a->Set(1);
    a->Set(2);
    manager->Undo();
    manager->Undo();
    ASSERT_EQ(manager->CanRedo(), 1);
    ASSERT_EQ(a->Unreleased(), 2);  // the two redo packets

    b->Set(5);
    EXPECT_EQ(manager->CanRedo(), 0);
    EXPECT_EQ(a->Unreleased(), 0) << "the redo actions are released at once";
    EXPECT_EQ(manager->Redo(), S_FALSE);
    EXPECT_EQ(a->value, 0);

    // An empty bracket is no new action and leaves the redo list alone.
    manager->Undo();
    manager->BeginAction(kURT_Undo);
    manager->EndAction(kURT_Undo);
    EXPECT_EQ(manager->CanRedo(), 1);
}

TEST_F(UndoManagerTest, BusyOnlyWhileReplayingAndReplayDoesNotNest) {
    cFieldOwner* a = MakeOwner("a");
    EXPECT_EQ(manager->IsBusy(), 0);
    a->Set(1);
    a->undoResultDuringApply = S_OK;
    manager->Undo();
    EXPECT_EQ(log.front(), "a OnUndo 0 busy=1");
    EXPECT_EQ(a->undoResultDuringApply, E_FAIL);
    EXPECT_EQ(manager->IsBusy(), 0);
    log.clear();
    manager->Redo();
    EXPECT_EQ(log.front(), "a OnRedo 1 busy=1");
    EXPECT_EQ(manager->IsBusy(), 0);
}

TEST_F(UndoManagerTest, NoReplayInsideAnOpenBracket) {
    cFieldOwner* a = MakeOwner("a");
    a->Set(1);
    manager->BeginAction(kURT_Redo);
    EXPECT_EQ(manager->CanUndo(), 0);
    EXPECT_EQ(manager->Undo(), E_FAIL);
    manager->EndAction(kURT_Redo);
    EXPECT_EQ(a->value, 1);
    EXPECT_EQ(manager->Undo(), S_OK);
    EXPECT_EQ(a->value, 0);
}

TEST_F(UndoManagerTest, AnActionWhoseOwnersRecordNothingIsNotRedoable) {
    cFieldOwner* a = MakeOwner("a");
    a->Set(1);
    a->recordInverse = false;
    EXPECT_EQ(manager->Undo(), S_OK);
    EXPECT_EQ(a->value, 0);
    EXPECT_EQ(manager->CanRedo(), 0);
    EXPECT_EQ(a->Unreleased(), 0);
}

TEST_F(UndoManagerTest, ClearReleasesBothListsAndTheOpenAction) {
    cFieldOwner* a = MakeOwner("a");
    a->Set(1);
    a->Set(2);
    a->Set(3);
    manager->Undo();
    manager->BeginAction(kURT_Undo);
    a->SetInBracket(4);
    EXPECT_EQ(a->RefCount(), 1 + 4) << "one reference per packet held";

    cCritMsgCapture messages;
    EXPECT_EQ(manager->Clear(), S_OK);
    EXPECT_EQ(a->Unreleased(), 0);
    EXPECT_EQ(a->RefCount(), 1);
    EXPECT_EQ(manager->CanUndo(), 0);
    EXPECT_EQ(manager->CanRedo(), 0);

    // The bracket is still open and closes without complaint.
    a->SetInBracket(5);
    manager->EndAction(kURT_Undo);
    EXPECT_EQ(messages.Count(), 0u);
    EXPECT_EQ(manager->Undo(), S_OK);
    EXPECT_EQ(a->value, 4);
}

// The application object's end releases every packet, whether the manager
// was initialised (Term) or not (destruction).
class UndoManagerUninitialisedTest : public UndoManagerTest {
protected:
    UndoManagerUninitialisedTest() { initialise = false; }
};

TEST_F(UndoManagerTest, TheApplicationObjectsEndReleasesEveryPacket) { FillAndEnd(); }
TEST_F(UndoManagerUninitialisedTest, TheApplicationObjectsEndReleasesEveryPacket) { FillAndEnd(); }

TEST_F(UndoManagerTest, PacketsAfterTermAreHandedBackAtOnce) {
    cFieldOwner* a = MakeOwner("a");
    AppObjTerm();
    a->Set(1);
    EXPECT_EQ(a->Unreleased(), 0);
    EXPECT_EQ(a->RefCount(), 1);
    EXPECT_EQ(manager->CanUndo(), 0);
}

TEST_F(UndoManagerTest, DerivedChangesAreNeitherRecordedNorReplayed) {
    cFieldOwner* a = MakeOwner("a");
    cFieldOwner* c = MakeOwner("c");
    manager->BeginAction(kURT_Undo);
    a->SetInBracket(1);
    manager->BeginDerivedChange();
    EXPECT_NE(manager->IsBusy(), 0);
    c->Set(5);  // handed back at once
    manager->EndDerivedChange();
    EXPECT_EQ(manager->IsBusy(), 0);
    manager->EndAction(kURT_Undo);
    EXPECT_EQ(c->Unreleased(), 0);

    // A derived change alone makes no action.
    manager->BeginDerivedChange();
    c->Set(6);
    manager->EndDerivedChange();
    EXPECT_EQ(c->Unreleased(), 0);

    manager->Undo();
    EXPECT_EQ(a->value, 0);
    EXPECT_EQ(c->value, 6);
    EXPECT_EQ(manager->CanUndo(), 0);
    manager->Redo();
    EXPECT_EQ(a->value, 1);
}

// The explicit inverses that a replay records stay, also when the replayed
// change derives further changes.
TEST_F(UndoManagerTest, AReplayRecordsItsInversesInsideADerivedChange) {
    cFieldOwner* a = MakeOwner("a");
    a->Set(1);
    manager->BeginDerivedChange();
    manager->EndDerivedChange();
    a->undoResultDuringApply = S_OK;
    manager->Undo();
    EXPECT_EQ(manager->CanRedo(), 1);
    manager->Redo();
    EXPECT_EQ(a->value, 1);
}

// Sizes are the owners' AllocSize and the manager's own record of each
// action and packet; past the budget the oldest actions go, on both lists,
// and the newest one of a list always stays.
TEST_F(UndoManagerTest, TheHistoryIsSizedAndHeldWithinItsBudget) {
    ASSERT_TRUE(SUCCEEDED(ConfigCreate(cFileSpec(""))));
    cFieldOwner* a = MakeOwner("a");
    a->Set(1);
    // Each action of one packet keeps its own record beside the owner's.
    const int64_t packet = manager->GetHistorySize();
    EXPECT_GT(packet, static_cast<int64_t>(sizeof(sFieldPacket) + UndoHeapBytes(16)));
    for (int i = 2; i <= 4; ++i)
        a->Set(i);
    EXPECT_EQ(manager->GetHistorySize(), 4 * packet);

    // A budget of one kilobyte holds 1024 / packet actions.
    g_pConfig->Set(kUndoBudgetKey, "1");
    const int64_t fits = 1024 / packet;
    for (int i = 5; i <= 4 + 2 * fits; ++i)
        a->Set(i);
    EXPECT_EQ(manager->GetHistorySize(), fits * packet);
    EXPECT_EQ(a->Unreleased(), fits);
    int undone = 0;
    while (manager->Undo() == S_OK)
        ++undone;
    EXPECT_EQ(undone, fits);
    EXPECT_EQ(a->value, 4 + fits);
    EXPECT_EQ(manager->GetHistorySize(), fits * packet);

    // A budget of 0 keeps the newest action only.
    g_pConfig->Set(kUndoBudgetKey, "0");
    manager->Redo();
    manager->Redo();
    a->Set(100);
    EXPECT_EQ(manager->GetHistorySize(), packet);
    EXPECT_EQ(manager->Undo(), S_OK);
    EXPECT_EQ(a->value, 6 + fits);
    EXPECT_EQ(manager->Undo(), S_FALSE);
    ConfigDestroy();
}

// Every action gets a number of its own, the same in all its brackets. An
// owner may still grow a packet of the open action: the action is sized when
// it closes.
TEST_F(UndoManagerTest, ActionsAreNumberedAndSizedWhenTheyClose) {
    cFieldOwner* a = MakeOwner("a");
    a->Set(1);
    const int64_t one = manager->GetHistorySize();
    manager->Clear();

    EXPECT_EQ(manager->GetOpenAction(kURT_Undo), 0);
    manager->BeginAction(kURT_Undo);
    const int32_t action = manager->GetOpenAction(kURT_Undo);
    EXPECT_NE(action, 0);
    EXPECT_EQ(manager->GetOpenAction(kURT_Redo), 0);
    manager->BeginAction(kURT_Undo);
    EXPECT_EQ(manager->GetOpenAction(kURT_Undo), action);
    a->SetInBracket(2);
    manager->EndAction(kURT_Undo);
    a->NewestPacket()->bytes += 1000;
    EXPECT_EQ(manager->GetHistorySize(), 0);
    manager->EndAction(kURT_Undo);
    EXPECT_EQ(manager->GetOpenAction(kURT_Undo), 0);
    EXPECT_EQ(manager->GetHistorySize(), one + 1000);

    manager->BeginAction(kURT_Undo);
    EXPECT_NE(manager->GetOpenAction(kURT_Undo), action);
    manager->EndAction(kURT_Undo);
}

TEST_F(UndoManagerTest, UnbracketedPacketIsItsOwnActionWithAMessage) {
    cFieldOwner* a = MakeOwner("a");
    a->Set(1);
    cCritMsgCapture messages;
    manager->AddPacket(kURT_Undo, a, a->NewPacket());
    a->value = 2;
    EXPECT_EQ(messages.CountOf("Undo packet added outside an action"), 1u);

    EXPECT_EQ(manager->Undo(), S_OK);
    EXPECT_EQ(a->value, 1) << "only the unbracketed change is undone";
    EXPECT_EQ(manager->Undo(), S_OK);
    EXPECT_EQ(a->value, 0);
}

TEST_F(UndoManagerTest, ApplyingRecordsInsideTheReplayWithoutMessages) {
    cFieldOwner* a = MakeOwner("a");
    a->Set(1);
    cCritMsgCapture messages;
    manager->Undo();
    manager->Redo();
    EXPECT_EQ(messages.Count(), 0u);
    EXPECT_EQ(a->value, 1);
}

TEST_F(UndoManagerTest, CallerFaultsAreReportedAndChangeNothing) {
    cFieldOwner* a = MakeOwner("a");
    a->Set(1);
    cCritMsgCapture messages;

    EXPECT_EQ(manager->EndAction(kURT_Undo), E_FAIL);
    EXPECT_EQ(messages.CountOf("EndAction without BeginAction"), 1u);
    EXPECT_EQ(manager->EndDerivedChange(), E_FAIL);
    EXPECT_EQ(messages.CountOf("EndDerivedChange without BeginDerivedChange"), 1u);
    EXPECT_EQ(manager->BeginAction(static_cast<eUndoRedoType>(2)), E_FAIL);
    EXPECT_EQ(manager->EndAction(static_cast<eUndoRedoType>(-1)), E_FAIL);

    // A packet for an unknown list goes straight back to its owner.
    sFieldPacket* stray = a->NewPacket();
    EXPECT_EQ(manager->AddPacket(static_cast<eUndoRedoType>(7), a, stray), E_FAIL);
    EXPECT_EQ(stray->releases, 1);
    EXPECT_EQ(messages.CountOf("Unknown undo list"), 3u);

    sFieldPacket orphan{0};
    EXPECT_EQ(manager->AddPacket(kURT_Undo, nullptr, &orphan), E_FAIL);
    EXPECT_EQ(messages.CountOf("Undo packet without owner"), 1u);

    EXPECT_EQ(manager->PreSave(), S_OK);
    EXPECT_EQ(manager->Undo(), S_OK);
    EXPECT_EQ(a->value, 0);
    EXPECT_EQ(manager->CanUndo(), 0);
}

TEST_F(UndoManagerTest, ConsoleCommandsUndoAndRedoTheLastAction) {
    cFieldOwner* a = MakeOwner("a");
    a->Set(1);
    a->Set(2);
    cConsoleCapture console;

    EXPECT_EQ(CmdExecute("undo"), S_OK);
    EXPECT_EQ(a->value, 1);
    EXPECT_EQ(CmdExecute("undo"), S_OK);
    EXPECT_EQ(a->value, 0);
    EXPECT_EQ(console.Text(), "");
    EXPECT_EQ(CmdExecute("undo"), S_FALSE);
    EXPECT_EQ(console.Text(), "Nothing to undo\n");

    console.Clear();
    EXPECT_EQ(CmdExecute("redo"), S_OK);
    EXPECT_EQ(CmdExecute("redo"), S_OK);
    EXPECT_EQ(a->value, 2);
    EXPECT_EQ(CmdExecute("redo"), S_FALSE);
    EXPECT_EQ(console.Text(), "Nothing to redo\n");

    console.Clear();
    manager->BeginAction(kURT_Undo);
    EXPECT_EQ(CmdExecute("undo"), E_FAIL);
    manager->EndAction(kURT_Undo);
    EXPECT_EQ(console.Text(), "Cannot undo now\n");
    EXPECT_EQ(a->value, 2);
}

TEST(UndoCommands, WithoutAnUndoManagerReportOnTheConsole) {
    cConsoleCapture console;
    EXPECT_EQ(CmdExecute("undo"), E_FAIL);
    EXPECT_EQ(CmdExecute("redo"), E_FAIL);
    EXPECT_EQ(console.Text(), "No undo manager\nNo undo manager\n");
}

}  // namespace
