// The order of brush, world and group notifications, the notify lock with its
// queue and the major-geometry lock with its deferred list.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Cobrist/EditWRUndo.h"
#include "cobrist_recorders.h"
#include "cobrist_testbrush.h"
#include "cobrist_world.h"
#include "comtools/apis/ipointer.h"
#include "quillon/critmsg.h"

namespace {

using Strings = std::vector<std::string>;

// Expected lines go through the same formatter as the recorded ones, so a change of the log format
// cannot set them apart.
std::string E(const char* who, IEditBrush* brush, int32_t bits) { return cEventLog::Entry(who, brush->GetID(), bits); }

// The world with a recording undo manager and two recording sinks, A then B.
class NotifyTest : public CobristWorldTest {
protected:
    cCobristWorld::sOptions WorldOptions() override {
        cCobristWorld::sOptions options;
        options.undoManager = false;
        // The world's own undo manager is switched off and a fake one registered in its place.
        // m_pUndo stays null until the base SetUp has run this callback.
        options.extraMembers = [this] { m_pUndo = RegisterFakeUndoManager(&m_Log); };
        return options;
    }

    void SetUp() override {
        CobristWorldTest::SetUp();
        m_pSinkA = new cRecordingSink("A", &m_Log);
        m_pSinkB = new cRecordingSink("B", &m_Log);
        // The order of these two calls is the order in which the sinks are notified, and the
        // expected logs in this file rely on A coming before B.
        WR()->Connect(m_pSinkA);
        WR()->Connect(m_pSinkB);
        // Drops whatever was logged while the world was being set up.
        m_Log.Clear();
    }

    void TearDown() override {
        // Disconnecting comes before the brushes and the world go away. The Release calls below
        // then give up the references from new, which are separate from the connection.
        WR()->Disconnect(m_pSinkA);
        WR()->Disconnect(m_pSinkB);
        m_pSinkA->Release();
        m_pSinkB->Release();
        for (cTestBrush* brush : m_Brushes)
            brush->Release();
        CobristWorldTest::TearDown();
    }

    cTestBrush* NewBrush(int32_t space = 0) {
        // The brush records into m_Log too, so its creation is logged along with the sinks' and
        // the recorder's entries. That is why tests clear the log before the step they want to
        // check.
        m_Brushes.push_back(CreateTestBrush(WR(), space, kEBT_Solid, &m_Log));
        return m_Brushes.back();
    }

    // The log entries of one source only.
    Strings Only(const std::string& who) const {
        Strings out;
        // The comparison includes the space after the name, so "sink:A" does not pick up a longer
        // name that begins the same way. The recorder's entry is a bare "undo" without that space
        // and cannot be selected here.
        for (const std::string& entry : m_Log.Entries())
            if (entry.compare(0, who.size() + 1, who + " ") == 0)
                out.push_back(entry);
        return out;
    }

    cEventLog m_Log;
    cFakeUndoManager* m_pUndo = nullptr;
    cRecordingSink* m_pSinkA = nullptr;
    cRecordingSink* m_pSinkB = nullptr;
    std::vector<cTestBrush*> m_Brushes;
};

TEST_F(NotifyTest, UnlockedCreationGoesToRecorderHandlerMajorGeometryThenSinks) {
    cTestBrush* brush = new cTestBrush(kEBT_Solid, &m_Log);
    m_Brushes.push_back(brush);
    cAutoIPtr<IIDManager> ids(WR()->GetBrushIDManager());
    // The creation is done by hand, step by step, so that each announcement can be checked alone.
    // ID and space come first, since the log entries carry the ID.
    brush->SetID(ids->NewID());
    brush->SetEditSpaceID(0);

    brush->NotifyChange(kBM_PreCreate);
    // Without a derived event the path is plain: undo recorder, the brush's own handler, then the
    // sinks in turn.
    EXPECT_EQ(m_Log.Entries(), (Strings{"undo", E("brush", brush, kBM_PreCreate), E("sink:A", brush, kBM_PreCreate),
                                        E("sink:B", brush, kBM_PreCreate)}));
    Space(0)->AddBrush(brush);
    m_Log.Clear();

    EXPECT_EQ(WR()->PostCreateBrush(brush), S_OK);
    // kBM_Create derives kBM_MajorGeom, which makes its whole round after the brush's handler ran
    // and before the sinks hear of the creation. A sink therefore gets kBM_MajorGeom first and
    // kBM_Create second.
    EXPECT_EQ(m_Log.Entries(), (Strings{"undo", E("brush", brush, kBM_Create), "undo", E("brush", brush, kBM_MajorGeom),
                                        E("sink:A", brush, kBM_MajorGeom), E("sink:B", brush, kBM_MajorGeom),
                                        E("sink:A", brush, kBM_Create), E("sink:B", brush, kBM_Create)}));
    // The recorder turned the creation into a create packet.
    ASSERT_EQ(m_pUndo->m_Packets.size(), 1u);
    EXPECT_EQ(static_cast<sEditWRUndoData*>(m_pUndo->m_Packets[0].packet)->type, kUT_Create);
}

TEST_F(NotifyTest, OnlyCreateGeometryFlagAndPreDestroyDeriveMajorGeometry) {
    cTestBrush* brush = NewBrush();
    // The bits are sent straight through NotifyChange, so no brush is really created or destroyed.
    // The last case shows that one deriving bit in a combination is enough.
    const struct {
        int32_t bits;
        bool derives;
    } cases[] = {
        {kBM_Create, true},
        {kBM_Geometry, true},
        {kBM_Flag, true},
        {kBM_PreDestroy, true},
        {kBM_Material, false},
        {kBM_Load, false},
        {kBM_Destroy, false},
        {kBM_PreCreate, false},
        {kBM_PreGeometry, false},
        {kBM_PreMaterial, false},
        {kBM_PreFlag, false},
        {kBM_MajorGeom, false},
        {kBM_Material | kBM_Flag, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        m_Log.Clear();
        brush->NotifyChange(c.bits);
        // The expected log is built in the order of delivery: recorder and brush, the nested
        // major-geometry round if there is one, then both sinks with the original bits.
        Strings expected{"undo", E("brush", brush, c.bits)};
        if (c.derives)
            expected.insert(expected.end(), {"undo", E("brush", brush, kBM_MajorGeom),
                                             E("sink:A", brush, kBM_MajorGeom), E("sink:B", brush, kBM_MajorGeom)});
        expected.push_back(E("sink:A", brush, c.bits));
        expected.push_back(E("sink:B", brush, c.bits));
        EXPECT_EQ(m_Log.Entries(), expected);
    }
}

// One queued call: which brush (0 or 1), the bits, and QueueNotification's
// expected result.
struct sQueued {
    int brush;
    int32_t bits;
    HRESULT result;
};

struct sQueueCase {
    const char* name;
    std::vector<sQueued> calls;
    // What sink A hears at the unlock, as (brush, bits).
    std::vector<std::pair<int, int32_t>> replay;
};

TEST_F(NotifyTest, QueueDropsDuplicatesByTheRulesAndReplaysInOrder) {
    // An entry is a duplicate only for the same brush with the same bits. Geometry, pre-geometry,
    // material and pre-flag are looked for in the whole queue; load, destroy and pre-create only
    // in its last entry. So the third call of "load geometry load" is kept, as geometry lies
    // between, while "load twice" drops its second. A dropped call returns S_FALSE. The
    // kBM_MajorGeom entries are never queued here: they are derived during the replay.
    const sQueueCase cases[] = {
        {"geometry pair twice",
         {{0, kBM_PreGeometry, S_OK},
          {0, kBM_Geometry, S_OK},
          {0, kBM_PreGeometry, S_FALSE},
          {0, kBM_Geometry, S_FALSE}},
         {{0, kBM_PreGeometry}, {0, kBM_MajorGeom}, {0, kBM_Geometry}}},
        {"load geometry load",
         {{0, kBM_Load, S_OK}, {0, kBM_Geometry, S_OK}, {0, kBM_Load, S_OK}},
         {{0, kBM_Load}, {0, kBM_MajorGeom}, {0, kBM_Geometry}, {0, kBM_Load}}},
        {"load twice", {{0, kBM_Load, S_OK}, {0, kBM_Load, S_FALSE}}, {{0, kBM_Load}}},
        {"material anywhere",
         {{0, kBM_Material, S_OK}, {1, kBM_Material, S_OK}, {0, kBM_Material, S_FALSE}},
         {{0, kBM_Material}, {1, kBM_Material}}},
        {"pre-flag anywhere",
         {{0, kBM_PreFlag, S_OK}, {1, kBM_PreFlag, S_OK}, {0, kBM_PreFlag, S_FALSE}},
         {{0, kBM_PreFlag}, {1, kBM_PreFlag}}},
        {"destroy against the last entry only",
         {{0, kBM_Destroy, S_OK}, {1, kBM_Destroy, S_OK}, {0, kBM_Destroy, S_OK}},
         {{0, kBM_Destroy}, {1, kBM_Destroy}, {0, kBM_Destroy}}},
        {"pre-create against the last entry only",
         {{0, kBM_PreCreate, S_OK}, {1, kBM_PreCreate, S_OK}, {0, kBM_PreCreate, S_OK}, {0, kBM_PreCreate, S_FALSE}},
         {{0, kBM_PreCreate}, {1, kBM_PreCreate}, {0, kBM_PreCreate}}},
        {"exactly the same bits only",
         {{0, kBM_Geometry, S_OK}, {0, kBM_Geometry | kBM_Material, S_OK}},
         {{0, kBM_MajorGeom}, {0, kBM_Geometry}, {0, kBM_MajorGeom}, {0, kBM_Geometry | kBM_Material}}},
        {"creation refused", {{0, kBM_Create, E_FAIL}}, {}},
        {"pre-destruction refused", {{0, kBM_PreDestroy, E_FAIL}}, {}},
    };
    // All cases share these two brushes. Each unlock empties the queue, so no case sees entries of
    // the one before.
    cTestBrush* brushes[] = {NewBrush(), NewBrush()};
    for (const sQueueCase& c : cases) {
        SCOPED_TRACE(c.name);
        cCritMsgCapture messages;
        WR()->LockBrushNotifications();
        for (const sQueued& call : c.calls)
            EXPECT_EQ(WR()->QueueNotification(brushes[call.brush], call.bits), call.result);
        // Cleared before the unlock, so the log holds the replay and nothing else.
        m_Log.Clear();
        EXPECT_EQ(WR()->UnlockBrushNotifications(), S_OK);
        Strings expected;
        for (const auto& [brush, bits] : c.replay)
            expected.push_back(E("sink:A", brushes[brush], bits));
        EXPECT_EQ(Only("sink:A"), expected);
        // Counts the refused calls. The total number of messages has to match it as well, which
        // rules out complaints about the accepted or dropped calls.
        size_t refused = 0;
        for (const sQueued& call : c.calls)
            refused += call.result == E_FAIL;
        EXPECT_EQ(messages.CountOf("Attempt to create or destroy brush while notify locked!"), refused);
        EXPECT_EQ(messages.Count(), refused);
    }
}

TEST_F(NotifyTest, CreationWhileLockedQueuesPreCreationAndLosesCreation) {
    cCritMsgCapture messages;
    WR()->LockBrushNotifications();
    cTestBrush* brush = NewBrush();
    EXPECT_EQ(messages.CountOf("Attempt to create or destroy brush while notify locked!"), 1u);
    // The brush already exists at this point, but nobody has heard of it: pre-creation waits in
    // the queue and the creation was turned away.
    EXPECT_EQ(m_Log.Entries(), Strings{});
    WR()->UnlockBrushNotifications();
    EXPECT_EQ(m_Log.Entries(), (Strings{"undo", E("brush", brush, kBM_PreCreate), E("sink:A", brush, kBM_PreCreate),
                                        E("sink:B", brush, kBM_PreCreate)}));
    // The recorder makes its create packet from kBM_Create. That event is never replayed, so this
    // brush leaves no packet and no derived major geometry either.
    EXPECT_TRUE(m_pUndo->m_Packets.empty());
}

TEST_F(NotifyTest, TwoLocksNeedTwoUnlocks) {
    cTestBrush* brush = NewBrush();
    m_Log.Clear();
    WR()->LockBrushNotifications();
    WR()->LockBrushNotifications();
    brush->NotifyChange(kBM_Material);
    // The inner unlock succeeds but only takes the count from 2 to 1. The replay starts when it
    // reaches 0.
    EXPECT_EQ(WR()->UnlockBrushNotifications(), S_OK);
    EXPECT_TRUE(WR()->IsBrushNotifyLocked());
    EXPECT_EQ(m_Log.Entries(), Strings{});
    EXPECT_EQ(WR()->UnlockBrushNotifications(), S_OK);
    EXPECT_FALSE(WR()->IsBrushNotifyLocked());
    EXPECT_EQ(Only("sink:A"), Strings{E("sink:A", brush, kBM_Material)});
}

TEST_F(NotifyTest, UnlockWithoutLockIsReportedAndLeavesTheCountAtZero) {
    cCritMsgCapture messages;
    EXPECT_EQ(WR()->UnlockBrushNotifications(), E_FAIL);
    EXPECT_EQ(messages.CountOf("More brush notify unlocks than locks"), 1u);
    EXPECT_FALSE(WR()->IsBrushNotifyLocked());
    WR()->LockBrushNotifications();
    // Had the failed unlock taken the count to -1, this lock would only bring it back to 0 and the
    // world would still read as unlocked.
    EXPECT_TRUE(WR()->IsBrushNotifyLocked());
    WR()->UnlockBrushNotifications();
    EXPECT_EQ(messages.Count(), 1u);
}

TEST_F(NotifyTest, QueueingWhileUnlockedIsReportedAndWaitsForTheNextUnlock) {
    cTestBrush* brush = NewBrush();
    m_Log.Clear();
    cCritMsgCapture messages;
    // The message is a complaint and not a refusal: the call returns S_OK and the entry stays in
    // the queue.
    EXPECT_EQ(WR()->QueueNotification(brush, kBM_Material), S_OK);
    EXPECT_EQ(messages.CountOf("Attempt to queue notification while not notify locked!"), 1u);
    EXPECT_EQ(m_Log.Entries(), Strings{});
    // An empty lock and unlock pair is enough to send what is waiting.
    WR()->LockBrushNotifications();
    WR()->UnlockBrushNotifications();
    EXPECT_EQ(Only("sink:A"), Strings{E("sink:A", brush, kBM_Material)});
}

TEST_F(NotifyTest, NestedUnlockDuringReplayLeavesTheRestToTheRunningReplay) {
    cTestBrush* a = NewBrush();
    cTestBrush* b = NewBrush();
    // On hearing a's geometry change, a sink changes b under a lock of its own.
    struct cNestingSink : cDefaultEditorWRSink {
        // Plain pointers without references of their own; the fixture keeps the world and the
        // brushes alive longer than the sink.
        IEditorWR* wr;
        IEditBrush* a;
        IEditBrush* b;
        bool done = false;
        HRESULT OnBrushEdit(IEditBrush* brush, int32_t bits) override {
            if (!done && brush == a && bits == kBM_Geometry) {
                // Set before the nested change, so the sink acts once no matter what its own calls
                // set off.
                done = true;
                wr->LockBrushNotifications();
                b->NotifyChange(kBM_Geometry);
                // The count returns to 0 here in the middle of the outer replay. This call must
                // not start a second one; b's change stays at the end of the queue for the loop
                // that is already running.
                wr->UnlockBrushNotifications();
            }
            return S_OK;
        }
    };
    auto* nesting = new cNestingSink;
    nesting->wr = WR();
    nesting->a = a;
    nesting->b = b;
    WR()->Connect(nesting);
    WR()->LockBrushNotifications();
    a->NotifyChange(kBM_Geometry);
    a->NotifyChange(kBM_Material);
    m_Log.Clear();
    WR()->UnlockBrushNotifications();
    // a's material change was queued before the replay began and keeps its place ahead of b. A
    // replay started from inside the sink would have put b's events elsewhere.
    EXPECT_EQ(Only("sink:A"),
              (Strings{E("sink:A", a, kBM_MajorGeom), E("sink:A", a, kBM_Geometry), E("sink:A", a, kBM_Material),
                       E("sink:A", b, kBM_MajorGeom), E("sink:A", b, kBM_Geometry)}));
    WR()->Disconnect(nesting);
    nesting->Release();
}

TEST_F(NotifyTest, DeferredMajorGeometryGoesOutOncePerBrushInOrderOfFirstChange) {
    cTestBrush* a = NewBrush();
    cTestBrush* b = NewBrush();
    m_Log.Clear();
    WR()->LockForMajorGeom();
    WR()->LockForMajorGeom();
    // The changes come in the order b, a, b, b, and all four would derive major geometry. The list
    // keeps one entry per brush, at the place of its first change, so the release sends b and then
    // a.
    b->NotifyChange(kBM_Geometry);
    a->NotifyChange(kBM_Geometry);
    b->NotifyChange(kBM_Flag);
    b->NotifyChange(kBM_Geometry);
    WR()->UnlockForMajorGeom();
    // The first unlock leaves one lock in place. The brushes have heard their own changes at once,
    // since this lock holds back only the derived event.
    EXPECT_EQ(Only("brush"), (Strings{E("brush", b, kBM_Geometry), E("brush", a, kBM_Geometry), E("brush", b, kBM_Flag),
                                      E("brush", b, kBM_Geometry)}));
    m_Log.Clear();
    WR()->UnlockForMajorGeom();
    EXPECT_EQ(m_Log.Entries(), (Strings{"undo", E("brush", b, kBM_MajorGeom), E("sink:A", b, kBM_MajorGeom),
                                        E("sink:B", b, kBM_MajorGeom), "undo", E("brush", a, kBM_MajorGeom),
                                        E("sink:A", a, kBM_MajorGeom), E("sink:B", a, kBM_MajorGeom)}));
    // Nothing is left for a later unlock.
    m_Log.Clear();
    WR()->LockForMajorGeom();
    WR()->UnlockForMajorGeom();
    EXPECT_EQ(m_Log.Entries(), Strings{});
}

TEST_F(NotifyTest, BrushesDeferredDuringTheReleaseAreReleasedByTheSameLoop) {
    cTestBrush* a = NewBrush();
    cTestBrush* b = NewBrush();
    cTestBrush* c = NewBrush();
    struct cDeferringSink : cDefaultEditorWRSink {
        IEditorWR* wr;
        IEditBrush* a;
        IEditBrush* c;
        bool done = false;
        HRESULT OnBrushEdit(IEditBrush* brush, int32_t bits) override {
            // Acts on the event that the release itself sends, so c is changed while the list is
            // being worked through and b is still waiting.
            if (!done && brush == a && bits == kBM_MajorGeom) {
                done = true;
                wr->LockForMajorGeom();
                c->NotifyChange(kBM_Geometry);
                wr->UnlockForMajorGeom();
            }
            return S_OK;
        }
    };
    auto* deferring = new cDeferringSink;
    deferring->wr = WR();
    deferring->a = a;
    deferring->c = c;
    WR()->Connect(deferring);
    WR()->LockForMajorGeom();
    a->NotifyChange(kBM_Geometry);
    b->NotifyChange(kBM_Geometry);
    // Removes the geometry entries that were logged under the lock.
    m_Log.Clear();
    WR()->UnlockForMajorGeom();
    Strings majors;
    // Keeps the lines whose printed bits are kBM_MajorGeom. c's own geometry change is logged
    // during the release too and has to be left out.
    for (const std::string& entry : Only("brush"))
        if (entry.find("0x10000000") != std::string::npos)
            majors.push_back(entry);
    // c joins the list behind b, which was already waiting, and still goes out before the outer
    // unlock returns.
    EXPECT_EQ(majors,
              (Strings{E("brush", a, kBM_MajorGeom), E("brush", b, kBM_MajorGeom), E("brush", c, kBM_MajorGeom)}));
    WR()->Disconnect(deferring);
    deferring->Release();
}

TEST_F(NotifyTest, MajorGeometryUnlockWithoutLockCountsAsUnlocked) {
    cTestBrush* brush = NewBrush();
    // Unlike the notify lock, this count is not held at zero. The pair of calls ends at 0, so the
    // change below sends its major geometry at once instead of deferring it.
    WR()->UnlockForMajorGeom();  // -1
    WR()->LockForMajorGeom();    // 0: still unlocked
    m_Log.Clear();
    brush->NotifyChange(kBM_Geometry);
    EXPECT_EQ(Only("brush"), (Strings{E("brush", brush, kBM_Geometry), E("brush", brush, kBM_MajorGeom)}));
}

TEST_F(NotifyTest, WorldEventsGoToTheRecorderThenTheSinks) {
    // One flag change sends two events, 0x40000 and then 0x8, each to the recorder, A and B in
    // turn.
    WR()->SetFlag(0x4, 1);
    EXPECT_EQ(m_Log.Entries(),
              (Strings{"undo", "sink:A wr 0x40000", "sink:B wr 0x40000", "undo", "sink:A wr 0x8", "sink:B wr 0x8"}));
    EXPECT_EQ(WR()->GetFlags(), 0x4);
    m_Log.Clear();
    // No change, no event.
    WR()->SetFlag(0x4, 1);
    WR()->SetFlag(0x2, 0);
    WR()->SetFlags(0x4);
    EXPECT_EQ(m_Log.Entries(), Strings{});
    // Going from 0x4 to 0x3 changes three bits but sends one pair of events: two events with three
    // entries each make the six.
    WR()->SetFlags(0x3);
    EXPECT_EQ(WR()->GetFlags(), 0x3);
    EXPECT_EQ(m_Log.Entries().size(), 6u);
    m_Log.Clear();
    WR()->Reset();
    EXPECT_EQ(m_Log.Entries(), (Strings{"undo", "sink:A wr 0x1", "sink:B wr 0x1"}));
    // The flags fall back to 0 as part of the Reset, without the pair of events that a flag change
    // sends.
    EXPECT_EQ(WR()->GetFlags(), 0);
}

TEST_F(NotifyTest, SavingBracketsTheRecordWithPreSaveAndSave) {
    cAutoIPtr<INxBufStream> stream(CreateEmptyNxBufStream(0, 0x100));
    WR()->Write(stream);
    EXPECT_EQ(m_Log.Entries(),
              (Strings{"undo", "sink:A wr 0x20000", "sink:B wr 0x20000", "undo", "sink:A wr 0x4", "sink:B wr 0x4"}));
    EXPECT_EQ(m_pUndo->m_PreSaves, 1);

    cCritMsgCapture messages;
    WR()->LockBrushNotifications();
    cAutoIPtr<INxBufStream> locked(CreateEmptyNxBufStream(0, 0x100));
    // Saving under the notify lock is reported but goes ahead. The world is the same as for the
    // first stream, so both records must be equally long.
    WR()->Write(locked);
    WR()->UnlockBrushNotifications();
    EXPECT_EQ(messages.CountOf("Attempt to save EditorWR while Notify Locked!"), 1u);
    EXPECT_EQ(locked->GetSize(), stream->GetSize());
}

TEST_F(NotifyTest, GroupEventsGoToTheRecorderThenTheSinks) {
    WR()->NotifyGroupEdit(nullptr, 0, nullptr, kGE_Create);
    // The recorder's entry comes first here as well, and a null group and set are passed along
    // without trouble.
    EXPECT_EQ(m_Log.Entries(), (Strings{"undo", "sink:A group 0 0x1", "sink:B group 0 0x1"}));
}

TEST_F(NotifyTest, SinksAreCalledInConnectionOrderAndTwiceWhenConnectedTwice) {
    cTestBrush* brush = NewBrush();
    // Disconnecting A and connecting it again moves it behind B, so the expected order is B, A, A.
    WR()->Disconnect(m_pSinkA);
    cCritMsgCapture messages;
    WR()->Connect(m_pSinkA);
    // The second connection is reported but still made, and A then hears the event twice.
    WR()->Connect(m_pSinkA);
    EXPECT_EQ(messages.CountOf("Duplicate add of sink to connection point"), 1u);
    m_Log.Clear();
    brush->NotifyChange(kBM_Material);
    EXPECT_EQ(m_Log.Entries(), (Strings{"undo", E("brush", brush, kBM_Material), E("sink:B", brush, kBM_Material),
                                        E("sink:A", brush, kBM_Material), E("sink:A", brush, kBM_Material)}));
    // A was connected twice, so it is disconnected twice: once here and once in TearDown.
    WR()->Disconnect(m_pSinkA);
}

}  // namespace
