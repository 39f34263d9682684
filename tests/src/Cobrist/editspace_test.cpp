// Edit spaces: the ID-ordered brush tree, filtered walks, iterators and their
// guard, the record, loading and the debug name tables.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Cobrist/BrushPersist.h"
#include "Cobrist/EditSpace.h"
#include "Cobrist/ibrushgrp.h"
#include "cobrist_recorders.h"
#include "cobrist_testbrush.h"
#include "cobrist_world.h"
#include "comtools/apis/ipointer.h"
#include "quillon/critmsg.h"
#include "quillon/idman.h"
#include "quillon/log.h"
#include "renderer/rendworld.h"

namespace {

// Keeps the creator's reference to each brush AddWithID makes until TearDown. The tree takes a
// reference of its own, so a brush stays valid after RemoveBrush or a reset of the space, and the
// tests can still read its count.
class EditSpaceTest : public CobristWorldTest {
protected:
    void TearDown() override {
        for (cTestBrush* brush : m_Brushes)
            brush->Release();
        CobristWorldTest::TearDown();
    }

    // A brush put straight into the space's tree, with a chosen ID.
    cTestBrush* AddWithID(int32_t id, eEditBrushType type = kEBT_Solid, int32_t flags = 0) {
        auto* brush = new cTestBrush(type);
        // The ID is set by hand, past the world's ID manager, and before AddBrush, because the
        // tree files a brush under the ID it has at that moment.
        brush->SetID(id);
        brush->SetEditSpaceID(0);
        if (flags != 0)
            brush->SetFlags(flags);
        EXPECT_EQ(Space(0)->AddBrush(brush), S_OK);
        m_Brushes.push_back(brush);
        return brush;
    }

    // IDs of the brushes the iterator walks.
    static std::vector<int32_t> Walk(IEditBrushIter* iter) {
        // Leaves the iterator at its end, so a second walk needs Reset first. AccessBrush hands
        // out no reference that would have to be released.
        std::vector<int32_t> ids;
        for (; !iter->Done(); iter->Next())
            ids.push_back(iter->AccessBrush()->GetID());
        return ids;
    }

    std::vector<cTestBrush*> m_Brushes;
};

TEST_F(EditSpaceTest, BrushesKeepIDOrderWhateverTheInsertionOrder) {
    for (int32_t id : {5, 1, 9, 3, 7})
        AddWithID(id);
    std::vector<int32_t> ids;
    // Type and flag masks of -1 and an exclusion of 0 let everything through, so this walk sees
    // the whole tree.
    for (IEditBrush* brush = Space(0)->GetFirstBrush(-1, -1, 0); brush != nullptr;) {
        ids.push_back(brush->GetID());
        brush = Space(0)->GetNextBrush(brush, -1, -1, 0);
    }
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 3, 5, 7, 9}));
    cAutoIPtr<IEditBrush> found(Space(0)->GetBrush(7));
    EXPECT_EQ(found.operator IEditBrush*(), static_cast<IEditBrush*>(m_Brushes[4]));
    EXPECT_EQ(Space(0)->GetBrush(4), nullptr);
    for (cTestBrush* brush : m_Brushes)
        Space(0)->RemoveBrush(brush);
}

TEST_F(EditSpaceTest, TheTreeHoldsOneReferencePerBrush) {
    cTestBrush* brush = AddWithID(4);
    EXPECT_EQ(RefCount(brush), 2u);
    cCritMsgCapture messages;
    auto* twin = new cTestBrush;
    twin->SetID(4);
    // ID 4 is taken, so the tree refuses the second brush with one message and must not keep a
    // reference to it; the count of 1 below is the creator's own.
    EXPECT_EQ(Space(0)->AddBrush(twin), E_FAIL);
    EXPECT_EQ(messages.Count(), 1u);
    EXPECT_EQ(RefCount(twin), 1u);
    twin->SetID(-1);
    twin->Release();
    Space(0)->RemoveBrush(brush);
    EXPECT_EQ(RefCount(brush), 1u);
    // Removing a brush that is not in the tree releases nothing.
    Space(0)->RemoveBrush(brush);
    EXPECT_EQ(RefCount(brush), 1u);
}

TEST_F(EditSpaceTest, IteratorsFilterByTypeFlagAndExclusionMasks) {
    AddWithID(1);                             // solid, no flags
    AddWithID(2, kEBT_Solid, kBF_SubResult);  // fragment
    AddWithID(3, kEBT_Object, kBF_Grouped);   // grouped object
    AddWithID(4, kEBT_Solid, kBF_Subtraction | kBF_SubResult);
    // A flag mask of -1 switches the flag test off, so that brush 1 passes with no flags at all;
    // another mask wants at least one bit in common, and 0 therefore matches nothing. Exclusion
    // wins over a match: in the sixth case brush 4 has the wanted kBF_Subtraction but also the
    // excluded kBF_SubResult.
    const struct {
        int32_t typeMask, flagMask, exclude;
        std::vector<int32_t> ids;
    } cases[] = {
        {kEBT_Solid, -1, kBF_SubResult, {1}},
        {kEBT_Solid, 0, 0, {}},
        {-1, -1, 0, {1, 2, 3, 4}},
        {kEBT_Object, -1, 0, {3}},
        {kEBT_Solid, kBF_SubResult, 0, {2, 4}},
        {kEBT_Solid, kBF_Subtraction, kBF_SubResult, {}},
        {-1, kBF_Grouped | kBF_Subtraction, 0, {3, 4}},
        {kEBT_Qmx | kEBT_Group, -1, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.typeMask << " " << c.flagMask << " " << c.exclude);
        cAutoIPtr<IEditBrushIter> iter(Space(0)->CreateIter(c.typeMask, c.flagMask, c.exclude));
        EXPECT_EQ(Walk(iter), c.ids);
        // Reset goes back to the start and keeps the masks the iterator was made with.
        iter->Reset();
        EXPECT_EQ(Walk(iter), c.ids);
    }
    for (cTestBrush* brush : m_Brushes)
        Space(0)->RemoveBrush(brush);
}

TEST_F(EditSpaceTest, AnIteratorOverAnEmptySpaceIsDoneAtOnce) {
    cAutoIPtr<IEditBrushIter> iter(Space(0)->CreateIter(-1, -1, 0));
    EXPECT_TRUE(iter->Done());
    EXPECT_EQ(iter->GetBrush(), nullptr);
    EXPECT_EQ(iter->Next(), E_FAIL);
}

TEST_F(EditSpaceTest, IteratorsReportBrushesAddedToOrRemovedFromTheirSpace) {
    int space1 = 0;
    WR()->CreateEditSpace(&space1);
    // From here on a change to space 0 is reported, while one to space1 is not: the guard belongs
    // to the space the iterator walks, not to the world.
    cAutoIPtr<IEditBrushIter> iter(Space(0)->CreateIter(-1, -1, 0));
    cCritMsgCapture messages;
    cTestBrush* elsewhere = CreateTestBrush(WR(), space1);
    EXPECT_EQ(messages.Count(), 0u);
    cTestBrush* here = CreateTestBrush(WR(), 0);
    EXPECT_EQ(messages.CountOf("Attempt to add or remove a brush while iterating!"), 1u);
    // The change itself goes ahead.
    cAutoIPtr<IEditBrush> found(WR()->GetBrush(here->GetID(), nullptr));
    EXPECT_NE(found, nullptr);
    EXPECT_EQ(WR()->DestroyBrush(here), S_OK);
    EXPECT_EQ(messages.CountOf("Attempt to add or remove a brush while iterating!"), 2u);
    // The iterator is released by hand and the pointer cleared, which leaves the destructor
    // nothing to release a second time.
    iter->Release();
    iter = nullptr;
    WR()->DestroyBrush(elsewhere);
    EXPECT_EQ(messages.Count(), 2u);
    here->Release();
    elsewhere->Release();
}

TEST_F(EditSpaceTest, VertexSnapSize) {
    EXPECT_FLOAT_EQ(Space(0)->GetVertexSnapSize(), 0.5f);
    Space(0)->SetVertexSnapSize(0.25f);
    EXPECT_FLOAT_EQ(Space(0)->GetVertexSnapSize(), 0.25f);
    // Disabling shows as a size of 0; the 0.25 set before is not reported any more.
    Space(0)->DisableVertexSnap();
    EXPECT_FLOAT_EQ(Space(0)->GetVertexSnapSize(), 0.0f);
}

TEST_F(EditSpaceTest, ResetReleasesTheBrushesSilentlyAndMakesANewRendererWorld) {
    cEventLog log;
    auto* sink = new cRecordingSink("A", &log);
    cTestBrush* brush = AddWithID(3);
    // Connected after the brush went in, so that anything in the log must come from later steps.
    WR()->Connect(sink);
    IRendWorld* world = Space(0)->AccessRendererWorld();
    ASSERT_NE(world, nullptr);
    // A surface marks the old renderer world. Counting 0 surfaces afterwards tells the new one
    // apart without comparing pointers, since a new object may get the old address.
    world->CreateSurface(1);
    ASSERT_EQ(world->GetNumSurfaces(), 1);
    EXPECT_EQ(Space(0)->Reset(), S_OK);
    EXPECT_EQ(RefCount(brush), 1u);
    EXPECT_EQ(Space(0)->GetFirstBrush(-1, -1, 0), nullptr);
    EXPECT_TRUE(log.Entries().empty());
    ASSERT_NE(Space(0)->AccessRendererWorld(), nullptr);
    EXPECT_EQ(Space(0)->AccessRendererWorld()->GetNumSurfaces(), 0);
    WR()->Disconnect(sink);
    sink->Release();
}

TEST_F(EditSpaceTest, WriteGivesTheCountThenTypeAndRecordInIDOrder) {
    cAutoIPtr<INxBufStream> empty(CreateEmptyNxBufStream(0, 0x100));
    Space(0)->Write(empty);
    EXPECT_EQ(empty->GetSize(), 4);

    // Added in descending ID order, so that a record in ID order cannot come from the order of
    // insertion.
    AddWithID(8, kEBT_Object);
    AddWithID(2);
    cAutoIPtr<INxBufStream> stream(CreateEmptyNxBufStream(0, 0x100));
    Space(0)->Write(stream);
    stream->Seek(0, 0);
    const int recordSize = 20 + 12;  // base record without name, then the test brush's position
    // The count, then type and record twice: 4 + 2 * (4 + 32) = 76 bytes.
    EXPECT_EQ(stream->GetSize(), 4 + 2 * (4 + recordSize));
    int32_t count = 0, type = 0, id = 0;
    NxReadInt32(stream, &count);
    EXPECT_EQ(count, 2);
    NxReadInt32(stream, &type);
    NxReadInt32(stream, &id);
    EXPECT_EQ(type, kEBT_Solid);
    EXPECT_EQ(id, 2);
    // Skips the count, the first type and the first record: 4 + 4 + 32 = byte 40, where the second
    // type starts.
    stream->Seek(4 + 4 + recordSize, 0);
    NxReadInt32(stream, &type);
    NxReadInt32(stream, &id);
    EXPECT_EQ(type, kEBT_Object);
    EXPECT_EQ(id, 8);
    for (cTestBrush* brush : m_Brushes)
        Space(0)->RemoveBrush(brush);
}

TEST_F(EditSpaceTest, LoadingAnUnsupportedTypeReadsNothingOfTheRecord) {
    cAutoIPtr<INxBufStream> stream(CreateEmptyNxBufStream(0, 0x100));
    // Stands where the record would begin. Reading it back afterwards shows that the refusal left
    // the stream position alone.
    NxWriteInt32(stream, 42);
    stream->Seek(0, 0);
    cCritMsgCapture messages;
    EXPECT_EQ(Space(0)->LoadBrush(static_cast<eEditBrushType>(2), stream, 8), nullptr);
    EXPECT_EQ(messages.CountOf("Brush type 2 not supported!"), 1u);
    int32_t next = 0;
    NxReadInt32(stream, &next);
    EXPECT_EQ(next, 42);
}

TEST_F(EditSpaceTest, ALoadedBrushBelongsToTheLoadingSpaceAndHearsOnlyLoad) {
    int space1 = 0;
    WR()->CreateEditSpace(&space1);
    // A group brush's record, which names edit space 0.
    cAutoIPtr<INxBufStream> record(CreateEmptyNxBufStream(0, 0x100));
    {
        cAutoIPtr<IBrushGroup> group(WR()->CreateGroup(0));
        cAutoIPtr<IEditBrush> brush(QueryInterfacePtr<IEditBrush>(group, IID_IEditBrush));
        brush->Write(record);
        // Gone before the sink connects, so that the end of this group does not show up in the
        // log.
        WR()->DestroyGroup(group);
    }
    record->Seek(0, 0);
    cEventLog log;
    auto* sink = new cRecordingSink("A", &log);
    WR()->Connect(sink);
    // Loaded through space1 although the record says 0: the loading space must win over the stored
    // one.
    IEditBrush* loaded = Space(space1)->LoadBrush(kEBT_Group, record, static_cast<int32_t>(gBrushPersistVersion.minor));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetEditSpaceID(), space1);
    cAutoIPtr<IEditBrush> found(Space(space1)->GetBrush(loaded->GetID()));
    EXPECT_EQ(found.operator IEditBrush*(), loaded);
    EXPECT_EQ(log.Entries(), std::vector<std::string>{cEventLog::Entry("sink:A", loaded->GetID(), kBM_Load)});
    WR()->Disconnect(sink);
    sink->Release();
    loaded->Release();
}

TEST_F(EditSpaceTest, StoredType0x800IsAnObjectBrushOnlyBelowMinorVersion7) {
    for (int32_t version : {6, 7}) {
        SCOPED_TRACE(version);
        cAutoIPtr<INxBufStream> stream(CreateEmptyNxBufStream(0, 0x100));
        NxWriteInt32(stream, 1);
        NxWriteInt32(stream, 0x800);
        stream->Seek(0, 0);
        cCritMsgCapture messages;
        // No record follows the type, so nothing can be loaded either way.
        EXPECT_EQ(Space(0)->MergeRead(stream, version), E_FAIL);
        // 2048 is 0x800. At version 6 the type is accepted as an object brush and the load fails
        // later, for want of a record; at version 7 the type itself is refused with this message.
        EXPECT_EQ(messages.CountOf("Brush type 2048 not supported!"), version < 7 ? 0u : 1u);
    }
}

TEST_F(EditSpaceTest, ADamagedRecordIsReported) {
    // The empty list leaves not even a count to read; the 3 promises three brushes with no bytes
    // behind it. Each case must give exactly one message and leave the space empty.
    const struct {
        const char* name;
        std::vector<int32_t> ints;
    } cases[] = {
        {"negative count", {-1}},
        {"no count", {}},
        {"count beyond the data", {3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cAutoIPtr<INxBufStream> stream(CreateEmptyNxBufStream(0, 0x100));
        for (int32_t value : c.ints)
            NxWriteInt32(stream, value);
        stream->Seek(0, 0);
        cCritMsgCapture messages;
        EXPECT_EQ(Space(0)->MergeRead(stream, 8), E_FAIL);
        EXPECT_EQ(messages.Count(), 1u);
        EXPECT_EQ(Space(0)->GetFirstBrush(-1, -1, 0), nullptr);
    }
}

TEST_F(EditSpaceTest, ARefusedMergeTakesBackWhatTheIDListsTook) {
    // The world's merge begins with edit space 0's record: the same bytes
    // are refused by both.
    const struct {
        const char* name;
        std::function<HRESULT(INxStream*, int32_t)> merge;
    } merges[] = {
        {"edit space", [this](INxStream* s, int32_t v) { return Space(0)->MergeRead(s, v); }},
        {"world", [this](INxStream* s, int32_t v) { return WR()->MergeRead(s, v); }},
    };
    for (const auto& m : merges) {
        SCOPED_TRACE(m.name);
        // A group brush's record, then a record cut short after its type.
        int32_t storedBrush = 0, storedGroup = 0;
        cAutoIPtr<INxBufStream> merged(CreateEmptyNxBufStream(0, 0x100));
        // The count promises two brushes, and the first is complete. It gets loaded before the
        // second one fails, which gives the refused merge something to undo.
        NxWriteInt32(merged, 2);
        NxWriteInt32(merged, kEBT_Group);
        {
            cAutoIPtr<IBrushGroup> group(WR()->CreateGroup(0));
            cAutoIPtr<IEditBrush> brush(QueryInterfacePtr<IEditBrush>(group, IID_IEditBrush));
            storedBrush = brush->GetID();
            storedGroup = brush->GetGroupID();
            brush->Write(merged);
            WR()->DestroyGroup(group);
        }
        NxWriteInt32(merged, kEBT_Solid);
        merged->Seek(0, 0);
        // The ID lists that come before it, as a block holds them: the brush
        // list names one brush more than the record.
        cAutoIPtr<IIDManager> brushIDs(WR()->GetBrushIDManager());
        cAutoIPtr<IIDManager> groupIDs(WR()->GetGroupIDManager());
        // Feeds an ID manager the form it reads, a count followed by the IDs. An ASSERT in a
        // lambda leaves just the lambda, so a failure here does not stop the test.
        const auto readList = [](IIDManager* ids, std::vector<int32_t> list) {
            cAutoIPtr<INxBufStream> stream(CreateEmptyNxBufStream(0, 0x100));
            NxWriteInt32(stream, static_cast<int32_t>(list.size()));
            for (int32_t id : list)
                NxWriteInt32(stream, id);
            stream->Seek(0, 0);
            ASSERT_EQ(ids->Read(stream), S_OK);
        };
        readList(brushIDs, {storedBrush, 40});
        readList(groupIDs, {storedGroup});
        // The live IDs have to be looked up before the merge. Once the mapping has ended,
        // MapStoredID returns its argument unchanged, as the last check shows with 40.
        const int32_t liveBrush = brushIDs->MapStoredID(storedBrush);
        const int32_t liveGroup = groupIDs->MapStoredID(storedGroup);
        const int32_t liveOther = brushIDs->MapStoredID(40);

        cCritMsgCapture messages;
        EXPECT_EQ(m.merge(merged, static_cast<int32_t>(gBrushPersistVersion.minor)), E_FAIL);
        // No brush of the record uses liveOther, so releasing the loaded brushes would not free
        // it; the merge has to give back the IDs of the list as well.
        for (int32_t id : {liveBrush, liveOther}) {
            EXPECT_FALSE(brushIDs->IsUsed(id)) << id;
            EXPECT_FALSE(brushIDs->IsLoadedID(id)) << id;
        }
        EXPECT_FALSE(groupIDs->IsUsed(liveGroup));
        EXPECT_FALSE(groupIDs->IsLoadedID(liveGroup));
        // The mapping has ended with the merge.
        EXPECT_EQ(brushIDs->MapStoredID(40), 40);
    }
}

TEST(EditSpaceDebugNames, SpewBitFromTableLogsTheLowestSetBit) {
    // The lowest set bit picks the entry: 0x30 has bits 4 and 5 and prints the name of bit 4, 0x9
    // has bits 0 and 3 and prints that of bit 0. No bit at all prints None, and a bit the table
    // has no name for prints its number: 0x1000 is bit 12.
    const struct {
        int32_t bits;
        const char** table;
        const char* text;
    } cases[] = {
        {0x30, g_BrushModifyNames, "Destroy"},
        {0, g_BrushModifyNames, "None"},
        {kBM_MajorGeom, g_BrushModifyNames, "MajorGeom"},
        {kBM_PreCreate, g_BrushModifyNames, "PreRemove"},  // the table's own names
        {kBM_PreGeometry, g_BrushModifyNames, "PreMaterial"},
        {0x800, g_BrushTypeNames, "Object"},
        {0x9, g_BrushTypeNames, "Solid"},
        {0x1000, g_BrushTypeNames, "Unnamed bit 12"},
        {0x20000000, g_BrushModifyNames, "Unnamed bit 29"},
    };
    for (const auto& c : cases) {
        cConsoleCapture log(cConsoleCapture::kLog);
        SpewBitFromTable(c.bits, c.table);
        EXPECT_EQ(log.Text(), c.text) << c.bits;
    }
    cConsoleCapture log(cConsoleCapture::kLog);
    SpewBrushType(kEBT_Qmx);
    SpewBrushModifyType(kBM_Flag);
    // Neither call adds a separator or a newline, so the two names run together.
    EXPECT_EQ(log.Text(), "QmxFlag");
}

}  // namespace
