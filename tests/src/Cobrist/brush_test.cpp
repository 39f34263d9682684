// The brush base: flag rules, identity, names and the base record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Cobrist/Brush.h"
#include "cobrist_recorders.h"
#include "cobrist_testbrush.h"
#include "cobrist_world.h"
#include "comtools/apis/ipointer.h"
#include "persist_support.h"
#include "quillon/critmsg.h"

namespace {

using Strings = std::vector<std::string>;

// Holds one reference to each brush it creates, so the pointers from NewBrush stay valid until
// TearDown and the tests do not release them.
class BrushTest : public CobristWorldTest {
protected:
    // The brushes go before the world does, because the last release of a brush gives its ID back
    // to the ID manager.
    void TearDown() override {
        for (cTestBrush* brush : m_Brushes)
            brush->Release();
        CobristWorldTest::TearDown();
    }

    cTestBrush* NewBrush(eEditBrushType type = kEBT_Solid) {
        m_Brushes.push_back(CreateTestBrush(WR(), 0, type, &m_Log));
        return m_Brushes.back();
    }

    cEventLog m_Log;
    std::vector<cTestBrush*> m_Brushes;
};

// Builds the text the log records for a notification of this brush, so the expected order can be
// compared as a list of strings.
std::string Handler(IEditBrush* brush, int32_t bits) { return cEventLog::Entry("brush", brush->GetID(), bits); }

TEST_F(BrushTest, SetFlagFollowsTheTypeAndChangeRules) {
    // Two rules decide each row. The type must accept every bit of the mask: 0x102 fails on an
    // object brush because of 0x2, and 0x100 is then not set either. Something must also change:
    // turning on needs at least one bit that is still clear, turning off at least one that is set.
    // A zero mask can change nothing and gives S_FALSE.
    const struct {
        eEditBrushType type;
        int32_t initial;
        int32_t mask;
        int32_t on;
        HRESULT result;
        int32_t flags;
    } cases[] = {
        {kEBT_Object, 0, 0x102, 1, S_FALSE, 0},   // refused as a whole
        {kEBT_Object, 0, 0x101, 1, S_OK, 0x101},  // 0x1 and 0x100 go anywhere
        {kEBT_Object, 0, 0x100, 1, S_OK, 0x100},
        {kEBT_Object, 0, 0x400, 1, S_OK, 0x400},  // bits above 0x200 go anywhere
        {kEBT_Qmx, 0, 0x1, 1, S_OK, 0x1},
        {kEBT_Group, 0, 0x200, 1, S_OK, 0x200},
        {kEBT_Group, 0, 0x02, 1, S_FALSE, 0},
        {kEBT_Solid, 0, 0x200, 1, S_FALSE, 0},
        {kEBT_Solid, 0x02, 0x06, 1, S_OK, 0x06},
        {kEBT_Solid, 0x06, 0x06, 1, S_FALSE, 0x06},  // all set already
        {kEBT_Solid, 0x02, 0x04, 0, S_FALSE, 0x02},  // none set
        {kEBT_Solid, 0x06, 0x04, 0, S_OK, 0x02},
        {kEBT_Solid, 0x06, 0x0C, 0, S_OK, 0x02},  // any set bit clears
        {kEBT_Solid, 0, 0, 1, S_FALSE, 0},
        {kEBT_Solid, 0x02, 0, 0, S_FALSE, 0x02},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " mask " << c.mask << " on " << c.on);
        cTestBrush* brush = NewBrush(c.type);
        if (c.initial != 0)
            brush->SetFlags(c.initial);
        // Drops the notifications of the creation and of the starting flags, leaving just those of
        // SetFlag.
        m_Log.Clear();
        EXPECT_EQ(brush->SetFlag(c.mask, c.on), c.result);
        EXPECT_EQ(brush->GetFlags(), c.flags);
        // A refused or needless change must be silent; a real one sends the pair and then the
        // major geometry bit, in this order.
        const Strings expected = c.result == S_OK ? Strings{Handler(brush, kBM_PreFlag), Handler(brush, kBM_Flag),
                                                            Handler(brush, kBM_MajorGeom)}
                                                  : Strings{};
        EXPECT_EQ(m_Log.Entries(), expected);
    }
}

TEST_F(BrushTest, SetFlagsSendsThePairEvenWithoutAChange) {
    cTestBrush* brush = NewBrush();
    brush->SetFlags(0x40);
    m_Log.Clear();
    // Unlike SetFlag, SetFlags does not look for a change: storing 0x40 over 0x40 still returns
    // S_OK and notifies.
    EXPECT_EQ(brush->SetFlags(0x40), S_OK);
    EXPECT_EQ(m_Log.Entries(),
              (Strings{Handler(brush, kBM_PreFlag), Handler(brush, kBM_Flag), Handler(brush, kBM_MajorGeom)}));
}

TEST_F(BrushTest, CopyFromCopiesOnlyTheFlags) {
    cTestBrush* source = NewBrush(kEBT_Object);
    source->SetFlag(kBF_Grouped, 1);
    source->SetName("Source");
    source->SetGroupID(4);
    // The target differs from the source in type, name and group, so a field copied by mistake
    // would show below.
    cTestBrush* target = NewBrush();
    const int32_t targetID = target->GetID();
    m_Log.Clear();
    EXPECT_EQ(target->CopyFrom(source), S_OK);
    EXPECT_EQ(target->GetFlags(), kBF_Grouped);
    EXPECT_EQ(target->GetID(), targetID);
    EXPECT_EQ(target->GetGroupID(), kNoGroup);
    EXPECT_EQ(target->GetType(), kEBT_Solid);
    EXPECT_STREQ(target->GetName(), "");
    EXPECT_EQ(m_Log.Entries(),
              (Strings{Handler(target, kBM_PreFlag), Handler(target, kBM_Flag), Handler(target, kBM_MajorGeom)}));
}

TEST_F(BrushTest, NamesAndDefaultName) {
    cAutoIPtr<cTestBrush> brush(new cTestBrush);
    brush->SetID(7);
    cAnsiStr text;
    // The default name is made from the ID, written into the caller's string and returned. It is
    // not stored in the brush, whose own name stays empty.
    EXPECT_STREQ(brush->GetDefaultName(text), "Brush 7");
    EXPECT_STREQ(text.Text(), "Brush 7");
    EXPECT_STREQ(brush->GetName(), "");
    EXPECT_EQ(brush->SetName("Wall"), S_OK);
    EXPECT_STREQ(brush->GetName(), "Wall");
    EXPECT_EQ(brush->GetEditSpaceID(), kNoEditSpace);
    EXPECT_EQ(brush->GetGroupID(), kNoGroup);
}

TEST_F(BrushTest, AGroupBrushWithoutGroupIsAssertedButStored) {
    cAutoIPtr<cTestBrush> group(new cTestBrush(kEBT_Group));
    cAutoIPtr<cTestBrush> solid(new cTestBrush(kEBT_Solid));
    cCritMsgCapture messages;
    group->SetGroupID(3);
    // kNoGroup is a normal value for a solid brush; only a brush of type kEBT_Group must have a
    // group.
    solid->SetGroupID(kNoGroup);
    EXPECT_EQ(messages.Count(), 0u);
    // The assertion reports and then carries on, so the value is stored in spite of the message.
    group->SetGroupID(kNoGroup);
    EXPECT_EQ(messages.CountOf("(m_Type != kEBT_Group) || (groupID != kNoGroup)"), 1u);
    EXPECT_EQ(group->GetGroupID(), kNoGroup);
}

TEST_F(BrushTest, ReleasingTheBrushFreesItsID) {
    cAutoIPtr<IIDManager> ids(WR()->GetBrushIDManager());
    // A plain pointer instead of cAutoIPtr, since the test itself has to choose the moment of the
    // last release.
    auto* brush = new cTestBrush;
    const int32_t id = ids->NewID();
    brush->SetID(id);
    EXPECT_TRUE(ids->IsUsed(id));
    brush->Release();
    EXPECT_FALSE(ids->IsUsed(id));
}

// --- the base record --------------------------------------------------------

std::vector<int32_t> ReadInts(INxStream* stream, int count) {
    std::vector<int32_t> values(count);
    for (int32_t& value : values)
        NxReadInt32(stream, &value);
    return values;
}

// Strings are stored as a 32-bit length followed by the characters, with no terminating zero.
void WriteText(INxStream* stream, const char* text) {
    NxWriteInt32(stream, static_cast<int32_t>(std::strlen(text)));
    stream->Write(text, static_cast<int32_t>(std::strlen(text)));
}

TEST_F(BrushTest, BaseRecordLayoutAndRoundTrip) {
    for (const char* name : {"", "Wall 3"}) {
        SCOPED_TRACE(name);
        cAutoIPtr<cTestBrush> brush(new cTestBrush);
        brush->SetID(12);
        brush->SetEditSpaceID(0);
        brush->SetGroupID(5);
        brush->SetFlags(0x140);
        brush->SetName(name);
        cAutoIPtr<INxBufStream> stream(CreateEmptyNxBufStream(0, 0x100));
        // The qualified call skips any override in cTestBrush, so just the base part of the record
        // is written.
        EXPECT_EQ(brush->cEditBrush::Write(stream), S_OK);
        const int32_t length = static_cast<int32_t>(std::strlen(name));
        // Five 32-bit values make 20 bytes and the name adds its length: 26 bytes for "Wall 3", 20
        // for the empty name.
        EXPECT_EQ(stream->GetSize(), 20 + length);
        stream->Seek(0, 0);
        // The order in the record is ID, edit space, group, flags, name length.
        EXPECT_EQ(ReadInts(stream, 5), (std::vector<int32_t>{12, 0, 5, 0x140, length}));

        stream->Seek(0, 0);
        cAutoIPtr<cTestBrush> copy(new cTestBrush);
        m_Log.Clear();
        EXPECT_EQ(copy->cEditBrush::Read(stream, 8), S_OK);
        // No load is mapping IDs here, so the stored ones arrive unchanged.
        EXPECT_EQ(copy->GetID(), 12);
        EXPECT_EQ(copy->GetEditSpaceID(), 0);
        EXPECT_EQ(copy->GetGroupID(), 5);
        EXPECT_EQ(copy->GetFlags(), 0x140);
        EXPECT_STREQ(copy->GetName(), name);
        EXPECT_EQ(m_Log.Entries(), Strings{});  // reading notifies nothing
    }
}

TEST_F(BrushTest, RecordsOfMinorVersionOneOrLowerCarryALegacyString) {
    // The three versions lie on both sides of the limit: 0 and 1 have the extra string, 2 does
    // not.
    for (int32_t version : {0, 1, 2}) {
        SCOPED_TRACE(version);
        cAutoIPtr<INxBufStream> stream(CreateEmptyNxBufStream(0, 0x100));
        for (int32_t value : {3, 0, -1, 0})
            NxWriteInt32(stream, value);
        // The old string stands before the name. A reader that did not skip it would return "old"
        // as the name.
        if (version <= 1)
            WriteText(stream, "old");
        WriteText(stream, "Name");
        stream->Seek(0, 0);
        cAutoIPtr<cTestBrush> brush(new cTestBrush);
        EXPECT_EQ(brush->cEditBrush::Read(stream, version), S_OK);
        EXPECT_STREQ(brush->GetName(), "Name");
    }
}

// Makes the live manager map `stored` to another ID, as loading a save whose
// ID is already in use does.
int32_t PrepareMapping(IIDManager* live, int32_t stored) {
    // This manager plays the one that was saved: it knows just the stored ID, and its record is
    // what the live manager reads.
    cAutoIPtr<IIDManager> saved(CreateIDManager(kIDSpaceDefault, 0, 0x0FFFFFFF));
    saved->MarkUsed(stored);
    cAutoIPtr<INxBufStream> stream(CreateEmptyNxBufStream(0, 0x100));
    saved->Write(stream);
    stream->Seek(0, 0);
    // Must come before the Read, which can only find the ID taken if it is already marked in the
    // live manager. The mapping made by Read then stays in force until the caller ends it with
    // EndLoad.
    live->MarkUsed(stored);
    live->Read(stream);
    return live->MapStoredID(stored);
}

TEST_F(BrushTest, ReadingMapsTheIDsThroughTheirThreeManagers) {
    cAutoIPtr<IIDManager> brushIDs(WR()->GetBrushIDManager());
    cAutoIPtr<IIDManager> groupIDs(WR()->GetGroupIDManager());
    cAutoIPtr<IIDManager> spaceIDs(WR()->GetEditSpaceIDManager());
    // Each manager gets a different stored ID, so a field mapped through the wrong manager would
    // not come out as expected.
    const int32_t brushID = PrepareMapping(brushIDs, 5);
    const int32_t spaceID = PrepareMapping(spaceIDs, 6);
    const int32_t groupID = PrepareMapping(groupIDs, 7);
    // If an ID mapped to itself, the checks below would pass even without any mapping.
    ASSERT_NE(brushID, 5);
    ASSERT_NE(spaceID, 6);
    ASSERT_NE(groupID, 7);

    cAutoIPtr<INxBufStream> stream(CreateEmptyNxBufStream(0, 0x100));
    for (int32_t value : {5, 6, 7, 0})
        NxWriteInt32(stream, value);
    WriteText(stream, "");
    // A second record follows directly, this time with -1 as its group: that value means no group
    // and must not be mapped.
    for (int32_t value : {5, 6, -1, 0})
        NxWriteInt32(stream, value);
    WriteText(stream, "");
    stream->Seek(0, 0);

    cAutoIPtr<cTestBrush> brush(new cTestBrush);
    EXPECT_EQ(brush->cEditBrush::Read(stream, 8), S_OK);
    EXPECT_EQ(brush->GetID(), brushID);
    EXPECT_EQ(brush->GetEditSpaceID(), spaceID);
    EXPECT_EQ(brush->GetGroupID(), groupID);
    cAutoIPtr<cTestBrush> ungrouped(new cTestBrush);
    // Continues where the first read stopped, so it also shows that the first one consumed exactly
    // its own record.
    EXPECT_EQ(ungrouped->cEditBrush::Read(stream, 8), S_OK);
    EXPECT_EQ(ungrouped->GetGroupID(), kNoGroup);
    brushIDs->EndLoad();
    groupIDs->EndLoad();
    spaceIDs->EndLoad();
}

TEST_F(BrushTest, ADamagedRecordIsReportedAndChangesNothing) {
    // The rows break the record in different places. In {1, 0} the data ends after the edit space.
    // A length of 1000 promises far more than the 3 bytes that follow, and 0x7FFFFFFF is the
    // largest positive length.
    const struct {
        const char* name;
        std::vector<int32_t> ints;  // written as they stand
        const char* tail;           // raw bytes after them
    } cases[] = {
        {"negative name length", {1, 0, -1, 0, -4}, ""},
        {"name cut short", {1, 0, -1, 0, 1000}, "abc"},
        {"cut inside the flags", {1, 0}, ""},
        {"huge name length", {1, 0, -1, 0, 0x7FFFFFFF}, "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cAutoIPtr<INxBufStream> stream(CreateEmptyNxBufStream(0, 0x100));
        for (int32_t value : c.ints)
            NxWriteInt32(stream, value);
        stream->Write(c.tail, static_cast<int32_t>(std::strlen(c.tail)));
        stream->Seek(0, 0);
        cTestBrush* brush = NewBrush();
        brush->SetName("Kept");
        const int32_t id = brush->GetID();
        cCritMsgCapture messages;
        EXPECT_EQ(brush->cEditBrush::Read(stream, 8), E_FAIL);
        EXPECT_EQ(messages.CountOf("Brush record is damaged or cut short"), 1u);
        EXPECT_EQ(brush->GetID(), id);
        // The name set beforehand must survive, so Read may store fields only after the whole
        // record has proved readable.
        EXPECT_STREQ(brush->GetName(), "Kept");
    }
}

}  // namespace

// Read over a live brush (as undo does), a record cut anywhere leaves the
// brush byte for byte as it was; the whole record is taken.
TEST(BrushRecordOverTest, ARecordCutAnywhereLeavesTheLiveBrushAsItWas) {
    cCobristWorld world;
    IEditorWR* wr = world.WR();
    for (eEditBrushType type : {kEBT_Solid, kEBT_Qmx, kEBT_Group}) {
        SCOPED_TRACE(static_cast<int>(type));
        cAutoIPtr<IEditBrush> live(wr->CreateBrush(type, 0));
        cAutoIPtr<IEditBrush> other(wr->CreateBrush(type, 0));
        other->SetName("other");
        other->SetPosition(vec3f(5, 6, 7));
        other->SetScale(vec3f(2, 3, 4));
        // Takes the complete record of a brush as bytes, which makes "unchanged" a comparison of
        // everything the brush would save.
        auto record = [](IEditBrush* brush) { return BytesWritten([brush](INxStream* s) { brush->Write(s); }); };
        const std::vector<uint8_t> before = record(live);
        std::vector<uint8_t> replacement = record(other);
        // The ID is the first 32-bit value of a record. With it replaced, the record describes the
        // live brush itself with another name and frame.
        std::memcpy(replacement.data(), before.data(), 4);  // the live brush's own ID
        // Tries every length from 0 to one byte short of the full record, so each field is cut
        // both at its edges and inside.
        for (size_t length = 0; length < replacement.size(); ++length) {
            cAutoIPtr<INxBufStream> cut(CreateEmptyNxBufStream(0, 0x1000));
            cut->Write(replacement.data(), static_cast<int32_t>(length));
            cCritMsgCapture messages;
            ASSERT_EQ(ReadRecordOver(live, cut, 0xFFFF), E_FAIL) << "cut at " << length;
            // Asserts rather than expects: once a cut has changed the brush, every later
            // comparison with the first record would fail as well.
            ASSERT_EQ(record(live), before) << "cut at " << length;
        }
        cAutoIPtr<INxBufStream> whole(CreateEmptyNxBufStream(0, 0x1000));
        whole->Write(replacement.data(), static_cast<int32_t>(replacement.size()));
        EXPECT_EQ(ReadRecordOver(live, whole, 0xFFFF), S_OK);
        EXPECT_STREQ(live->GetName(), "other");
        wr->DestroyBrush(live);
        wr->DestroyBrush(other);
    }
}
