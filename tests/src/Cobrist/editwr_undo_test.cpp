// The undo recorder: which changes become packets, what a packet holds, and
// undo and redo through the editor's undo manager.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Cobrist/EditWRUndo.h"
#include "Cobrist/ibrushgrp.h"
#include "Cobrist/ibrushset.h"
#include "cobrist_recorders.h"
#include "cobrist_testbrush.h"
#include "cobrist_world.h"
#include "comtools/apis/ipointer.h"
#include "cpptools/apis/vecinl.h"
#include "persist_support.h"
#include "quillon/critmsg.h"

namespace {

// The recorder with a fake undo manager that keeps every packet.
class UndoRecorderTest : public CobristWorldTest {
protected:
    // Leaves out the world's own undo manager and registers the fake one from extraMembers
    // instead, so m_pUndo is set while the world is being put together. The lambda captures the
    // fixture, which outlives the world.
    cCobristWorld::sOptions WorldOptions() override {
        cCobristWorld::sOptions options;
        options.undoManager = false;
        options.extraMembers = [this] { m_pUndo = RegisterFakeUndoManager(nullptr); };
        return options;
    }

    // The packets go first, while the world still stands, because they can hold references on
    // brushes. The fixture's own brush references follow, and the base class takes the world down
    // last.
    void TearDown() override {
        m_pUndo->Clear();
        for (cTestBrush* brush : m_Brushes)
            brush->Release();
        CobristWorldTest::TearDown();
    }

    // m_Brushes keeps the reference that comes with the new brush until TearDown. A test can
    // therefore still use its pointer after DestroyBrush.
    cTestBrush* NewBrush(int32_t space = 0) {
        m_Brushes.push_back(CreateTestBrush(WR(), space));
        return m_Brushes.back();
    }

    // Lists undo and redo packets together, in the order they arrived; the list field of a packet
    // tells which one it went to.
    std::vector<eUndoType> Types() const {
        std::vector<eUndoType> types;
        for (const auto& p : m_pUndo->m_Packets)
            types.push_back(static_cast<sEditWRUndoData*>(p.packet)->type);
        return types;
    }

    sEditWRUndoData* Packet(size_t i) const { return static_cast<sEditWRUndoData*>(m_pUndo->m_Packets[i].packet); }
    // Every packet's owner is taken to be the same recorder, so the first one will do. At least
    // one packet must be present, so fetch the recorder before a Clear or after a new change.
    IUndoRedoNotify* Recorder() const { return m_pUndo->m_Packets[0].owner; }

    cFakeUndoManager* m_pUndo = nullptr;
    std::vector<cTestBrush*> m_Brushes;
};

using TypeList = std::vector<eUndoType>;

// Each statement makes one packet, in order: creation, move, flag, face change, destruction. No
// action is open around them, so each change has to open and close one itself; m_OpenActions back
// at 0 shows that the calls pair up.
TEST_F(UndoRecorderTest, EachKindOfChangeMakesItsPacketInsideAnAction) {
    cTestBrush* brush = NewBrush();
    brush->SetPosition(vec3f(1, 2, 3));
    brush->SetFlag(kBF_Hollow, 1);
    brush->NotifyChange(kBM_PreMaterial);
    WR()->DestroyBrush(brush);
    EXPECT_EQ(Types(), (TypeList{kUT_Create, kUT_Modify, kUT_Flag, kUT_Modify, kUT_Destroy}));
    EXPECT_EQ(m_pUndo->m_PacketsOutside, 0);
    EXPECT_EQ(m_pUndo->m_OpenActions, 0);
    for (const auto& p : m_pUndo->m_Packets)
        EXPECT_EQ(p.list, kURT_Undo);
    // Create and destroy packets hold the brush itself.
    EXPECT_EQ(Packet(0)->data, static_cast<void*>(static_cast<IEditBrush*>(brush)));
    // The cast to IEditBrush comes before the one to void because a void pointer compares by plain
    // address, and the interface may sit at a different address than the cTestBrush object.
    EXPECT_EQ(Packet(4)->data, static_cast<void*>(static_cast<IEditBrush*>(brush)));
}

TEST_F(UndoRecorderTest, PacketsHoldTheStateFromBeforeTheChange) {
    cTestBrush* brush = NewBrush();
    brush->SetFlags(kBF_Hollow);
    brush->SetPosition(vec3f(1, 2, 3));
    brush->SetFlags(kBF_Subtraction);
    ASSERT_EQ(Types(), (TypeList{kUT_Create, kUT_Flag, kUT_Modify, kUT_Flag}));
    // The last SetFlags replaced kBF_Hollow with kBF_Subtraction, so the packet has to hold the
    // value that was replaced, not the new one.
    EXPECT_EQ(static_cast<sEditWRUndoFlag*>(Packet(3)->data)->flags, kBF_Hollow);
    auto* modify = static_cast<sEditWRUndoModify*>(Packet(2)->data);
    // The whole record from before the move: the position is still 0, 0, 0.
    cAutoIPtr<cTestBrush> copy(new cTestBrush);
    // Rewinds the stream so that Read starts at the first byte of the record, wherever recording
    // left the position.
    modify->pStream->Seek(0, 0);
    copy->Read(modify->pStream, 0xFFFF);
    EXPECT_EQ(copy->GetPosition().x, 0.0f);
    EXPECT_EQ(copy->GetFlags(), kBF_Hollow);
}

// Every packet counts what it keeps alive: its own records, its streams with
// their bytes, and the brush of a destruction, which only the history holds
// (a created brush lives in the world).
TEST_F(UndoRecorderTest, EveryPacketCountsWhatItKeepsAlive) {
    cTestBrush* brush = NewBrush();
    // The name has to be long enough for a heap block, or the HeapBytes check below could not tell
    // a brush counted with its name from a bare one.
    brush->SetName("a name long enough to take a block of its own");
    brush->SetPosition(vec3f(1, 2, 3));
    brush->SetFlag(kBF_Hollow, 1);
    WR()->DestroyBrush(brush);
    ASSERT_EQ(Types(), (TypeList{kUT_Create, kUT_Modify, kUT_Flag, kUT_Destroy}));
    IUndoRedoNotify* recorder = Recorder();
    // A creation packet does not count its brush, so its size is the baseline: the other kinds
    // must come to this much plus what they keep alive themselves.
    const int32_t created = recorder->AllocSize(Packet(0));
    EXPECT_GT(created, 0);
    EXPECT_GT(recorder->AllocSize(Packet(2)), created);
    const auto* modify = static_cast<sEditWRUndoModify*>(Packet(1)->data);
    EXPECT_GT(recorder->AllocSize(Packet(1)), created + modify->pStream->GetSize());
    EXPECT_GT(brush->HeapBytes(), UndoHeapBytes(sizeof(cEditBrush)));  // with its name's block
    // An exact sum: the packet's own record, as for a creation, plus the whole brush. The brush
    // can still be measured after its destruction because m_Brushes holds a reference.
    EXPECT_EQ(recorder->AllocSize(Packet(3)), created + brush->HeapBytes());
}

// One action keeps one packet of each brush's state: its state from before
// the action, whatever the brush went through; applying the packet records
// the state from after the action.
TEST_F(UndoRecorderTest, OneActionKeepsEachBrushsStateFromBeforeItOnce) {
    struct sCase {
        const char* name;
        std::function<void(cTestBrush*)> edit;
        eUndoType type;
    };
    // Each case lists its edits and the type of the one packet that must remain. A flag packet is
    // enough only while nothing but flags changes; as soon as a move or face change joins in, the
    // full record is needed.
    const sCase cases[] = {
        {"two moves",
         [](cTestBrush* b) {
             b->SetPosition(vec3f(1, 0, 0));
             b->SetPosition(vec3f(2, 0, 0));
         },
         kUT_Modify},
        {"a move, then a flag",
         [](cTestBrush* b) {
             b->SetPosition(vec3f(1, 0, 0));
             b->SetFlag(kBF_Hollow, 1);
         },
         kUT_Modify},
        {"a flag, then a move and faces",
         [](cTestBrush* b) {
             // The hardest order: the flag change is recorded first, yet the one packet left must
             // be a kUT_Modify whose record still has the flags at 0, not at kBF_Hollow as they
             // are when the move begins.
             b->SetFlag(kBF_Hollow, 1);
             b->SetPosition(vec3f(1, 0, 0));
             b->NotifyChange(kBM_PreMaterial);
         },
         kUT_Modify},
        {"two flags",
         [](cTestBrush* b) {
             // The packet must keep flags 0 from before the first call. Recording at the second
             // call would give kBF_Hollow, and undo would then stop halfway.
             b->SetFlag(kBF_Hollow, 1);
             b->SetFlag(kBF_Subtraction, 1);
         },
         kUT_Flag},
    };
    // Turns everything the brush writes into bytes, so comparing two states covers the whole
    // record and not just the fields a case touches.
    auto record = [](IEditBrush* brush) { return BytesWritten([brush](INxStream* s) { brush->Write(s); }); };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        cTestBrush* brush = NewBrush();
        // Drops the creation packet, so that index 0 is the packet of the edits below.
        m_pUndo->Clear();
        const tBytes before = record(brush);
        m_pUndo->BeginAction(kURT_Undo);
        c.edit(brush);
        m_pUndo->EndAction(kURT_Undo);
        ASSERT_EQ(Types(), TypeList{c.type});
        if (c.type == kUT_Modify) {
            EXPECT_EQ(StreamBytes(static_cast<sEditWRUndoModify*>(Packet(0)->data)->pStream), before);
        } else {
            EXPECT_EQ(static_cast<sEditWRUndoFlag*>(Packet(0)->data)->flags, 0);
        }
        // Taken before OnUndo changes the brush, to compare with the inverse packet recorded then.
        const tBytes after = record(brush);

        // Called directly, the recorder needs the busy state set by hand. It keeps the restoring
        // from being recorded as a new change, while the inverse packet is still added, which
        // gives the two packets expected below.
        m_pUndo->m_Busy = true;
        EXPECT_EQ(Recorder()->OnUndo(Packet(0)), S_OK);
        m_pUndo->m_Busy = false;
        EXPECT_EQ(record(brush), before);
        ASSERT_EQ(Types(), (TypeList{c.type, c.type}));
        if (c.type == kUT_Modify) {
            EXPECT_EQ(StreamBytes(static_cast<sEditWRUndoModify*>(Packet(1)->data)->pStream), after);
        }
    }
}

// A brush made in the action is undone with its creation, as it is at the
// end of the action; the next action records its changes again.
TEST_F(UndoRecorderTest, WhatTheActionThatCreatesABrushDoesToItIsUndoneWithTheCreation) {
    // The action is open before the brush exists, so the creation packet covers the three changes
    // that follow. The move after EndAction falls outside it and adds the single kUT_Modify.
    m_pUndo->BeginAction(kURT_Undo);
    cTestBrush* brush = NewBrush();
    brush->SetPosition(vec3f(1, 0, 0));
    brush->SetFlag(kBF_Hollow, 1);
    brush->NotifyChange(kBM_PreMaterial);
    m_pUndo->EndAction(kURT_Undo);
    brush->SetPosition(vec3f(2, 0, 0));
    EXPECT_EQ(Types(), (TypeList{kUT_Create, kUT_Modify}));
}

// A packet the undo manager lets go while its action is still open is no
// longer the brush's: its next change in the action is recorded again.
TEST_F(UndoRecorderTest, APacketLetGoInTheOpenActionIsRecordedAgain) {
    // Made before the action opens; otherwise its creation would cover the later changes and no
    // packet would be expected at all.
    cTestBrush* brush = NewBrush();
    m_pUndo->BeginAction(kURT_Undo);
    brush->SetFlag(kBF_Hollow, 1);
    // Frees the flag packet without closing the action. If the recorder still took the brush as
    // covered, the move below would leave no packet, and undo could not bring the old position
    // back.
    m_pUndo->Clear();
    brush->SetPosition(vec3f(1, 0, 0));
    m_pUndo->EndAction(kURT_Undo);
    EXPECT_EQ(Types(), TypeList{kUT_Modify});
}

TEST_F(UndoRecorderTest, DerivedAndSpacelessChangesAreNotRecorded) {
    cTestBrush* fragment = NewBrush();
    fragment->SetFlags(kBF_SubResult);
    cTestBrush* wall = NewBrush();
    wall->SetFlags(kBF_HollowResult);
    cTestBrush* nowhere = NewBrush(kNoEditSpace);
    // Creating the brushes and setting their flags may leave packets of their own; only the
    // changes from here on count.
    m_pUndo->Clear();

    for (cTestBrush* brush : {fragment, wall, nowhere}) {
        brush->SetPosition(vec3f(1, 0, 0));
        brush->NotifyChange(kBM_PreMaterial);
        brush->SetFlag(kBF_Hollow, 1);
    }
    WR()->DestroyBrush(fragment);
    EXPECT_EQ(Types(), TypeList{});
}

// A group member edited on its own records its change like any brush; its
// refused destruction records nothing.
TEST_F(UndoRecorderTest, AGroupMemberRecordsItsOwnChanges) {
    cTestBrush* member = NewBrush();
    // Membership is set by hand through the flag and the ID, without going through a group's
    // AddBrushes.
    member->SetFlags(kBF_Grouped);
    member->SetGroupID(1);
    m_pUndo->Clear();
    member->SetPosition(vec3f(1, 0, 0));
    member->NotifyChange(kBM_PreMaterial);
    member->SetFlag(kBF_Hollow, 1);
    cCritMsgCapture messages;
    EXPECT_EQ(WR()->DestroyBrush(member), E_FAIL);
    EXPECT_EQ(Types(), (TypeList{kUT_Modify, kUT_Modify, kUT_Flag}));
}

TEST_F(UndoRecorderTest, NothingIsRecordedWhileTheUndoManagerIsBusy) {
    // Set before the brush is made, so that creation, move and saving the world are all covered.
    // m_PreSaves has to stay at 0 as well.
    m_pUndo->m_Busy = true;
    cTestBrush* brush = NewBrush();
    brush->SetPosition(vec3f(1, 0, 0));
    WR()->Write(cAutoIPtr<INxBufStream>(CreateEmptyNxBufStream(0, 0x100)));
    EXPECT_EQ(Types(), TypeList{});
    EXPECT_EQ(m_pUndo->m_PreSaves, 0);
}

// A membership change is recorded before it: the group's record with the
// records of the brushes it concerns. The change itself records nothing.
TEST_F(UndoRecorderTest, MembershipChangesRecordTheGroupWithTheBrushesTheyConcern) {
    cTestBrush* a = NewBrush();
    cTestBrush* b = NewBrush();
    cAutoIPtr<IBrushGroup> group(WR()->CreateGroup(0));
    cAutoIPtr<IEditBrush> groupBrush(QueryInterfacePtr<IEditBrush>(group, IID_IEditBrush));
    m_pUndo->Clear();
    IEditBrush* brushes[] = {a, b};
    // Neither these notices nor the next ones carry kGE_PreMembers, so they must leave no packet.
    // Only the call that announces the change beforehand records.
    WR()->NotifyGroupEdit(group, 0, nullptr, kGE_Create);
    WR()->NotifyGroupEdit(group, 2, brushes, kGE_AddBrushes | kGE_RemoveBrushes | kGE_Destroy);
    EXPECT_EQ(Types(), TypeList{});
    const ULONG before = RefCount(a);
    WR()->NotifyGroupEdit(group, 2, brushes, kGE_PreMembers);
    ASSERT_EQ(Types(), TypeList{kUT_Modify});
    auto* record = static_cast<sEditWRUndoModify*>(Packet(0)->data);
    EXPECT_EQ(record->pBrush, groupBrush);
    ASSERT_EQ(record->followers.Size(), 2u);
    EXPECT_EQ(record->followers[1].pBrush, static_cast<IEditBrush*>(b));
    // Each follower's record holds a reference on its brush, so the brush stays alive as long as
    // the packet does. Clearing the packets must bring the count back to where it was.
    EXPECT_EQ(RefCount(a), before + 1);
    EXPECT_GT(Recorder()->AllocSize(Packet(0)), record->pStream->GetSize() + record->followers[0].pStream->GetSize() +
                                                    record->followers[1].pStream->GetSize());
    m_pUndo->Clear();
    EXPECT_EQ(RefCount(a), before);
}

// Undoing a removal puts the members back exactly where they were, also when
// a member had moved on its own inside a turned group.
TEST_F(UndoRecorderTest, UndoingARemovalPutsTheMembersBackWhereTheyWere) {
    cAutoIPtr<IBrushGroup> group(WR()->CreateGroup(0));
    ASSERT_NE(group, nullptr);
    cAutoIPtr<IEditBrush> groupBrush(QueryInterfacePtr<IEditBrush>(group, IID_IEditBrush));
    cTestBrush* a = NewBrush();
    cTestBrush* b = NewBrush();
    b->SetPosition(vec3f(4, 0, 0));
    {
        cAutoIPtr<IBrushSet> set(WR()->CreateBrushSet());
        set->AddBrush(a);
        set->AddBrush(b);
        ASSERT_EQ(group->AddBrushes(set), S_OK);
    }
    const mat3f quarterTurnZ(vec3f(0, 1, 0), vec3f(-1, 0, 0), vec3f(0, 0, 1));
    groupBrush->Rotate(quarterTurnZ, groupBrush->GetCenter());
    // Moves one member alone after the turn, so its place no longer follows from the group's
    // rotation and its original position.
    a->Translate(vec3f(3, 0, 0));
    const vec3f whereA = a->GetPosition(), whereB = b->GetPosition();
    ASSERT_EQ(group->RemoveAllBrushes(), S_OK);

    // Fetched before OnUndo, which appends the inverse packet; from then on back() would return
    // that one instead of the removal.
    void* removal = m_pUndo->m_Packets.back().packet;
    ASSERT_EQ(static_cast<sEditWRUndoData*>(removal)->type, kUT_Modify);
    m_pUndo->m_Busy = true;
    ASSERT_EQ(Recorder()->OnUndo(removal), S_OK);
    m_pUndo->m_Busy = false;

    ASSERT_EQ(group->GetNumBrushes(), 2);
    for (int axis = 0; axis < 3; ++axis) {
        SCOPED_TRACE(axis);
        // Compares for exact equality, not within a tolerance: positions worked out again through
        // the group's rotation could be off by rounding, while recorded ones come back unchanged.
        EXPECT_EQ(a->GetPosition()[axis], whereA[axis]);
        EXPECT_EQ(b->GetPosition()[axis], whereB[axis]);
    }
}

TEST_F(UndoRecorderTest, UnknownPacketTypesAreReported) {
    // Needed only for its creation packet, from which Recorder() takes the owner.
    NewBrush();
    IUndoRedoNotify* recorder = Recorder();
    // Allocated with new because OnRelease frees the record, even for a type it does not know. The
    // data pointer stays null, as there is nothing behind it to free.
    auto* packet = new sEditWRUndoData{static_cast<eUndoType>(9), nullptr};
    cCritMsgCapture messages;
    EXPECT_EQ(recorder->OnUndo(packet), E_FAIL);
    EXPECT_EQ(messages.CountOf("Unknown undo packet type! (9)"), 1u);
    EXPECT_EQ(recorder->AllocSize(packet), 0);
    EXPECT_EQ(messages.CountOf("Unhandled AllocSize in EditorWRUndo for type 9"), 1u);
    EXPECT_EQ(recorder->OnRelease(packet), S_OK);  // frees the packet record
    EXPECT_EQ(messages.CountOf("Unhandled Release in EditorWRUndo for type 9"), 1u);
}

TEST_F(UndoRecorderTest, ApplyingAPacketFirstRecordsItsInverseInTheOtherList) {
    cTestBrush* brush = NewBrush();
    brush->SetPosition(vec3f(5, 0, 0));
    IUndoRedoNotify* recorder = Recorder();
    ASSERT_EQ(Types(), (TypeList{kUT_Create, kUT_Modify}));
    m_pUndo->m_Busy = true;  // applying records nothing of its own
    // Packet 1 holds x = 0. Before applying it, the recorder stores the current x = 5 as packet 2
    // in the redo list; applying packet 2 then stores x = 0 as packet 3 in the undo list.
    EXPECT_EQ(recorder->OnUndo(Packet(1)), S_OK);
    ASSERT_EQ(Types(), (TypeList{kUT_Create, kUT_Modify, kUT_Modify}));
    EXPECT_EQ(m_pUndo->m_Packets[2].list, kURT_Redo);
    EXPECT_EQ(brush->GetPosition().x, 0.0f);
    EXPECT_EQ(recorder->OnRedo(Packet(2)), S_OK);
    EXPECT_EQ(m_pUndo->m_Packets[3].list, kURT_Undo);
    EXPECT_EQ(brush->GetPosition().x, 5.0f);
}

// The recorder with the editor's undo manager.
class UndoRedoTest : public CobristWorldTest {
protected:
    void SetUp() override {
        CobristWorldTest::SetUp();
        m_pUndo = AppGetObj<IUndoManager>(IID_IUndoManager);
    }
    // History first, then the manager's reference from SetUp, then the world, so nothing in the
    // history outlives the world it refers to.
    void TearDown() override {
        m_pUndo->Clear();
        m_pUndo->Release();
        CobristWorldTest::TearDown();
    }
    IUndoManager* m_pUndo = nullptr;
};

TEST_F(UndoRedoTest, UndoAndRedoOfAMoveAlternate) {
    cAutoIPtr<cTestBrush> brush(CreateTestBrush(WR(), 0));
    brush->SetPosition(vec3f(3, 0, 0));
    // The first round applies the packet the move recorded. The second applies packets that Undo
    // and Redo made themselves, so it fails if an inverse is incomplete.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(m_pUndo->Undo(), S_OK);
        EXPECT_EQ(brush->GetPosition().x, 0.0f);
        ASSERT_EQ(m_pUndo->Redo(), S_OK);
        EXPECT_EQ(brush->GetPosition().x, 3.0f);
    }
}

TEST_F(UndoRedoTest, UndoingACreationDestroysTheBrushAndRedoBringsTheSameOneBack) {
    // The test's own reference keeps the object alive while it is out of the world, so its address
    // can be compared after Redo.
    cAutoIPtr<cTestBrush> brush(CreateTestBrush(WR(), 0));
    const int32_t id = brush->GetID();
    ASSERT_EQ(m_pUndo->Undo(), S_OK);
    EXPECT_EQ(WR()->GetBrush(id, nullptr), nullptr);
    ASSERT_EQ(m_pUndo->Redo(), S_OK);
    cAutoIPtr<IEditBrush> found(WR()->GetBrush(id, nullptr));
    // Compares addresses: Redo must put the same object back under its old ID, not an equal copy,
    // since other packets may still point to it.
    EXPECT_EQ(found.operator IEditBrush*(), static_cast<IEditBrush*>(brush.operator cTestBrush*()));
    EXPECT_EQ(brush->GetID(), id);
}

TEST_F(UndoRedoTest, UndoingAFlagChangeRestoresTheFlags) {
    cAutoIPtr<cTestBrush> brush(CreateTestBrush(WR(), 0));
    brush->SetFlag(kBF_Subtraction, 1);
    ASSERT_EQ(m_pUndo->Undo(), S_OK);
    EXPECT_EQ(brush->GetFlags(), 0);
    ASSERT_EQ(m_pUndo->Redo(), S_OK);
    EXPECT_EQ(brush->GetFlags(), kBF_Subtraction);
}

}  // namespace
