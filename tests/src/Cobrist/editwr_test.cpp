// The world representation: edit spaces, brush creation and destruction,
// lookup, brush references, Reset, and its section of the saved world.
#include <gtest/gtest.h>

#include <vector>

#include "Cobrist/ibrushgrp.h"
#include "cobrist_recorders.h"
#include "cobrist_testbrush.h"
#include "cobrist_world.h"
#include "comtools/apis/ipointer.h"
#include "comtools/apis/objmodel.h"
#include "persist_support.h"
#include "quillon/critmsg.h"
#include "quillon/idman.h"
#include "quillon/log.h"
#include "world_check.h"

namespace {

using Strings = std::vector<std::string>;

// NewBrush leaves the creator's reference in m_Brushes, and TearDown releases it. Tests therefore
// do not release these brushes themselves, and a brush can still be asked for its ID or reference
// count after DestroyBrush or a reset of the world.
class EditorWRTest : public CobristWorldTest {
protected:
    void TearDown() override {
        for (cTestBrush* brush : m_Brushes)
            brush->Release();
        CobristWorldTest::TearDown();
    }

    // With a log, the brush records the notifications it receives itself under the name "brush",
    // whether or not a sink is connected.
    cTestBrush* NewBrush(int32_t space, cEventLog* log = nullptr) {
        m_Brushes.push_back(CreateTestBrush(WR(), space, kEBT_Solid, log));
        return m_Brushes.back();
    }

    // Spaces 1, 2 and 3, then 2 destroyed.
    void MakeSpacesWithAHole() {
        int id = 0;
        // The IDs must come out as 1, 2 and 3, because the tests below name them as literals.
        for (int expected : {1, 2, 3}) {
            ASSERT_EQ(WR()->CreateEditSpace(&id), S_OK);
            ASSERT_EQ(id, expected);
        }
        ASSERT_EQ(WR()->DestroyEditSpace(2), S_OK);
    }

    std::vector<cTestBrush*> m_Brushes;
};

// Rewinds, then reads until NxReadInt32 fails, so the stream is left at its end and a caller has
// to seek before reading it again.
std::vector<int32_t> AllInts(INxBufStream* stream) {
    stream->Seek(0, 0);
    std::vector<int32_t> values;
    int32_t value = 0;
    while (NxReadInt32(stream, &value))
        values.push_back(value);
    return values;
}

TEST_F(EditorWRTest, InitMadeEditSpaceZeroAndNothingElse) {
    ASSERT_NE(WR()->AccessEditSpace(0), nullptr);
    EXPECT_EQ(WR()->AccessEditSpace(0)->GetID(), 0);
    EXPECT_EQ(WR()->AccessEditSpace(1), nullptr);
    EXPECT_EQ(WR()->AccessEditSpace(-1), nullptr);
    IEditSpace* space = WR()->GetEditSpace(0);
    // One reference is the world's and one comes from GetEditSpace; AccessEditSpace adds none.
    EXPECT_EQ(RefCount(space), 2u);
    space->Release();
}

TEST_F(EditorWRTest, DestroyedEditSpacesLeaveAHole) {
    MakeSpacesWithAHole();
    EXPECT_NE(WR()->AccessEditSpace(1), nullptr);
    EXPECT_EQ(WR()->AccessEditSpace(2), nullptr);
    EXPECT_NE(WR()->AccessEditSpace(3), nullptr);
    EXPECT_EQ(WR()->GetEditSpace(2), nullptr);
    EXPECT_EQ(WR()->DestroyEditSpace(2), E_FAIL);
    EXPECT_EQ(WR()->DestroyEditSpace(9), E_FAIL);
    // Edit space 0 exists from Init to Term.
    EXPECT_EQ(WR()->DestroyEditSpace(0), E_FAIL);
    EXPECT_NE(WR()->AccessEditSpace(0), nullptr);
    // Space 3 lies behind the hole, so the search must step over the missing space 2 instead of
    // ending there. The -2 below matches no outcome, so a result that was not written would show.
    cTestBrush* brush = NewBrush(3);
    int space = -2;
    cAutoIPtr<IEditBrush> found(WR()->GetBrush(brush->GetID(), &space));
    EXPECT_EQ(found.operator IEditBrush*(), static_cast<IEditBrush*>(brush));
    EXPECT_EQ(space, 3);
}

TEST_F(EditorWRTest, AnUnsupportedTypeIsRefusedAndUsesUpNoID) {
    cCritMsgCapture messages;
    EXPECT_EQ(WR()->CreateBrush(static_cast<eEditBrushType>(2), 0), nullptr);
    EXPECT_EQ(messages.CountOf("Brush type 2 not supported!"), 1u);
    cAutoIPtr<IIDManager> brushIDs(WR()->GetBrushIDManager());
    EXPECT_FALSE(brushIDs->IsUsed(0));
    EXPECT_EQ(NewBrush(0)->GetID(), 0);
}

TEST_F(EditorWRTest, CreatingInAMissingEditSpaceIsRefusedBeforeAnything) {
    cCritMsgCapture messages;
    // Type and space are both wrong. One message, and not the one about the type, shows that the
    // space is checked first.
    EXPECT_EQ(WR()->PreCreateBrush(static_cast<eEditBrushType>(2), 5), nullptr);
    EXPECT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.CountOf("Brush type 2 not supported!"), 0u);
    EXPECT_EQ(NewBrush(0)->GetID(), 0);
}

TEST_F(EditorWRTest, GetBrushSearchesTheEditSpacesOnly) {
    int space1 = 0;
    WR()->CreateEditSpace(&space1);
    cTestBrush* inSpace = NewBrush(space1);
    cTestBrush* nowhere = NewBrush(kNoEditSpace);
    int space = -2;
    cAutoIPtr<IEditBrush> found(WR()->GetBrush(inSpace->GetID(), &space));
    EXPECT_EQ(found.operator IEditBrush*(), static_cast<IEditBrush*>(inSpace));
    EXPECT_EQ(space, space1);
    // The brush has an ID but sits in no space's tree, so the lookup fails. The space is written
    // all the same, as kNoEditSpace, and null may be passed when it isn't wanted.
    EXPECT_EQ(WR()->GetBrush(nowhere->GetID(), &space), nullptr);
    EXPECT_EQ(space, kNoEditSpace);
    EXPECT_EQ(WR()->GetBrush(nowhere->GetID(), nullptr), nullptr);
}

// Hears each creation and destruction bit as "<in|out> <ID> 0x<bits>":
// whether the world representation finds the brush at that moment.
class cWhereSink : public cDefaultEditorWRSink {
public:
    explicit cWhereSink(IEditorWR* wr) : m_pWR(wr) {}
    HRESULT OnBrushEdit(IEditBrush* brush, int32_t bits) override {
        if ((bits & (kBM_PreCreate | kBM_Create | kBM_PreDestroy | kBM_Destroy)) == 0)
            return S_OK;
        // Asks the world during the notification, as the answer depends on whether the tree has
        // changed yet.
        cAutoIPtr<IEditBrush> found(m_pWR->GetBrush(brush->GetID(), nullptr));
        m_Seen.push_back(cEventLog::Entry(found != nullptr ? "in" : "out", brush->GetID(), bits));
        return S_OK;
    }
    // Held without a reference: the sink has to be disconnected before the world goes.
    IEditorWR* m_pWR;
    Strings m_Seen;
};

TEST_F(EditorWRTest, ABrushIsAnnouncedBeforeItJoinsItsSpaceAndAfterItLeaves) {
    // Between the two bits of a pair the brush enters or leaves the tree. A listener can thus
    // still look up a brush at kBM_PreDestroy but no longer at kBM_Destroy, and at kBM_PreCreate
    // it must work with the pointer it was handed.
    auto* sink = new cWhereSink(WR());
    WR()->Connect(sink);
    IEditBrush* brush = WR()->CreateBrush(kEBT_Group, 0);
    ASSERT_NE(brush, nullptr);
    const int32_t id = brush->GetID();
    EXPECT_EQ(brush->GetEditSpaceID(), 0);
    EXPECT_EQ(sink->m_Seen,
              (Strings{cEventLog::Entry("out", id, kBM_PreCreate), cEventLog::Entry("in", id, kBM_Create)}));
    sink->m_Seen.clear();
    EXPECT_EQ(WR()->DestroyBrush(brush), S_OK);
    EXPECT_EQ(sink->m_Seen,
              (Strings{cEventLog::Entry("in", id, kBM_PreDestroy), cEventLog::Entry("out", id, kBM_Destroy)}));
    brush->Release();

    // A brush made in no edit space is never found.
    sink->m_Seen.clear();
    IEditBrush* loose = WR()->CreateBrush(kEBT_Group, kNoEditSpace);
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(loose->GetEditSpaceID(), kNoEditSpace);
    EXPECT_EQ(sink->m_Seen, (Strings{cEventLog::Entry("out", loose->GetID(), kBM_PreCreate),
                                     cEventLog::Entry("out", loose->GetID(), kBM_Create)}));
    WR()->DestroyBrush(loose);
    loose->Release();
    WR()->Disconnect(sink);
    sink->Release();
}

TEST_F(EditorWRTest, AGroupIsFiledAndAnnouncedAfterItsBrushWasCreated) {
    cEventLog log;
    auto* sink = new cRecordingSink("A", &log);
    WR()->Connect(sink);
    IBrushGroup* group = WR()->CreateGroup(0);
    ASSERT_NE(group, nullptr);
    cAutoIPtr<IEditBrush> brush(QueryInterfacePtr<IEditBrush>(group, IID_IEditBrush));
    const int32_t id = brush->GetID();
    // Other notifications may come in between, so just the first entry and the last two are
    // compared: the brush is announced completely before the group's 0x1.
    ASSERT_GE(log.Entries().size(), 2u);
    EXPECT_EQ(log.Entries().front(), cEventLog::Entry("sink:A", id, kBM_PreCreate));
    EXPECT_EQ(log.Entries()[log.Entries().size() - 2], cEventLog::Entry("sink:A", id, kBM_Create));
    EXPECT_EQ(log.Entries().back(), "sink:A group 0 0x1");
    {
        cAutoIPtr<IBrushGroup> filed(WR()->GetGroup(group->GetGroupID()));
        EXPECT_EQ(filed.operator IBrushGroup*(), group);
    }
    log.Clear();
    EXPECT_EQ(WR()->DestroyGroup(group), S_OK);
    ASSERT_GE(log.Entries().size(), 2u);
    // Destruction ends in the same order, the brush first and then the group with 0x2.
    EXPECT_EQ(log.Entries()[log.Entries().size() - 2], cEventLog::Entry("sink:A", id, kBM_Destroy));
    EXPECT_EQ(log.Entries().back(), "sink:A group 0 0x2");
    EXPECT_EQ(WR()->GetGroup(group->GetGroupID()), nullptr);
    group->Release();
    WR()->Disconnect(sink);
    sink->Release();
}

TEST_F(EditorWRTest, DestroyingAGroupMemberIsRefusedAndChangesNothing) {
    cEventLog log;
    auto* sink = new cRecordingSink("A", &log);
    WR()->Connect(sink);
    cTestBrush* member = NewBrush(0);
    // No group 3 exists. The ID on the brush is enough to have the destruction refused.
    member->SetGroupID(3);
    log.Clear();
    cCritMsgCapture messages;
    EXPECT_EQ(WR()->DestroyBrush(member), E_FAIL);
    EXPECT_EQ(messages.CountOf("Attempt to destroy brush that's part of a group!"), 1u);
    cAutoIPtr<IEditBrush> found(WR()->GetBrush(member->GetID(), nullptr));
    EXPECT_EQ(found.operator IEditBrush*(), static_cast<IEditBrush*>(member));
    // The refusal must come before kBM_PreDestroy is sent, or listeners would have let go of a
    // brush that stays.
    EXPECT_EQ(log.Entries(), Strings{});
    WR()->Disconnect(sink);
    sink->Release();
}

TEST_F(EditorWRTest, ADestroyedBrushComesBackWithItsID) {
    cEventLog log;
    cTestBrush* brush = NewBrush(0, &log);
    const int32_t id = brush->GetID();
    EXPECT_EQ(WR()->DestroyBrush(brush), S_OK);
    EXPECT_EQ(WR()->GetBrush(id, nullptr), nullptr);
    log.Clear();
    // This overload takes an existing brush. The brush kept its ID through DestroyBrush, and the
    // fixture's reference kept it alive. Coming back, it hears the usual pair and then
    // kBM_MajorGeom.
    EXPECT_EQ(WR()->CreateBrush(brush), S_OK);
    cAutoIPtr<IEditBrush> found(WR()->GetBrush(id, nullptr));
    EXPECT_EQ(found.operator IEditBrush*(), static_cast<IEditBrush*>(brush));
    EXPECT_EQ(log.Entries(),
              (Strings{cEventLog::Entry("brush", id, kBM_PreCreate), cEventLog::Entry("brush", id, kBM_Create),
                       cEventLog::Entry("brush", id, kBM_MajorGeom)}));
}

TEST_F(EditorWRTest, BrushReferences) {
    cTestBrush* brush = NewBrush(0);
    cAutoIPtr<INxBufStream> stream(CreateEmptyNxBufStream(0, 0x100));
    WR()->WriteBrushPtr(stream, nullptr);
    WR()->WriteBrushPtr(stream, brush);
    NxWriteInt32(stream, 77);
    // Null is stored as -1, a brush as its ID. Reading has moved the stream to its end, hence the
    // seek below.
    EXPECT_EQ(AllInts(stream), (std::vector<int32_t>{-1, brush->GetID(), 77}));
    stream->Seek(0, 0);
    // Starts out non-null, so the null result proves that the output is overwritten.
    IEditBrush* read = brush;
    EXPECT_EQ(WR()->ReadBrushPtr(stream, &read), S_OK);
    EXPECT_EQ(read, nullptr);
    EXPECT_EQ(WR()->ReadBrushPtr(stream, &read), S_OK);
    EXPECT_EQ(read, static_cast<IEditBrush*>(brush));
    read->Release();
    EXPECT_EQ(WR()->ReadBrushPtr(stream, &read), S_OK);  // no brush 77
    EXPECT_EQ(read, nullptr);
    cCritMsgCapture messages;
    // An ID without a brush is no error and gives null; a missing ID is an error and gives null as
    // well, so callers must look at the result code to tell them apart.
    EXPECT_EQ(WR()->ReadBrushPtr(stream, &read), E_FAIL);  // nothing left
    EXPECT_EQ(read, nullptr);
    EXPECT_EQ(messages.Count(), 1u);
}

TEST_F(EditorWRTest, ResetEmptiesEverythingSilently) {
    MakeSpacesWithAHole();
    cTestBrush* a = NewBrush(0);
    cTestBrush* b = NewBrush(3);
    // Counted before anything is queued or deferred. A reference still held by either list after
    // the reset would make the later counts too high.
    const ULONG aBefore = RefCount(a);
    const ULONG bBefore = RefCount(b);
    WR()->SetFlags(0x10);
    // The two locks hold notifications back in different places: the major-geometry lock defers
    // b's change, the brush lock queues a's. Reset has to empty both.
    WR()->LockForMajorGeom();
    b->NotifyChange(kBM_Geometry);  // deferred
    WR()->LockBrushNotifications();
    a->NotifyChange(kBM_Material);  // queued
    cEventLog log;
    auto* sink = new cRecordingSink("A", &log);
    // Connected last, so that the log starts with what Reset itself sends: the one world event,
    // with none of the pending brush changes.
    WR()->Connect(sink);

    EXPECT_EQ(WR()->Reset(), S_OK);
    EXPECT_EQ(log.Entries(), Strings{"sink:A wr 0x1"});
    EXPECT_EQ(WR()->GetFlags(), 0);
    EXPECT_FALSE(WR()->IsBrushNotifyLocked());
    // The trees' references are gone, and so are the queue's and the
    // deferred list's.
    EXPECT_EQ(RefCount(a), aBefore - 1);
    EXPECT_EQ(RefCount(b), bBefore - 1);
    EXPECT_EQ(WR()->AccessEditSpace(1), nullptr);
    EXPECT_EQ(WR()->AccessEditSpace(3), nullptr);
    EXPECT_NE(WR()->AccessEditSpace(0), nullptr);
    EXPECT_EQ(WR()->AccessEditSpace(0)->GetFirstBrush(-1, -1, 0), nullptr);
    // The ID managers start afresh.
    int space = 0;
    WR()->CreateEditSpace(&space);
    EXPECT_EQ(space, 1);
    // A later unlock of the major-geometry lock has nothing to send.
    log.Clear();
    WR()->UnlockForMajorGeom();
    EXPECT_EQ(log.Entries(), Strings{});
    WR()->Disconnect(sink);
    sink->Release();
}

// A brush, a group or an edit space that someone holds past a reset belongs
// to the world before it: let go of in the next world, it frees none of the
// IDs that world has given out again.
TEST_F(EditorWRTest, WhatOutlivesAResetLeavesTheNextWorldsIDsAlone) {
    // Makes the three objects in a fixed order, so that two worlds starting from the same state
    // give them the same IDs. The references go to the caller; a failed ASSERT leaves just the
    // lambda.
    auto make = [&](IEditBrush** brush, IBrushGroup** group, IEditSpace** space) {
        int id = 0;
        ASSERT_EQ(WR()->CreateEditSpace(&id), S_OK);
        *space = WR()->GetEditSpace(id);
        *brush = WR()->CreateBrush(kEBT_Solid, 0);
        *group = WR()->CreateGroup(0);
        ASSERT_NE(*brush, nullptr);
        ASSERT_NE(*group, nullptr);
    };
    IEditBrush* oldBrush = nullptr;
    IBrushGroup* oldGroup = nullptr;
    IEditSpace* oldSpace = nullptr;
    make(&oldBrush, &oldGroup, &oldSpace);
    PersistManager()->ResetAll();

    IEditBrush* brush = nullptr;
    IBrushGroup* group = nullptr;
    IEditSpace* space = nullptr;
    make(&brush, &group, &space);
    // A group has a brush of its own, which takes an ID from the brush manager too.
    int32_t groupBrushID = -1;
    {
        cAutoIPtr<IEditBrush> groupBrush(QueryInterfacePtr<IEditBrush>(group, IID_IEditBrush));
        groupBrushID = groupBrush->GetID();
    }
    // The new world gives out the IDs the old one had.
    ASSERT_EQ(brush->GetID(), oldBrush->GetID());
    ASSERT_EQ(group->GetGroupID(), oldGroup->GetGroupID());
    ASSERT_EQ(space->GetID(), oldSpace->GetID());
    // Ours are the last references.
    for (IUnknown* old :
         {static_cast<IUnknown*>(oldBrush), static_cast<IUnknown*>(oldGroup), static_cast<IUnknown*>(oldSpace)})
        EXPECT_EQ(old->Release(), 0u);

    cAutoIPtr<IIDManager> brushIDs(WR()->GetBrushIDManager());
    cAutoIPtr<IIDManager> groupIDs(WR()->GetGroupIDManager());
    cAutoIPtr<IIDManager> spaceIDs(WR()->GetEditSpaceIDManager());
    // These IDs equal those of the objects just destroyed, so one freed by mistake would read as
    // unused.
    EXPECT_TRUE(brushIDs->IsUsed(brush->GetID()));
    EXPECT_TRUE(brushIDs->IsUsed(groupBrushID));
    EXPECT_TRUE(groupIDs->IsUsed(group->GetGroupID()));
    EXPECT_TRUE(spaceIDs->IsUsed(space->GetID()));
    EXPECT_EQ(CheckWorld(WR()), "");
    for (IUnknown* now : {static_cast<IUnknown*>(brush), static_cast<IUnknown*>(group), static_cast<IUnknown*>(space)})
        now->Release();
}

TEST_F(EditorWRTest, TheSavedSectionListsTheExistingSpacesAndRoundTrips) {
    MakeSpacesWithAHole();
    cAutoIPtr<INxBufStream> stream(CreateEmptyNxBufStream(0, 0x100));
    EXPECT_EQ(WR()->Write(stream), S_OK);
    // [space 0: no brushes][3 spaces][1: no brushes][3: no brushes][no groups]
    const std::vector<int32_t> saved{0, 3, 1, 0, 3, 0, 0};
    EXPECT_EQ(AllInts(stream), saved);

    // Without ID data the stored IDs are used as they are, so spaces 1 and 3 must be free before
    // the merge.
    WR()->Reset();
    stream->Seek(0, 0);
    cCritMsgCapture messages;
    EXPECT_EQ(WR()->MergeRead(stream, 8), S_OK);
    EXPECT_EQ(messages.Count(), 0u);
    EXPECT_NE(WR()->AccessEditSpace(1), nullptr);
    EXPECT_EQ(WR()->AccessEditSpace(2), nullptr);
    EXPECT_NE(WR()->AccessEditSpace(3), nullptr);
    cAutoIPtr<INxBufStream> again(CreateEmptyNxBufStream(0, 0x100));
    WR()->Write(again);
    EXPECT_EQ(AllInts(again), saved);
    // Loaded IDs are taken: a new space does not reuse them.
    int id = 0;
    WR()->CreateEditSpace(&id);
    // 1 and 3 are taken by the load, so the lowest free ID is 2.
    EXPECT_EQ(id, 2);
}

TEST_F(EditorWRTest, MergingASecondCopyRemapsTheEditSpaceIDs) {
    MakeSpacesWithAHole();
    // As the persistence client saves: the ID managers, then the section.
    cAutoIPtr<INxBufStream> stream(CreateEmptyNxBufStream(0, 0x100));
    cAutoIPtr<IIDManager> brushIDs(WR()->GetBrushIDManager());
    cAutoIPtr<IIDManager> groupIDs(WR()->GetGroupIDManager());
    cAutoIPtr<IIDManager> spaceIDs(WR()->GetEditSpaceIDManager());
    // The three managers share one stream with nothing to tell them apart, so the reading loop
    // must go through them in this same order.
    for (IIDManager* ids :
         {brushIDs.operator IIDManager*(), groupIDs.operator IIDManager*(), spaceIDs.operator IIDManager*()})
        ids->Write(stream);
    WR()->Write(stream);

    stream->Seek(0, 0);
    // Reading beside the live IDs sets up a mapping from stored to live IDs. Without it the stored
    // spaces 1 and 3 would meet those already there and the merge would be refused, as in the next
    // test.
    for (IIDManager* ids :
         {brushIDs.operator IIDManager*(), groupIDs.operator IIDManager*(), spaceIDs.operator IIDManager*()})
        ids->Read(stream);
    cCritMsgCapture messages;
    EXPECT_EQ(WR()->MergeRead(stream, 8), S_OK);
    EXPECT_EQ(messages.Count(), 0u);
    const int32_t copyOf1 = spaceIDs->MapStoredID(1);
    const int32_t copyOf3 = spaceIDs->MapStoredID(3);
    EXPECT_NE(copyOf1, 1);
    EXPECT_NE(copyOf3, 3);
    EXPECT_NE(copyOf1, copyOf3);
    for (int32_t id : {0, 1, 3, copyOf1, copyOf3}) {
        ASSERT_NE(WR()->AccessEditSpace(id), nullptr) << id;
        EXPECT_EQ(WR()->AccessEditSpace(id)->GetID(), id);
    }
    for (IIDManager* ids :
         {brushIDs.operator IIDManager*(), groupIDs.operator IIDManager*(), spaceIDs.operator IIDManager*()})
        ids->EndLoad();
}

TEST_F(EditorWRTest, MergingOntoExistingSpacesWithoutTheIDDataIsRefused) {
    MakeSpacesWithAHole();
    cAutoIPtr<INxBufStream> stream(CreateEmptyNxBufStream(0, 0x100));
    WR()->Write(stream);
    stream->Seek(0, 0);
    // Made after the section was written, so nothing in the stream could bring it back: finding it
    // later proves that space 1 was left alone.
    cTestBrush* kept = NewBrush(1);
    cCritMsgCapture messages;
    EXPECT_EQ(WR()->MergeRead(stream, 8), E_FAIL);
    EXPECT_EQ(messages.Count(), 1u);
    // The space that was there keeps its brush.
    cAutoIPtr<IEditBrush> found(WR()->GetBrush(kept->GetID(), nullptr));
    EXPECT_EQ(found.operator IEditBrush*(), static_cast<IEditBrush*>(kept));
}

TEST_F(EditorWRTest, TheGroupSectionIsReadFromMinorVersion8) {
    for (int32_t version : {7, 8}) {
        SCOPED_TRACE(version);
        cAutoIPtr<INxBufStream> stream(CreateEmptyNxBufStream(0, 0x100));
        WR()->Write(stream);
        // The stream holds 0, 1, 0 and then this marker: no brushes, one edit space, no groups.
        // Version 7 stops before the group count, so the next value read is that 0; version 8
        // consumes it and reaches 77.
        NxWriteInt32(stream, 77);
        WR()->Reset();
        stream->Seek(0, 0);
        EXPECT_EQ(WR()->MergeRead(stream, version), S_OK);
        int32_t next = 0;
        NxReadInt32(stream, &next);
        EXPECT_EQ(next, version < 8 ? 0 : 77);
    }
}

TEST_F(EditorWRTest, ADamagedSectionIsReported) {
    // The values are read as brush count of space 0, edit-space count, ID and brush count for each
    // further space, group count, group references. So {0, 0} fails since space 0 itself counts as
    // one, {0, 4, 1, 0} promises three further spaces and holds one, and {0, 1, 2} ends before its
    // two references.
    const struct {
        const char* name;
        std::vector<int32_t> ints;
    } cases[] = {
        {"no edit-space count", {0}},
        {"edit-space count 0", {0, 0}},
        {"spaces beyond the data", {0, 4, 1, 0}},
        {"negative edit-space ID", {0, 2, -5, 0, 0}},
        {"negative group count", {0, 1, -1}},
        {"groups beyond the data", {0, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WR()->Reset();
        cAutoIPtr<INxBufStream> stream(CreateEmptyNxBufStream(0, 0x100));
        for (int32_t value : c.ints)
            NxWriteInt32(stream, value);
        stream->Seek(0, 0);
        cCritMsgCapture messages;
        EXPECT_EQ(WR()->MergeRead(stream, 8), E_FAIL);
        EXPECT_EQ(messages.Count(), 1u);
    }
}

TEST_F(EditorWRTest, ANullGroupIsLoggedAndSkipped) {
    cAutoIPtr<INxBufStream> stream(CreateEmptyNxBufStream(0, 0x100));
    // No brushes, one edit space, two group references: -1 is the stored null and 55 names a brush
    // that doesn't exist. Both count as null groups, which are passed over with a log line while
    // the merge succeeds.
    for (int32_t value : {0, 1, 2, -1, 55})
        NxWriteInt32(stream, value);
    stream->Seek(0, 0);
    cConsoleCapture log(cConsoleCapture::kLog);
    EXPECT_EQ(WR()->MergeRead(stream, 8), S_OK);
    EXPECT_EQ(log.Text(), "Attempt to load null group\nAttempt to load null group\n");
    EXPECT_EQ(WR()->GetGroup(55), nullptr);
}

TEST_F(EditorWRTest, IDManagersAreHandedOutWithAReference) {
    IIDManager* ids = WR()->GetBrushIDManager();
    const ULONG held = RefCount(ids);
    IIDManager* again = WR()->GetBrushIDManager();
    EXPECT_EQ(again, ids);
    EXPECT_EQ(RefCount(ids), held + 1);
    again->Release();
    ids->Release();
}

// A test brush that also answers IBrushGroup, standing in for a group brush.
class cTestGroup : public cCTE1<cTestBrush, IBrushGroup, &IID_IBrushGroup> {
public:
    cTestGroup() : cCTE1(kEBT_Group) {}
    int32_t GetGroupID() override { return m_GroupID; }
    int32_t GetArchetypeIndex() override { return -1; }
    ObjID* GetArchetype(ObjID* out) override { return out; }
    HRESULT UpdateBounds() override { return S_OK; }
    HRESULT RemoveAllBrushes() override { return S_OK; }
    HRESULT AddBrushes(IBrushSet*) override { return S_OK; }
    HRESULT BuildFromArchetype(int32_t) override { return E_FAIL; }
    int32_t GetNumBrushes() override { return 0; }
    IEditBrush* GetBrush(int32_t) override { return nullptr; }
    IEditBrush* AccessBrush(int32_t) override { return nullptr; }
};

class EditorWRGroupTest : public EditorWRTest {
protected:
    // A group brush in edit space 0 with group ID 5.
    cTestGroup* NewGroup() {
        // Built past CreateGroup: the brush is in the tree, but no group is filed with the world.
        // The ID comes from the manager, so that it does not clash with brushes the world makes.
        // The group is not in m_Brushes, so the test has to release it.
        auto* group = new cTestGroup;
        cAutoIPtr<IIDManager> ids(WR()->GetBrushIDManager());
        group->SetID(ids->NewID());
        group->SetGroupID(5);
        group->SetEditSpaceID(0);
        Space(0)->AddBrush(static_cast<IEditBrush*>(group));
        return group;
    }

    // A world section of nothing but the group references.
    static INxBufStream* GroupSection(std::vector<int32_t> ids) {
        // For one ID the stream reads 0, 1, 1, ID: no brushes in space 0, no further space, one
        // reference. The caller gets it rewound and owns it.
        INxBufStream* stream = CreateEmptyNxBufStream(0, 0x100);
        for (int32_t value : {0, 1, static_cast<int32_t>(ids.size())})
            NxWriteInt32(stream, value);
        for (int32_t id : ids)
            NxWriteInt32(stream, id);
        stream->Seek(0, 0);
        return stream;
    }
};

TEST_F(EditorWRGroupTest, LoadedGroupsAreFiledSavedAndDestroyed) {
    int32_t groupID = -1;
    {
        // The block lets go of the test's reference, so the group found after the reset is the one
        // made by the load.
        cAutoIPtr<IBrushGroup> made(WR()->CreateGroup(0));
        ASSERT_NE(made, nullptr);
        groupID = made->GetGroupID();
    }
    cAutoIPtr<INxBufStream> section(CreateEmptyNxBufStream(0, 0x100));
    WR()->Write(section);
    WR()->Reset();
    section->Seek(0, 0);
    ASSERT_EQ(WR()->MergeRead(section, 8), S_OK);
    cAutoIPtr<IBrushGroup> filed(WR()->GetGroup(groupID));
    ASSERT_NE(filed, nullptr);
    cAutoIPtr<IEditBrush> groupBrush(QueryInterfacePtr<IEditBrush>(filed, IID_IEditBrush));

    cAutoIPtr<INxBufStream> saved(CreateEmptyNxBufStream(0, 0x100));
    WR()->Write(saved);
    const std::vector<int32_t> ints = AllInts(saved);
    // The section ends with the group count and the group brush's ID.
    ASSERT_GE(ints.size(), 3u);
    EXPECT_EQ(ints[ints.size() - 2], 1);
    EXPECT_EQ(ints.back(), groupBrush->GetID());

    // Destroyed, the loaded group is announced as every group is: the brush's
    // major-geometry change, its pre-destruction and destruction, then the
    // group's destruction.
    const int32_t id = groupBrush->GetID();
    cEventLog log;
    auto* sink = new cRecordingSink("A", &log);
    WR()->Connect(sink);
    EXPECT_EQ(WR()->DestroyGroup(filed), S_OK);
    WR()->Disconnect(sink);
    sink->Release();
    EXPECT_EQ(log.Entries(),
              (Strings{cEventLog::Entry("sink:A", id, kBM_MajorGeom), cEventLog::Entry("sink:A", id, kBM_PreDestroy),
                       cEventLog::Entry("sink:A", id, kBM_Destroy), "sink:A group 0 0x2"}));
    EXPECT_EQ(WR()->GetGroup(groupID), nullptr);
    EXPECT_EQ(WR()->GetBrush(id, nullptr), nullptr);
}

TEST_F(EditorWRGroupTest, ResetReleasesTheFiledGroups) {
    cTestGroup* group = NewGroup();
    cAutoIPtr<INxBufStream> section(GroupSection({group->GetID()}));
    WR()->MergeRead(section, 8);
    WR()->Reset();
    EXPECT_EQ(WR()->GetGroup(5), nullptr);
    EXPECT_EQ(RefCount(static_cast<IEditBrush*>(group)), 1u);
    static_cast<IEditBrush*>(group)->Release();
}

// The group section may name only group brushes its own record loaded, each
// once: anything else refuses the whole record.
TEST_F(EditorWRGroupTest, AReferenceToABrushThatIsNoGroupOrNotLoadedOrAGroupTwiceIsRefused) {
    cTestGroup* group = NewGroup();
    cTestBrush* plain = NewBrush(0);
    // The first section names a live brush that is no group, the second a real group that was
    // there before the merge instead of being loaded by it. Either would resolve to a brush,
    // unlike the 55 in the test of null groups, and is refused rather than skipped.
    for (const std::vector<int32_t>& ids :
         {std::vector<int32_t>{plain->GetID()}, std::vector<int32_t>{group->GetID()}}) {
        cAutoIPtr<INxBufStream> section(GroupSection(ids));
        cCritMsgCapture messages;
        EXPECT_EQ(WR()->MergeRead(section, 8), E_FAIL);
        EXPECT_EQ(messages.CountOf("World record is damaged: bad group reference"), 1u);
        EXPECT_EQ(WR()->GetGroup(5), nullptr);
    }
    WR()->Reset();
    static_cast<IEditBrush*>(group)->Release();

    int32_t groupID = -1;
    {
        cAutoIPtr<IBrushGroup> made(WR()->CreateGroup(0));
        groupID = made->GetGroupID();
    }
    cAutoIPtr<INxBufStream> saved(CreateEmptyNxBufStream(0, 0x100));
    WR()->Write(saved);
    // The group section names the group brush twice.
    std::vector<int32_t> ints = AllInts(saved);
    const int32_t groupBrushID = ints.back();
    // The section ends in 1, ID. Raising the count to 2 and appending the ID again gives 2, ID,
    // ID, with everything before it unchanged.
    ints[ints.size() - 2] = 2;
    ints.push_back(groupBrushID);
    WR()->Reset();
    cAutoIPtr<INxBufStream> twice(CreateEmptyNxBufStream(0, 0x100));
    for (int32_t value : ints)
        NxWriteInt32(twice, value);
    twice->Seek(0, 0);
    cCritMsgCapture messages;
    EXPECT_EQ(WR()->MergeRead(twice, 8), E_FAIL);
    EXPECT_EQ(messages.CountOf("World record is damaged: bad group reference"), 1u);
    EXPECT_EQ(WR()->GetGroup(groupID), nullptr);
    // The group brush was read correctly before the bad reference came up, yet it has to go too:
    // the refusal covers the whole record.
    EXPECT_EQ(WR()->GetBrush(groupBrushID, nullptr), nullptr);
}

}  // namespace
