// Saving the brush database through the persist client manager and loading
// it back: into an empty world, into the world it came from, and from
// damaged data.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Cobrist/ibrushgrp.h"
#include "Cobrist/ibrushrel.h"
#include "Cobrist/ibrushset.h"
#include "Cobrist/iedspace.h"
#include "Cobrist/iqmxbrush.h"
#include "Cobrist/isolid.h"
#include "cobrist_world.h"
#include "comtools/apis/ipointer.h"
#include "cpptools/apis/vecinl.h"
#include "persist_support.h"
#include "qmx/conwr.h"
#include "quillon/appobj.h"
#include "quillon/critmsg.h"
#include "quillon/idman.h"
#include "undo_support.h"
#include "world_check.h"

namespace {

class BrushPersistRoundTripTest : public CobristWorldTest {
protected:
    // The n-th brush of that name (in ID order), or NULL.
    IEditBrush* Named(const char* name, size_t n) {
        const std::vector<IEditBrush*> brushes = BrushesNamed(WR(), name);
        return n < brushes.size() ? brushes[n] : nullptr;
    }
    // The n-th copy of the saved world is whole and refers only to itself.
    void ExpectSavedWorld(size_t n) {
        IEditBrush* a = Named("a", n);
        IEditBrush* b = Named("b", n);
        IEditBrush* c = Named("c", n);
        IEditBrush* d = Named("d", n);
        ASSERT_TRUE(a && b && c && d);
        EXPECT_EQ(a->GetEditSpaceID(), 0);
        EXPECT_NE(d->GetEditSpaceID(), 0);
        EXPECT_NEAR(b->GetCenter().x, 10.0f, 1e-4f);
        EXPECT_NEAR(d->GetCenter().y, 10.0f, 1e-4f);

        cAutoIPtr<ISolidBrush> solid(QueryInterfacePtr<ISolidBrush>(a, IID_ISolidBrush));
        int material = 0;
        solid->GetFaceMaterial(0, &material);
        EXPECT_EQ(material, kSavedMaterial);

        EXPECT_NE(a->GetGroupID(), kNoGroup);
        EXPECT_EQ(a->GetGroupID(), b->GetGroupID());
        EXPECT_EQ(c->GetGroupID(), kNoGroup);
        EXPECT_NE(a->GetFlags() & kBF_Grouped, 0);
        cAutoIPtr<IBrushGroup> group(WR()->GetGroup(a->GetGroupID()));
        ASSERT_NE(group, nullptr);
        ASSERT_EQ(group->GetNumBrushes(), 2);
        EXPECT_EQ(group->AccessBrush(0), a);
        EXPECT_EQ(group->AccessBrush(1), b);

        cAutoIPtr<IBrushRel> relations(AppGetObj<IBrushRel>(IID_IBrushRel));
        EXPECT_EQ(relations->HasRelation(kBrushRel_AppliesTo, c, a), 1);
        EXPECT_EQ(relations->HasRelation(kBrushRel_AppliesTo | kBrushRel_Reverse, a, c), 1);
        cAutoIPtr<IBrushSet> related(relations->GetRelatedBrushes(kBrushRel_AppliesTo, c, nullptr));
        EXPECT_EQ(related->GetNumBrushes(), 1);
    }
    // IDs of every brush; a repeated ID would show as a smaller set.
    std::set<int32_t> BrushIDs() {
        std::set<int32_t> ids;
        for (IEditBrush* brush : AllBrushes(WR()))
            ids.insert(brush->GetID());
        return ids;
    }
    // A brush made now collides with none: its ID is new and no message rises.
    void ExpectNewBrushFits() {
        const std::set<int32_t> before = BrushIDs();
        cCritMsgCapture messages;
        cAutoIPtr<IEditBrush> fresh(WR()->CreateBrush(kEBT_Solid, 0));
        ASSERT_NE(fresh, nullptr);
        EXPECT_EQ(before.count(fresh->GetID()), 0u);
        EXPECT_EQ(messages.Count(), 0u);
        EXPECT_EQ(BrushIDs().size(), before.size() + 1);
    }
};

TEST_F(BrushPersistRoundTripTest, IntoAnEmptyWorldEverythingComesBackWithItsIDs) {
    BuildSavedWorld(WR());
    std::vector<int32_t> savedIDs;
    for (const char* name : {"a", "b", "c", "d"})
        savedIDs.push_back(Named(name, 0)->GetID());
    const tBytes saved = SaveLevel();

    PersistManager()->ResetAll();
    ASSERT_TRUE(AllBrushes(WR()).empty());
    cCritMsgCapture messages;
    LoadLevel(saved);
    EXPECT_EQ(messages.Count(), 0u);

    ExpectSavedWorld(0);
    std::vector<int32_t> loadedIDs;
    for (const char* name : {"a", "b", "c", "d"}) {
        ASSERT_EQ(BrushesNamed(WR(), name).size(), 1u);
        loadedIDs.push_back(Named(name, 0)->GetID());
    }
    EXPECT_EQ(loadedIDs, savedIDs);
    ExpectNewBrushFits();
}

// A loaded world reads and draws as the world that was saved: the brushes
// snap their vertices again, and their meshes, walls and fragments are those
// of the snapped geometry.
TEST_F(BrushPersistRoundTripTest, ALoadedWorldReadsAndDrawsAsSaved) {
    const vec3f offGrid(0.1f, 0.2f, 0.35f);
    const struct {
        float x;
        int32_t flags;
    } brushes[] = {{0, 0}, {0, kBF_Hollow}, {10, 0}, {10.5f, kBF_Subtraction}};
    for (const auto& made : brushes) {
        cAutoIPtr<IEditBrush> brush(WR()->CreateBrush(kEBT_Solid, 0));
        brush->Translate(offGrid + vec3f(made.x, 0, 0));
        if (made.flags != 0)
            brush->SetFlag(made.flags, 1);
    }
    auto vertices = [&] {
        std::vector<std::vector<float>> all;
        cDynClassArray<vec3f> v;
        for (IEditBrush* brush : AllBrushes(WR())) {
            brush->GetVertices(v);
            all.emplace_back();
            for (unsigned i = 0; i < v.Size(); ++i)
                all.back().insert(all.back().end(), {v[i].x, v[i].y, v[i].z});
        }
        return all;
    };
    const auto savedVertices = vertices();
    const auto savedDrawing = DrawnTriangles(WR());
    ASSERT_GT(CountWithFlags(kBF_SubResult), 0);
    ASSERT_GT(CountWithFlags(kBF_HollowResult), 0);
    const tBytes saved = SaveLevel();
    PersistManager()->ResetAll();
    LoadLevel(saved);
    EXPECT_EQ(vertices(), savedVertices);
    EXPECT_EQ(DrawnTriangles(WR()), savedDrawing);
}

TEST_F(BrushPersistRoundTripTest, IntoTheWorldItCameFromTheCopiesGetNewIDsAndReferToEachOther) {
    BuildSavedWorld(WR());
    const std::set<int32_t> originalIDs = BrushIDs();
    const tBytes saved = SaveLevel();

    cCritMsgCapture messages;
    LoadLevel(saved);
    EXPECT_EQ(messages.Count(), 0u);

    ExpectSavedWorld(0);
    ExpectSavedWorld(1);
    const std::set<int32_t> ids = BrushIDs();
    EXPECT_EQ(ids.size(), 2 * originalIDs.size());
    EXPECT_NE(Named("a", 0)->GetGroupID(), Named("a", 1)->GetGroupID());
    EXPECT_NE(Named("d", 0)->GetEditSpaceID(), Named("d", 1)->GetEditSpaceID());
    cAutoIPtr<IBrushRel> relations(AppGetObj<IBrushRel>(IID_IBrushRel));
    EXPECT_EQ(relations->HasRelation(kBrushRel_AppliesTo, Named("c", 1), Named("a", 0)), 0);
    EXPECT_EQ(relations->HasRelation(kBrushRel_AppliesTo, Named("c", 0), Named("a", 1)), 0);
    ExpectNewBrushFits();

    // The merged world saves and loads like any other.
    const tBytes again = SaveLevel();
    PersistManager()->ResetAll();
    LoadLevel(again);
    ExpectSavedWorld(0);
    ExpectSavedWorld(1);
}

// A loaded group holds the group ID of its record and no other: the one its
// construction took is given back.
TEST_F(BrushPersistRoundTripTest, LoadedGroupsHoldOnlyTheirRecordsGroupIDs) {
    BuildSavedWorld(WR());
    const tBytes saved = SaveLevel();
    cAutoIPtr<IIDManager> groupIDs(WR()->GetGroupIDManager());
    const auto usedGroupIDs = [&] {
        std::set<int32_t> used;
        for (int32_t id = 0; id < 16; ++id)
            if (groupIDs->IsUsed(id))
                used.insert(id);
        return used;
    };

    PersistManager()->ResetAll();
    LoadLevel(saved);
    EXPECT_EQ(usedGroupIDs(), (std::set<int32_t>{Named("a", 0)->GetGroupID()}));

    LoadLevel(saved);
    EXPECT_EQ(usedGroupIDs(), (std::set<int32_t>{Named("a", 0)->GetGroupID(), Named("a", 1)->GetGroupID()}));
}

// --- cells ------------------------------------------------------------------

class BrushPersistCellsTest : public BrushPersistRoundTripTest {
protected:
    // Three Qmx brushes of edit space 0 in a row, each overlapping the next,
    // and one in another edit space.
    void BuildCells() {
        for (const float x : {0.0f, 1.5f, 3.0f}) {
            cAutoIPtr<IEditBrush> brush(WR()->CreateBrush(kEBT_Qmx, 0));
            brush->Translate(vec3f(x, 0, 0));
        }
        int space = -1;
        WR()->CreateEditSpace(&space);
        cAutoIPtr<IEditBrush> elsewhere(WR()->CreateBrush(kEBT_Qmx, space));
    }
    static int32_t CellOf(IEditBrush* brush) {
        cAutoIPtr<IQmxBrush> qmx(QueryInterfacePtr<IQmxBrush>(brush, IID_IQmxBrush));
        int32_t id = -1;
        return qmx != nullptr && SUCCEEDED(qmx->GetCellID(&id)) ? id : -1;
    }
    std::vector<IEditBrush*> QmxOfSpace0() {
        std::vector<IEditBrush*> brushes;
        for (IEditBrush* brush : AllBrushes(WR()))
            if (brush->GetType() == kEBT_Qmx && brush->GetEditSpaceID() == 0)
                brushes.push_back(brush);
        return brushes;
    }
};

// The cell service keeps its cells with the level: reset with it, saved and
// loaded with it, so that the loaded Qmx brushes name their own cells, joined
// by their portals, and a new brush's cell is a fresh one.
TEST_F(BrushPersistCellsTest, TheLevelsCellsComeBackWithItsQmxBrushes) {
    cWorldCheck check(WR());
    BuildCells();
    cAutoIPtr<IConWR> service(AppGetObj<IConWR>(IID_IConWR));
    ASSERT_EQ(service->GetNumCells(), 3);
    ASSERT_EQ(service->GetNumPortals(), 2);
    std::vector<int32_t> cells;
    for (IEditBrush* brush : QmxOfSpace0())
        cells.push_back(CellOf(brush));
    const tBytes saved = SaveLevel();

    PersistManager()->ResetAll();
    EXPECT_EQ(service->GetNumCells(), 0);
    EXPECT_EQ(service->GetNumPortals(), 0);
    EXPECT_EQ(check.Check(), "") << "after the reset";
    {
        cCritMsgCapture messages;
        LoadLevel(saved);
        EXPECT_EQ(messages.Count(), 0u);
    }
    EXPECT_EQ(check.Check(), "") << "after the load";
    std::vector<int32_t> loaded;
    for (IEditBrush* brush : QmxOfSpace0())
        loaded.push_back(CellOf(brush));
    EXPECT_EQ(loaded, cells);
    EXPECT_EQ(service->GetNumPortals(), 2);

    // A new brush over all three gets a cell of its own and a portal to each.
    cAutoIPtr<IEditBrush> fresh(WR()->CreateBrush(kEBT_Qmx, 0));
    fresh->Scale(vec3f(3, 1, 1), vec3f(), 0);
    fresh->Translate(vec3f(1.5f, 0, 0));
    EXPECT_EQ(std::count(cells.begin(), cells.end(), CellOf(fresh)), 0);
    EXPECT_EQ(service->GetNumCells(), 4);
    EXPECT_EQ(check.Check(), "") << "after a new brush";
    // A loaded brush moved replaces its own cell.
    QmxOfSpace0()[1]->Translate(vec3f(0, 0.5f, 0));
    EXPECT_EQ(service->GetNumCells(), 4);
    EXPECT_EQ(check.Check(), "") << "after a loaded brush moved";
}

// Into the world it came from, the level's cells come back under new IDs,
// named by the copies alone.
TEST_F(BrushPersistCellsTest, IntoTheWorldItCameFromTheCopiesNameCellsOfTheirOwn) {
    BuildCells();
    const tBytes saved = SaveLevel();
    LoadLevel(saved);
    cAutoIPtr<IConWR> service(AppGetObj<IConWR>(IID_IConWR));
    EXPECT_EQ(service->GetNumCells(), 6);
    std::set<int32_t> named;
    for (IEditBrush* brush : QmxOfSpace0()) {
        EXPECT_NE(CellOf(brush), -1);
        named.insert(CellOf(brush));
    }
    EXPECT_EQ(named.size(), 6u);
}

// Two Qmx brushes of a block that name one cell, or one outside edit space 0
// that names a cell, are damage: the brush that owns the cell would take it
// from the other with its next change.
TEST_F(BrushPersistCellsTest, ABlockWhoseBrushesShareACellIsRefused) {
    BuildCells();
    const std::vector<IEditBrush*> brushes = QmxOfSpace0();
    tBytes saved = SaveLevel();
    // The second brush's record ends with the first one's cell.
    const tBytes record = BytesWritten([&](INxStream* s) { brushes[1]->Write(s); });
    const auto at = std::search(saved.begin(), saved.end(), record.begin(), record.end());
    ASSERT_NE(at, saved.end());
    SetBytesInt32(&saved, static_cast<size_t>(at - saved.begin()) + record.size() - 4, CellOf(brushes[0]));
    const std::string refusal = "World record is damaged: brush " + std::to_string(brushes[1]->GetID()) +
                                " names cell " + std::to_string(CellOf(brushes[0])) + ", which another brush names";

    PersistManager()->ResetAll();
    cCritMsgCapture messages;
    LoadLevel(saved);
    EXPECT_EQ(messages.CountOf(refusal.c_str()), 1u);
    EXPECT_TRUE(AllBrushes(WR()).empty());
}

// --- damaged data -----------------------------------------------------------

// Where the parts of a saved block begin.
struct sLayout {
    size_t block;        // the block's tag (the cell service's block comes first)
    size_t idLists;      // the brush ID list's count
    size_t groupIDList;  // the group ID list's count
    size_t editSpace0;   // edit space 0's brush count
    size_t groups;       // the world record's group count
    size_t relations;    // the relation section
};

struct sDamageCase {
    // Also becomes the name of the generated test, so it has to be unique and made of letters,
    // digits and underscores.
    const char* name;
    // Changes the saved bytes in place and may also shorten them. The layout was measured on the
    // undamaged bytes.
    std::function<void(tBytes*, const sLayout&)> damage;
    bool worldUnchanged;  // else the brushes before the damage may have come in
    const char* message;  // part of the summary message
};

class BrushPersistDamageTest : public BrushPersistRoundTripTest, public ::testing::WithParamInterface<sDamageCase> {
protected:
    sLayout Layout(const tBytes& saved) {
        const size_t block = saved.size() - BytesWritten([](INxStream* s) { BrushPersistClient()->Save(0, s); }).size();
        const size_t header = block + BytesWritten([](INxStream* s) {
                                          sVersionNum version = {1, 8};
                                          s->OpenBlock("Cobrist", &version);
                                          s->CloseBlock();
                                      }).size();
        size_t idBytes = 0;
        size_t brushIDBytes = 0;
        cAutoIPtr<IIDManager> brushIDs(WR()->GetBrushIDManager());
        cAutoIPtr<IIDManager> groupIDs(WR()->GetGroupIDManager());
        cAutoIPtr<IIDManager> spaceIDs(WR()->GetEditSpaceIDManager());
        for (IIDManager* ids : {static_cast<IIDManager*>(brushIDs), static_cast<IIDManager*>(groupIDs),
                                static_cast<IIDManager*>(spaceIDs)}) {
            idBytes += BytesWritten([&](INxStream* s) { ids->Write(s); }).size();
            if (brushIDBytes == 0)
                brushIDBytes = idBytes;
        }
        cAutoIPtr<IBrushRel> relations(AppGetObj<IBrushRel>(IID_IBrushRel));
        const size_t relationBytes = BytesWritten([&](INxStream* s) { relations->Save(s); }).size();
        const size_t relationStart = saved.size() - relationBytes;
        return {block,        header, header + brushIDBytes, header + idBytes, relationStart - 8,
                relationStart};  // one group: count and ID
    }
};

TEST_P(BrushPersistDamageTest, DamagedDataIsReportedAndLeavesAWorkingWorld) {
    const sDamageCase& c = GetParam();
    BuildSavedWorld(WR());
    tBytes saved = SaveLevel();
    c.damage(&saved, Layout(saved));
    const size_t brushesBefore = AllBrushes(WR()).size();

    {
        cCritMsgCapture messages;
        LoadLevel(saved);
        ASSERT_GE(messages.Count(), 1u);
        bool summary = false;
        for (const sCritMsgRecord& message : messages.Messages())
            summary = summary || message.text.find(c.message) != std::string::npos;
        EXPECT_TRUE(summary) << "last message: " << messages.Messages().back().text;
    }
    if (c.worldUnchanged) {
        EXPECT_EQ(AllBrushes(WR()).size(), brushesBefore);
        EXPECT_EQ(WR()->AccessEditSpace(2), nullptr);
    }
    ExpectSavedWorld(0);
    ExpectNewBrushFits();
}

INSTANTIATE_TEST_SUITE_P(
    Damage, BrushPersistDamageTest,
    ::testing::Values(
        sDamageCase{"Truncated", [](tBytes* b, const sLayout&) { b->resize(b->size() / 2); }, true,
                    "No readable Cobrist block"},
        sDamageCase{"WrongTag", [](tBytes* b, const sLayout& l) { (*b)[l.block] = 'X'; }, true,
                    "No readable Cobrist block"},
        sDamageCase{"AbsurdIDCount", [](tBytes* b, const sLayout& l) { SetBytesInt32(b, l.idLists, 0x7fffffff); }, true,
                    "is damaged"},
        // The brush IDs before it are taken, but no brush may come in without
        // the group IDs' mapping.
        sDamageCase{"AbsurdGroupIDCount",
                    [](tBytes* b, const sLayout& l) { SetBytesInt32(b, l.groupIDList, 0x7fffffff); }, true,
                    "is damaged"},
        sDamageCase{"NegativeBrushCount", [](tBytes* b, const sLayout& l) { SetBytesInt32(b, l.editSpace0, -5); }, true,
                    "is damaged"},
        sDamageCase{"AbsurdBrushCount", [](tBytes* b, const sLayout& l) { SetBytesInt32(b, l.editSpace0, 0x7fffffff); },
                    false, "is damaged"},
        sDamageCase{"AbsurdGroupCount", [](tBytes* b, const sLayout& l) { SetBytesInt32(b, l.groups, 0x7fffffff); },
                    false, "is damaged"},
        // A brush or a group whose ID its list lacks is refused with the rest
        // (here, in the world it came from, as the ID of another).
        sDamageCase{"BrushIDNotListed", [](tBytes* b, const sLayout& l) { SetBytesInt32(b, l.idLists + 4, 1000); },
                    true, "nothing of it is loaded"},
        sDamageCase{"GroupIDNotListed", [](tBytes* b, const sLayout& l) { SetBytesInt32(b, l.groupIDList + 4, 1000); },
                    true, "nothing of it is loaded"},
        sDamageCase{"AbsurdRelationCount",
                    [](tBytes* b, const sLayout& l) { SetBytesInt32(b, l.relations + 4, 0x7fffffff); }, false,
                    "is damaged"}),
    [](const auto& info) { return std::string(info.param.name); });

// An edit space of the highest ID costs one entry, not one per ID below it.
TEST_F(BrushPersistRoundTripTest, AnEditSpaceOfTheHighestIDLoadsAsAnyOther) {
    constexpr int32_t kHighest = 0x0FFFFFFF;
    const tBytes block = BytesWritten([](INxStream* s) {
        sVersionNum version = {1, 8};
        s->OpenBlock("Cobrist", &version);
        // Written by hand in the block's order: an empty brush ID list, an empty group ID list, a
        // list with the single edit space ID kHighest, then no brushes for edit space 0. No brush
        // is needed, as the test is about the space's ID alone.
        for (int32_t value : {0, 0, 1, kHighest, 0, 2, kHighest, 0, 0, -1})
            NxWriteInt32(s, value);
        s->CloseBlock();
    });
    cAutoIPtr<INxBufStream> stream(StreamOfBytes(block));
    cCritMsgCapture messages;
    BrushPersistClient()->Load(0, stream);
    BrushPersistClient()->PostLoad(0);
    EXPECT_EQ(messages.Count(), 0u);
    ASSERT_NE(WR()->AccessEditSpace(kHighest), nullptr);
    int space = -1;
    ASSERT_EQ(WR()->CreateEditSpace(&space), S_OK);
    // A new space takes the lowest free ID. Had the loaded space pushed the numbering up, this
    // would be a value past kHighest.
    EXPECT_EQ(space, 1);
    cAutoIPtr<IEditBrush> brush(WR()->CreateBrush(kEBT_Solid, kHighest));
    EXPECT_EQ(brush->GetEditSpaceID(), kHighest);
    EXPECT_EQ(WR()->DestroyEditSpace(kHighest), S_OK);
    EXPECT_EQ(WR()->AccessEditSpace(kHighest), nullptr);
    // Destroying the space with the highest ID must not take the lower one with it.
    EXPECT_NE(WR()->AccessEditSpace(space), nullptr);
}

TEST_F(BrushPersistRoundTripTest, AStreamWithNoDataHasNoBlockAndIsLeftEmpty) {
    BuildSavedWorld(WR());
    const tBytes before = SaveLevel();
    cAutoIPtr<INxBufStream> empty(CreateEmptyNxBufStream(0, 0x10000));
    cCritMsgCapture messages;
    BrushPersistClient()->Load(0, empty);
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_NE(messages.Messages()[0].text.find("No readable Cobrist block"), std::string::npos);
    EXPECT_EQ(empty->GetSize(), 0);
    EXPECT_EQ(SaveLevel(), before);
}

// Into an empty world, where no other brush or group holds the ID, a record
// whose ID its list lacks is found out by the list itself.
TEST_F(BrushPersistRoundTripTest, ARecordWhoseIDItsListLacksIsRefusedIntoAnEmptyWorld) {
    BuildSavedWorld(WR());
    // The first ID of each list: after the block's header and the count.
    const size_t header = BytesWritten([](INxStream* s) {
                              sVersionNum version = {1, 8};
                              s->OpenBlock("Cobrist", &version);
                              s->CloseBlock();
                          }).size();
    const size_t brushIDs = header + 4;
    // The list is measured while the world still has its brushes; after the reset it would be
    // shorter and the offset wrong.
    cAutoIPtr<IIDManager> ids(WR()->GetBrushIDManager());
    // The start of the brush IDs plus the whole brush list, its count included, lands one count
    // past the start of the group list, which is the first group ID.
    const size_t groupIDs = brushIDs + BytesWritten([&](INxStream* s) { ids->Write(s); }).size();
    const tBytes saved = BytesWritten([](INxStream* s) { BrushPersistClient()->Save(0, s); });
    BrushPersistClient()->Reset(0);
    // The save of the world after the reset is the yardstick for the refusals below.
    const tBytes empty = BytesWritten([](INxStream* s) { BrushPersistClient()->Save(0, s); });
    const struct {
        size_t offset;
        const char* message;
    } cases[] = {{brushIDs, "is not in the block's brush ID list"}, {groupIDs, "is not in the block's group ID list"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Each case starts from the intact save, so the group ID case does not fail on the brush
        // ID damaged before it.
        tBytes damaged = saved;
        SetBytesInt32(&damaged, c.offset, 1000);  // the list's first ID
        cAutoIPtr<INxBufStream> stream(StreamOfBytes(damaged));
        cCritMsgCapture messages;
        BrushPersistClient()->Load(0, stream);
        bool named = false;
        for (const sCritMsgRecord& message : messages.Messages())
            named = named || message.text.find(c.message) != std::string::npos;
        EXPECT_TRUE(named);
        // A save also contains the ID lists, so equal bytes show that the refused load kept
        // neither brushes nor the IDs it had taken for them.
        EXPECT_EQ(BytesWritten([](INxStream* s) { BrushPersistClient()->Save(0, s); }), empty);
    }
}

TEST_F(BrushPersistRoundTripTest, ATruncatedSaveFileLoadsNothing) {
    BuildSavedWorld(WR());
    // The process ID keeps test runs going on at the same time from writing to the same file.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("cobrist-truncated-" + std::to_string(::getpid()) + ".sav");
    {
        // The stream lives in its own block so that the file is written out and closed before it
        // is cut.
        cAutoIPtr<INxStream> file(CreateNxStreamFromFile(cFileSpec(path.string().c_str()), "wb"));
        ASSERT_NE(file, nullptr);
        PersistManager()->SaveAll(0, file);
    }
    // Three bytes are less than one int32, so only the very end of the save is damaged, and still
    // nothing of it may be loaded.
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - 3);
    const size_t brushesBefore = AllBrushes(WR()).size();
    {
        // Again closed by the end of the block, since some platforms will not remove a file that
        // is open.
        cAutoIPtr<INxStream> file(CreateNxStreamFromFile(cFileSpec(path.string().c_str()), "rb"));
        ASSERT_NE(file, nullptr);
        cCritMsgCapture messages;
        PersistManager()->LoadAll(0, file);
        EXPECT_GE(messages.Count(), 1u);
    }
    std::filesystem::remove(path);
    EXPECT_EQ(AllBrushes(WR()).size(), brushesBefore);
    ExpectNewBrushFits();
}

}  // namespace
