// The brush database's persistence client: the block it writes, the version
// switches it reads, the reset and the world file.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Cobrist/BrushPersist.h"
#include "Cobrist/BrushSolid.h"
#include "Cobrist/ibrushmesh.h"
#include "Cobrist/ibrushrel.h"
#include "Cobrist/isolid.h"
#include "cobrist_recorders.h"
#include "cobrist_testbrush.h"
#include "cobrist_world.h"
#include "comtools/apis/ipointer.h"
#include "persist_support.h"
#include "quillon/appobj.h"
#include "quillon/critmsg.h"
#include "quillon/idman.h"
#include "quillon/iids.h"
#include "renderer/rendworld.h"

namespace {

// Upper bound of the ID managers that the save test creates to read the lists back. It only has to
// lie above every ID the saved world uses, which is 4 at most there.
constexpr int32_t kLastID = 0x0FFFFFFF;

using BrushPersistTest = CobristWorldTest;

TEST_F(BrushPersistTest, TheClientIsRegisteredUnderItsName) {
    IPersistClient* client = BrushPersistClient();
    ASSERT_NE(client, nullptr);
    EXPECT_STREQ(client->GetName(), "Cobrist");
    EXPECT_STREQ(gBrushPersistTag.text, "Cobrist");
    // The name fills bytes 0 to 6, so bytes 7 to 31 are padding. The string comparison above stops
    // at the first zero and would not notice stray bytes after it.
    EXPECT_TRUE(std::all_of(gBrushPersistTag.text + 7, gBrushPersistTag.text + 32, [](char c) { return c == 0; }));
    EXPECT_EQ(gBrushPersistVersion.major, 1u);
    EXPECT_EQ(gBrushPersistVersion.minor, 8u);
}

// The block holds the three ID lists, the world record and the relations,
// in that order, and nothing else.
TEST_F(BrushPersistTest, SaveWritesTheIDListsTheWorldAndTheRelationsInOneBlock) {
    BuildSavedWorld(WR());
    // The expected bytes come from the world's and the relations' own writers. The test thus pins
    // down the order and completeness of the block, not the inner format of these sections.
    const tBytes world = BytesWritten([&](INxStream* s) { WR()->Write(s); });
    cAutoIPtr<IBrushRel> relations(AppGetObj<IBrushRel>(IID_IBrushRel));
    const tBytes relationSection = BytesWritten([&](INxStream* s) { relations->Save(s); });

    cAutoIPtr<INxBufStream> saved(StreamOfBytes(BytesWritten([](INxStream* s) { BrushPersistClient()->Save(0, s); })));
    sVersionNum version = {0, 0};
    ASSERT_EQ(saved->OpenBlock("Cobrist", &version), S_OK);
    EXPECT_EQ(version.major, 1u);
    EXPECT_EQ(version.minor, 8u);

    // Brush IDs 0 to 3 (a, b, c, d), group ID 0 (4 is the group brush), and
    // edit-space ID 1; edit space 0 is never drawn from its manager.
    cAutoIPtr<IIDManager> brushIDs(CreateIDManager(kIDSpaceDefault, 0, kLastID));
    cAutoIPtr<IIDManager> groupIDs(CreateIDManager(kIDSpaceDefault, 0, kLastID));
    cAutoIPtr<IIDManager> spaceIDs(CreateIDManager(kIDSpaceDefault, 0, kLastID));
    // The reads consume the stream one after the other, so they must follow the saved order:
    // brushes, groups, edit spaces. The managers start fresh, so an ID in use afterwards came from
    // the stream.
    ASSERT_EQ(brushIDs->Read(saved), S_OK);
    ASSERT_EQ(groupIDs->Read(saved), S_OK);
    ASSERT_EQ(spaceIDs->Read(saved), S_OK);
    // Each list is checked on both sides of its edge: the last ID that must be in it and a
    // neighbour that must not.
    EXPECT_TRUE(brushIDs->IsUsed(4));
    EXPECT_FALSE(brushIDs->IsUsed(5));
    EXPECT_TRUE(groupIDs->IsUsed(0));
    EXPECT_FALSE(groupIDs->IsUsed(1));
    EXPECT_TRUE(spaceIDs->IsUsed(1));
    EXPECT_FALSE(spaceIDs->IsUsed(0));

    // The buffer is one byte longer than the expected data. If the block held anything more, the
    // read would return that extra byte and the comparison below would fail; a buffer of the exact
    // size would hide it.
    tBytes rest(world.size() + relationSection.size() + 1);
    rest.resize(static_cast<size_t>(saved->Read(rest.data(), static_cast<int32_t>(rest.size()))));
    tBytes expected = world;
    expected.insert(expected.end(), relationSection.begin(), relationSection.end());
    EXPECT_EQ(rest, expected);
    // The block is closed before the last read, so that read looks at what follows the block
    // rather than at its contents.
    EXPECT_EQ(saved->CloseBlock(), S_OK);
    uint8_t more = 0;
    EXPECT_EQ(saved->Read(&more, 1), 0) << "the block is all the client writes";
}

// A memory stream that takes only the first `budget` bytes written into it
// (block headers pass outside the budget).
class cShortStream final : public cCTSAO1<INxStream, &IID_INxStream> {
public:
    // The stream owns the reference to the buffer created here and gives it back in the
    // destructor.
    explicit cShortStream(int32_t budget) : m_pStream(CreateEmptyNxBufStream(0, 0x10000)), m_Budget(budget) {}
    ~cShortStream() override { m_pStream->Release(); }

    int32_t Taken() const { return m_Taken; }

    int32_t Read(void* buffer, int32_t size) override { return m_pStream->Read(buffer, size); }
    // A write that exceeds the budget is taken in part, and the return value is the count taken.
    // With a budget of 6, two writes of 4 bytes return 4 and 2, and later ones return 0 without
    // reaching the buffer.
    int32_t Write(const void* buffer, int32_t size) override {
        const int32_t taken = std::min(size, m_Budget);
        m_Budget -= taken;
        m_Taken += taken;
        return taken > 0 ? m_pStream->Write(buffer, taken) : 0;
    }
    HRESULT Seek(int32_t offset, int32_t origin) override { return m_pStream->Seek(offset, origin); }
    HRESULT OpenBlock(const char* tag, sVersionNum* version) override { return m_pStream->OpenBlock(tag, version); }
    HRESULT CloseBlock() override { return m_pStream->CloseBlock(); }

private:
    INxBufStream* m_pStream;
    int32_t m_Budget;
    int32_t m_Taken = 0;
};

// Wherever the stream stops taking bytes (in the block's header, an ID list,
// a brush record, the groups or the relations), the save says so.
TEST_F(BrushPersistTest, ASaveWhoseStreamStopsTakingBytesIsReported) {
    BuildSavedWorld(WR());
    // A first save with a practically endless budget measures how many bytes pass through Write.
    // The pointer keeps the concrete type because Taken is not part of INxStream.
    cAutoIPtr<cShortStream> unlimited(new cShortStream(INT32_MAX));
    BrushPersistClient()->Save(0, unlimited);
    const int32_t size = unlimited->Taken();
    // The step spreads about a hundred budgets over the save: for 970 bytes it is 10, giving
    // budgets 0, 10, up to 960. Below 194 bytes the step is 1 and each length is tried. The budget
    // stays under the size, so at least one byte is always refused.
    for (int32_t budget = 0; budget < size; budget += std::max(1, size / 97)) {
        cAutoIPtr<INxStream> stream(new cShortStream(budget));
        // A new capture in each round starts the count at zero, so a message from one budget
        // cannot stand in for a missing one at the next.
        cCritMsgCapture messages;
        BrushPersistClient()->Save(0, stream);
        EXPECT_GE(messages.Count(), 1u) << "stream taking " << budget << " of " << size << " bytes";
    }
    // The counterpart at the exact boundary: with a budget of precisely the needed size nothing is
    // refused and no message may appear. This ties the messages above to the missing bytes.
    cAutoIPtr<INxStream> whole(new cShortStream(size));
    cCritMsgCapture messages;
    BrushPersistClient()->Save(0, whole);
    EXPECT_EQ(messages.Count(), 0u);
}

// Brushes destroyed while the undo history can bring them back keep their IDs
// in use; the save lists only what the world holds.
TEST_F(BrushPersistTest, TheSavedIDListsHoldWhatTheWorldHoldsNotWhatTheUndoHistoryKeeps) {
    cAutoIPtr<IEditBrush> kept(WR()->CreateBrush(kEBT_Solid, 0));
    // These five take the IDs after the kept brush. Destroying them removes them from the world,
    // while the undo history still holds on to them.
    for (int i = 0; i < 5; ++i) {
        cAutoIPtr<IEditBrush> gone(WR()->CreateBrush(kEBT_Solid, 0));
        WR()->DestroyBrush(gone);
    }
    int space = -1;
    WR()->CreateEditSpace(&space);
    cAutoIPtr<INxBufStream> saved(StreamOfBytes(BytesWritten([](INxStream* s) { BrushPersistClient()->Save(0, s); })));
    sVersionNum version = {0, 0};
    ASSERT_EQ(saved->OpenBlock("Cobrist", &version), S_OK);
    // A list is stored as a count followed by its IDs. One brush, no group and one edit space
    // therefore take 2 + 1 + 2 = 5 numbers, and a destroyed brush in the list would shift all that
    // follow.
    std::vector<int32_t> lists(5);
    for (int32_t& value : lists)
        NxReadInt32(saved, &value);
    // Brushes: the kept one alone; groups: none; edit spaces: the new one.
    EXPECT_EQ(lists, (std::vector<int32_t>{1, kept->GetID(), 0, 1, space}));
    cAutoIPtr<IIDManager> brushIDs(WR()->GetBrushIDManager());
    EXPECT_TRUE(brushIDs->IsUsed(kept->GetID() + 1)) << "the history keeps the IDs of the brushes it can bring back";
}

// --- version switches -------------------------------------------------------

// A block of the given version holding the live ID lists, edit space 0 with
// the solid records of `x` and `y` in the format of that minor version, and
// a relation section with x -> y of kind kBrushRel_AppliesTo and its mirror.
tBytes HandBuiltBlock(IEditorWR* wr, IEditBrush* x, IEditBrush* y, sVersionNum version) {
    // Turns a record in the current format into an older one by cutting its tail. This works only
    // while the newer fields stand last in the record and the brush has no redirects.
    auto record = [&](IEditBrush* brush) {
        tBytes bytes = BytesWritten([&](INxStream* s) { brush->Write(s); });
        // The current record ends with the solid type and an empty redirect
        // list; older records stop before them.
        const size_t cut = version.minor < 4 ? 8 : version.minor < 6 ? 4 : 0;
        // Minor version 3 loses 8 bytes, the solid type and the redirect count. Versions 4 and 5
        // lose only the 4 bytes of the count, and from 6 on the record stays whole.
        bytes.resize(bytes.size() - cut);
        return bytes;
    };
    return BytesWritten([&](INxStream* s) {
        // OpenBlock takes a pointer it could write through. The copy keeps the version unchanged
        // for the checks of the minor number further down.
        sVersionNum stored = version;
        s->OpenBlock("Cobrist", &stored);
        cAutoIPtr<IIDManager> brushIDs(wr->GetBrushIDManager());
        cAutoIPtr<IIDManager> groupIDs(wr->GetGroupIDManager());
        cAutoIPtr<IIDManager> spaceIDs(wr->GetEditSpaceIDManager());
        // The lists come from the live managers, so the stored IDs of x and y are already in use
        // when the block is loaded into the same world.
        brushIDs->Write(s);
        groupIDs->Write(s);
        spaceIDs->Write(s);
        // The number of brushes in the edit space comes first; after it, each record is preceded
        // by its brush type.
        NxWriteInt32(s, 2);
        for (IEditBrush* brush : {x, y}) {
            const tBytes bytes = record(brush);
            NxWriteInt32(s, kEBT_Solid);
            s->Write(bytes.data(), static_cast<int32_t>(bytes.size()));
        }
        NxWriteInt32(s, 1);  // edit space 0 only
        // Only blocks from minor version 8 on carry a group count. Writing the zero into an older
        // one would put 4 bytes in front of the relations that its reader does not expect.
        if (version.minor >= 8)
            NxWriteInt32(s, 0);  // no groups
        // Each entry is a source ID, a 1, the kind and the target ID. With x as 0 and y as 1 the
        // numbers are 0, 1, kind, 1, then 1, 1, the reversed kind, 0. The -1 stands where the next
        // source ID would and ends the section.
        const int32_t kind = kBrushRel_AppliesTo;
        for (int32_t value : {x->GetID(), 1, kind, y->GetID(), y->GetID(), 1, kind | kBrushRel_Reverse, x->GetID(), -1})
            NxWriteInt32(s, value);
        s->CloseBlock();
    });
}

struct sVersionCase {
    unsigned minor;
    bool relations;
};

class BrushPersistVersionTest : public CobristWorldTest, public ::testing::WithParamInterface<sVersionCase> {};

TEST_P(BrushPersistVersionTest, EveryRecordIsReadWithTheBlocksMinorVersion) {
    const sVersionCase& c = GetParam();
    cAutoIPtr<IEditBrush> x(WR()->CreateBrush(kEBT_Solid, 0));
    cAutoIPtr<IEditBrush> y(WR()->CreateBrush(kEBT_Solid, 0));
    x->SetName("x");
    y->SetName("y");
    y->SetPosition(vec3f(10.0f, 0.0f, 0.0f));
    {
        cAutoIPtr<ISolidBrush> solid(QueryInterfacePtr<ISolidBrush>(x, IID_ISolidBrush));
        solid->SetFaceMaterial(0, kSavedMaterial);
    }
    cAutoIPtr<INxBufStream> block(StreamOfBytes(HandBuiltBlock(WR(), x, y, {1, c.minor})));

    cCritMsgCapture messages;
    BrushPersistClient()->Load(0, block);
    BrushPersistClient()->PostLoad(0);
    EXPECT_EQ(messages.Count(), 0u) << (messages.Count() ? messages.Messages()[0].text : "");

    const std::vector<IEditBrush*> xs = BrushesNamed(WR(), "x");
    const std::vector<IEditBrush*> ys = BrushesNamed(WR(), "y");
    ASSERT_EQ(xs.size(), 2u);
    ASSERT_EQ(ys.size(), 2u);
    IEditBrush* loadedX = xs[1];
    IEditBrush* loadedY = ys[1];
    EXPECT_NE(loadedX->GetID(), x->GetID());
    // The type follows from the flags, whether the record stores it or not.
    EXPECT_EQ(static_cast<cSolidBrush*>(loadedX)->GetSolidType(), kST_Plain);
    cAutoIPtr<ISolidBrush> solid(QueryInterfacePtr<ISolidBrush>(loadedX, IID_ISolidBrush));
    int material = 0;
    solid->GetFaceMaterial(0, &material);
    EXPECT_EQ(material, kSavedMaterial) << "the material block is read from minor version 3 on";

    cAutoIPtr<IBrushRel> relations(AppGetObj<IBrushRel>(IID_IBrushRel));
    EXPECT_EQ(relations->HasRelation(kBrushRel_AppliesTo, loadedX, loadedY), c.relations ? 1 : 0);
    EXPECT_EQ(relations->HasRelation(kBrushRel_AppliesTo, x, y), 0);
    uint8_t more = 0;
    EXPECT_EQ(block->Read(&more, 1), 0) << "the load ends after the block";
}

INSTANTIATE_TEST_SUITE_P(MinorVersions, BrushPersistVersionTest,
                         ::testing::Values(sVersionCase{3, false}, sVersionCase{4, true}, sVersionCase{5, true},
                                           sVersionCase{8, true}),
                         [](const auto& info) { return "Minor" + std::to_string(info.param.minor); });

TEST_F(BrushPersistTest, ABlockOfMajorVersionZeroIsSkippedAndLeftClosed) {
    cAutoIPtr<IEditBrush> x(WR()->CreateBrush(kEBT_Solid, 0));
    cAutoIPtr<IEditBrush> y(WR()->CreateBrush(kEBT_Solid, 0));
    x->SetName("x");
    y->SetName("y");
    tBytes bytes = HandBuiltBlock(WR(), x, y, {0, 8});
    // A block of another client follows.
    const tBytes next = BytesWritten([](INxStream* s) {
        sVersionNum version = {1, 0};
        s->OpenBlock("Next", &version);
        NxWriteInt32(s, 7);
        s->CloseBlock();
    });
    bytes.insert(bytes.end(), next.begin(), next.end());
    cAutoIPtr<INxBufStream> stream(StreamOfBytes(bytes));
    cAutoIPtr<IIDManager> brushIDs(WR()->GetBrushIDManager());
    // Drawing an ID and freeing it at once shows which one the manager gives out next without
    // using it up. The same ID must come again after the load.
    const int32_t nextID = brushIDs->NewID();
    brushIDs->FreeID(nextID);

    cCritMsgCapture messages;
    BrushPersistClient()->Load(0, stream);
    EXPECT_EQ(messages.Count(), 1u);
    // PostLoad runs even though the block was skipped, and it must cope with having nothing to
    // finish: the two original brushes remain the only ones.
    BrushPersistClient()->PostLoad(0);

    EXPECT_EQ(AllBrushes(WR()).size(), 2u);
    EXPECT_EQ(brushIDs->NewID(), nextID) << "no stored ID was taken";
    // Closing a block when none is open fails with a negative result, so this call tells whether
    // Load closed the block it skipped.
    EXPECT_LT(stream->CloseBlock(), 0) << "no block is left open";
    sVersionNum version = {0, 0};
    EXPECT_EQ(stream->OpenBlock("Next", &version), S_OK) << "the stream stands after the skipped block";
}

// --- reset ------------------------------------------------------------------

// A test brush that notes its end in a list.
class cNotedBrush : public cTestBrush {
public:
    cNotedBrush(std::string name, std::vector<std::string>* ends) : m_Name(std::move(name)), m_pEnds(ends) {}
    // The list is written to when the last reference goes, so it has to outlive the brush, even
    // one that the world or the undo history still holds.
    ~cNotedBrush() override { m_pEnds->push_back(m_Name); }

private:
    std::string m_Name;
    std::vector<std::string>* m_pEnds;
};

// Takes a brush through the steps of creation by hand, because the class is one that CreateBrush
// does not know. The ID and edit space are set before the first notification. The caller receives
// the reference from new and must release it.
cNotedBrush* NewNotedBrush(IEditorWR* wr, int32_t space, const char* name, std::vector<std::string>* ends) {
    auto* brush = new cNotedBrush(name, ends);
    cAutoIPtr<IIDManager> brushIDs(wr->GetBrushIDManager());
    brush->SetID(brushIDs->NewID());
    brush->SetEditSpaceID(space);
    brush->NotifyChange(kBM_PreCreate);
    // A brush without an edit space is not held by the world. Once the caller lets go, only a
    // relation or another holder keeps it alive.
    if (space != kNoEditSpace)
        wr->AccessEditSpace(space)->AddBrush(brush);
    wr->PostCreateBrush(brush);
    return brush;
}

class BrushPersistResetTest : public CobristWorldTest {
protected:
    // The regular undo manager is switched off and a fake takes its place, whose busy flag and
    // packets the test can reach. The pointer is set only when extraMembers runs and is not
    // released here.
    cCobristWorld::sOptions WorldOptions() override {
        cCobristWorld::sOptions options;
        options.undoManager = false;
        options.extraMembers = [this] { m_pUndo = RegisterFakeUndoManager(nullptr); };
        return options;
    }
    cFakeUndoManager* m_pUndo = nullptr;
};

// Each brush below is held by one of the four parts that Reset clears, so
// the order in which the brushes end is the order of the clearing.
TEST_F(BrushPersistResetTest, ResetClearsTheWorldTheRelationsTheMeshesAndTheUndoHistoryInThatOrder) {
    std::vector<std::string> ends;
    cEventLog log;
    cRecordingSink sink("world", &log);
    // The sink lives on the test's stack, so it must be disconnected before the test ends, or the
    // world would keep a dangling pointer.
    WR()->Connect(&sink);

    m_pUndo->m_Busy = true;  // nothing but "undo" below is recorded
    // Releasing the creating reference leaves the edit space as the only holder, so this brush
    // ends as soon as the world is cleared.
    NewNotedBrush(WR(), 0, "world", &ends)->Release();
    {
        // Both pointers go out of scope with the block, and neither brush is in an edit space. The
        // relation created below is then all that keeps them.
        cAutoIPtr<IEditBrush> from(NewNotedBrush(WR(), kNoEditSpace, "relation", &ends));
        cAutoIPtr<IEditBrush> to(NewNotedBrush(WR(), kNoEditSpace, "relation", &ends));
        cAutoIPtr<IBrushRel> relations(AppGetObj<IBrushRel>(IID_IBrushRel));
        relations->CreateRelation(kBrushRel_AppliesTo, from, to);
    }
    {
        cAutoIPtr<IEditBrush> meshed(NewNotedBrush(WR(), 0, "meshes", &ends));
        vec3f positions[3] = {vec3f(0, 0, 0), vec3f(1, 0, 0), vec3f(0, 1, 0)};
        vec2f texCoords[3];
        vec3f normals[3] = {vec3f(0, 0, 1), vec3f(0, 0, 1), vec3f(0, 0, 1)};
        const sBrushFacePolygon polygon = {3, positions, texCoords, normals};
        cAutoIPtr<IBrushMeshManager> meshes(AppGetObj<IBrushMeshManager>(IID_IBrushMeshManager));
        IBrushMeshMapping* mapping = nullptr;
        sTriangleSetIdentifier id = {-1, -1, -1};
        // The brush is passed along with the triangles, and the mesh manager holds it from then
        // on. It is also in edit space 0, but it must survive the clearing of the world and end
        // only with the meshes.
        meshes->AddTriangleSet(1, &polygon, static_cast<IEditBrush*>(meshed), &mapping, &id);
        ASSERT_NE(mapping, nullptr);
        // Gives back the reference returned for the mapping, which would otherwise be a further
        // holder that Reset does not clear.
        mapping->Release();
    }
    m_pUndo->m_Busy = false;
    NewNotedBrush(WR(), 0, "undo", &ends)->Release();  // held by its creation packet
    ASSERT_FALSE(m_pUndo->m_Packets.empty());
    // Drops what the setup above caused, so the log holds only what Reset sends.
    log.Clear();

    BrushPersistClient()->Reset(0);

    EXPECT_EQ(log.Entries(), std::vector<std::string>{"sink:world wr 0x1"});
    EXPECT_EQ(ends, (std::vector<std::string>{"world", "relation", "relation", "meshes", "undo"}));
    EXPECT_TRUE(m_pUndo->m_Packets.empty());
    WR()->Disconnect(&sink);
}

// --- the world file ---------------------------------------------------------

class BrushPersistWorldFileTest : public CobristWorldTest {
protected:
    void SetUp() override {
        // The process ID and test name keep tests that run at the same time out of each other's
        // folders.
        m_Folder =
            std::filesystem::temp_directory_path() / ("cobrist-persist-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_Folder);
        // The namer has to exist before the base SetUp, since extraMembers hands it to the project
        // manager. TearDown goes the other way: the world first, then the namer and the folder.
        m_pNamer = new cTestSaveFileNamer(m_Folder.string());
        CobristWorldTest::SetUp();
    }
    void TearDown() override {
        CobristWorldTest::TearDown();
        m_pNamer->Release();
        std::filesystem::remove_all(m_Folder);
    }
    cCobristWorld::sOptions WorldOptions() override {
        cCobristWorld::sOptions options;
        // The flag is read when the lambda runs, so a derived fixture has to set it before calling
        // SetUp.
        options.extraMembers = [this] { (new cTestProjectManager(m_bNoNamer ? nullptr : m_pNamer))->Release(); };
        return options;
    }

    // Must match the name the namer gives, for example save7.wld for save file 7, as the tests
    // look for the result here.
    std::filesystem::path WorldFile(int id) const { return m_Folder / ("save" + std::to_string(id) + ".wld"); }
    // A file that cannot be opened yields no bytes, so comparing with a non-empty expectation also
    // proves that the file exists.
    static tBytes FileBytes(const std::filesystem::path& path) {
        std::ifstream file(path, std::ios::binary);
        return tBytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    // What the renderer world of edit space 0 writes.
    tBytes RendererWorldBytes() {
        return BytesWritten([&](INxStream* s) { Space(0)->AccessRendererWorld()->Save(s); });
    }
    void SaveInto(int32_t saveFile, INxStream* stream) { BrushPersistClient()->Save(saveFile, stream); }
    // Saves with files limited to `limit` bytes (run it in a child process):
    // 0 when the save reported one failure and wrote its block all the same.
    int SaveUnderFileSizeLimit(int32_t saveFile, rlim_t limit) {
        // Soft and hard limit are both lowered. An ordinary process cannot raise its hard limit
        // again, which is why this belongs in a child.
        const rlimit fileSize = {limit, limit};
        // By default this signal ends the process when a write passes the limit. Ignored, it lets
        // the write fail with an error that the save can report.
        std::signal(SIGXFSZ, SIG_IGN);
        cCritMsgCapture messages;
        // The block goes to memory, so the file size limit affects the world file alone.
        cAutoIPtr<INxBufStream> stream(CreateEmptyNxBufStream(0, 0x10000));
        if (::setrlimit(RLIMIT_FSIZE, &fileSize) != 0)
            return 2;
        SaveInto(saveFile, stream);
        return messages.Count() == 1 && stream->GetSize() > 0 ? 0 : 1;
    }

    std::filesystem::path m_Folder;
    cTestSaveFileNamer* m_pNamer = nullptr;
    bool m_bNoNamer = false;
};

TEST_F(BrushPersistWorldFileTest, SaveWritesTheRendererWorldIntoTheSaveFilesWorldFile) {
    BuildSavedWorld(WR());
    // "wb": whatever the file held before is replaced.
    std::ofstream(WorldFile(7), std::ios::binary) << std::string(100000, 'x');
    cAutoIPtr<INxBufStream> stream(CreateEmptyNxBufStream(0, 0x10000));
    SaveInto(7, stream);
    EXPECT_EQ(m_pNamer->m_Asked, std::vector<int32_t>{7});
    const tBytes expected = RendererWorldBytes();
    // Guards the comparison below against passing on an almost empty world.
    EXPECT_GT(expected.size(), 4u);
    EXPECT_EQ(FileBytes(WorldFile(7)), expected);
}

TEST_F(BrushPersistWorldFileTest, TheWorldFileIsWrittenEvenWhenTheBlockIsNot) {
    const std::filesystem::path readOnly = m_Folder / "read-only.sav";
    std::ofstream(readOnly, std::ios::binary).close();
    // The stream is opened for reading only, so it refuses the block. The single message expected
    // below is for that, and the world file must still appear in full.
    cAutoIPtr<INxStream> stream(CreateNxStreamFromFile(cFileSpec(readOnly.string().c_str()), "rb"));
    ASSERT_NE(stream, nullptr);
    cCritMsgCapture messages;
    SaveInto(3, stream);
    EXPECT_EQ(messages.Count(), 1u);
    EXPECT_EQ(FileBytes(WorldFile(3)), RendererWorldBytes());
}

TEST_F(BrushPersistWorldFileTest, NoWorldFileWhenTheSaveFileCannotBeNamedOrOpened) {
    cAutoIPtr<INxBufStream> stream(CreateEmptyNxBufStream(0, 0x10000));
    // First case: the namer itself fails. In the second it succeeds, but the name lies in a folder
    // that does not exist, so the file cannot be opened. Each case has its own capture and must
    // give exactly one message.
    m_pNamer->m_Result = E_FAIL;
    {
        cCritMsgCapture messages;
        SaveInto(1, stream);
        EXPECT_EQ(messages.Count(), 1u);
    }
    m_pNamer->m_Result = S_OK;
    m_pNamer->m_Folder = (m_Folder / "no-such-folder").string();
    {
        cCritMsgCapture messages;
        SaveInto(2, stream);
        EXPECT_EQ(messages.Count(), 1u);
    }
    EXPECT_EQ(m_pNamer->m_Asked, (std::vector<int32_t>{1, 2}));
    EXPECT_TRUE(std::filesystem::is_empty(m_Folder));
    EXPECT_GT(stream->GetSize(), 0) << "the block is written all the same";
}

// A save whose world file cannot be written whole (here: the file size limit
// of the process, set in a child so that nothing else is limited) keeps the
// previous world file byte for byte and leaves no temporary file behind.
TEST_F(BrushPersistWorldFileTest, AWorldFileThatCannotBeWrittenWholeLeavesThePreviousOneAsItWas) {
    BuildSavedWorld(WR());
    const tBytes full = RendererWorldBytes();
    // The limit is half of this size, so the world file is sure to hit it partway: a world of 200
    // bytes would stop at 100.
    ASSERT_GT(full.size(), 64u);
    const std::string previous(40, 'p');
    std::ofstream(WorldFile(5), std::ios::binary) << previous;

    // The child's limit and signal setting vanish with it, but its changes to the folder stay and
    // are checked afterwards. _Exit ends the child with the result without running exit handlers
    // or static destructors.
    EXPECT_EXIT(std::_Exit(SaveUnderFileSizeLimit(5, full.size() / 2)), ::testing::ExitedWithCode(0), "");

    const tBytes expected(previous.begin(), previous.end());
    EXPECT_EQ(FileBytes(WorldFile(5)), expected);
    // The previous world file must be the only entry; a temporary file left behind would make it
    // two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_Folder), std::filesystem::directory_iterator()), 1);
}

class BrushPersistNoNamerTest : public BrushPersistWorldFileTest {
protected:
    void SetUp() override {
        // Set before the base SetUp, which builds the project manager from it. The namer is still
        // created but never handed over, so its list of requests must stay empty.
        m_bNoNamer = true;
        BrushPersistWorldFileTest::SetUp();
    }
};

TEST_F(BrushPersistNoNamerTest, NoWorldFileWithoutANamingObject) {
    cAutoIPtr<INxBufStream> stream(CreateEmptyNxBufStream(0, 0x10000));
    cCritMsgCapture messages;
    SaveInto(1, stream);
    // Having no naming object counts as a normal state, unlike a namer that fails, so the save
    // stays silent.
    EXPECT_EQ(messages.Count(), 0u);
    EXPECT_TRUE(m_pNamer->m_Asked.empty());
    EXPECT_TRUE(std::filesystem::is_empty(m_Folder));
}

}  // namespace
