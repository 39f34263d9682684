/*
 * Checks the brush material manager through its interface: which material and attributes a face
 * reports, how pools share a material, what connected sinks hear, and how the tables survive being
 * written to and read from a stream. The recording sinks append to one log owned by the fixture,
 * so the order of calls across several sinks can be compared as a list of strings. The fixtures
 * build on each other: a bare manager, then five distinguishable faces, then the stream block of
 * those faces. The last test drives the manager and a model made of ordered maps through the same
 * random operations and compares their blocks after each step.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Cobrist/ibrushmat.h"
#include "comtools/apis/objmodel.h"
#include "quillon/critmsg.h"
#include "quillon/nxstream.h"

namespace {

// Records every sink call as "<name> <call> <face>[ <material>]".
class cRecordingSink : public cCTSAO1<IBrushMaterialSink, &IID_IBrushMaterialSink> {
public:
    // The log is borrowed and may be shared by several sinks, so it has to outlive them. The
    // fixture keeps it as a member, which is still there when TearDown releases the sinks.
    cRecordingSink(std::vector<std::string>* log, std::string name) : m_pLog(log), m_Name(std::move(name)) {}

    HRESULT PreSetMaterial(int face, int material) override {
        return Record("PreSetMaterial " + std::to_string(face) + " " + std::to_string(material));
    }
    // The attribute values are not logged, only the face; tests check the values through
    // GetAttribs instead.
    HRESULT PreSetAttribs(int face, const sBrushMaterialAttribs*) override {
        return Record("PreSetAttribs " + std::to_string(face));
    }
    HRESULT MaterialChanged(int face) override { return Record("MaterialChanged " + std::to_string(face)); }
    HRESULT AttribsChanged(int face) override { return Record("AttribsChanged " + std::to_string(face)); }

private:
    HRESULT Record(const std::string& call) {
        m_pLog->push_back(m_Name + " " + call);
        return S_OK;
    }
    std::vector<std::string>* m_pLog;
    std::string m_Name;
};

// Argument order is translation x and y, rotation, then scale x and y.
sBrushMaterialAttribs Attribs(float tu, float tv, float r, float su, float sv) {
    return {vec2f(tu, tv), r, vec2f(su, sv)};
}

void ExpectAttribs(IBrushMaterialManager* manager, int face, const sBrushMaterialAttribs& want) {
    // Starts from -9 in each field, which no test expects, so a GetAttribs that returned S_OK
    // without writing would fail the comparisons below.
    sBrushMaterialAttribs got = Attribs(-9, -9, -9, -9, -9);
    // ASSERT_EQ leaves only this helper; the calling test goes on. The fields are compared exactly
    // because the values are expected back unchanged, not recomputed.
    ASSERT_EQ(manager->GetAttribs(face, &got), S_OK) << "face " << face;
    EXPECT_EQ(got.translation.x, want.translation.x) << "face " << face;
    EXPECT_EQ(got.translation.y, want.translation.y) << "face " << face;
    EXPECT_EQ(got.rotation, want.rotation) << "face " << face;
    EXPECT_EQ(got.scale.x, want.scale.x) << "face " << face;
    EXPECT_EQ(got.scale.y, want.scale.y) << "face " << face;
}

int MaterialOf(IBrushMaterialManager* manager, int face) {
    // Stays -1 if the call writes nothing. EXPECT_EQ is used because the ASSERT macros need a
    // function returning void.
    int material = -1;
    EXPECT_EQ(manager->GetMaterial(face, &material), S_OK) << "face " << face;
    return material;
}

class BrushMaterialTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_pManager = CreateBrushMaterialManager();
        ASSERT_NE(m_pManager, nullptr);
    }
    void TearDown() override {
        // Gives up the fixture's own reference to each sink, including one a test has
        // disconnected.
        for (cRecordingSink* sink : m_Sinks)
            sink->Release();
        // Release returns the count that is left, so zero shows that no reference to the manager
        // was leaked during the test.
        EXPECT_EQ(m_pManager->Release(), 0u);
    }

    // The returned pointer belongs to the fixture, which releases it in TearDown; a test must not
    // release it. The order of AddSink calls is the connection order the log is checked against.
    cRecordingSink* AddSink(const char* name) {
        auto* sink = new cRecordingSink(&m_Log, name);
        m_Sinks.push_back(sink);
        EXPECT_EQ(m_pManager->Connect(sink), S_OK);
        return sink;
    }

    IBrushMaterialManager* m_pManager = nullptr;
    std::vector<std::string> m_Log;
    std::vector<cRecordingSink*> m_Sinks;
};

TEST_F(BrushMaterialTest, NewFaceHasTheDefaultMaterialAndAttributes) {
    AddSink("a");
    EXPECT_EQ(m_pManager->FaceExists(3), 0);
    ASSERT_EQ(m_pManager->CreateFace(3), S_OK);
    EXPECT_EQ(m_pManager->FaceExists(3), 1);
    EXPECT_EQ(MaterialOf(m_pManager, 3), 1);
    ExpectAttribs(m_pManager, 3, Attribs(0, 0, 0, 2, 2));
    // Creating a face sends nothing to the sinks, although it gives the face a material and
    // attributes.
    EXPECT_TRUE(m_Log.empty());
}

TEST_F(BrushMaterialTest, SettingAnOwnMaterialTellsEverySinkInConnectionOrder) {
    AddSink("a");
    AddSink("b");
    m_pManager->CreateFace(0);
    ASSERT_EQ(m_pManager->SetMaterial(0, 5), S_OK);
    EXPECT_EQ(MaterialOf(m_pManager, 0), 5);
    // Two full passes are expected: both sinks get the pre-call before either hears that the
    // change has happened. Calling a then b completely would give the same four entries in another
    // order and fail.
    const std::vector<std::string> want = {"a PreSetMaterial 0 5", "b PreSetMaterial 0 5", "a MaterialChanged 0",
                                           "b MaterialChanged 0"};
    EXPECT_EQ(m_Log, want);

    m_Log.clear();
    const sBrushMaterialAttribs attribs = Attribs(1, 2, 0.5f, 4, 8);
    ASSERT_EQ(m_pManager->SetAttribs(0, &attribs), S_OK);
    ExpectAttribs(m_pManager, 0, attribs);
    const std::vector<std::string> wantAttribs = {"a PreSetAttribs 0", "b PreSetAttribs 0", "a AttribsChanged 0",
                                                  "b AttribsChanged 0"};
    EXPECT_EQ(m_Log, wantAttribs);
}

TEST_F(BrushMaterialTest, SettingTheMaterialOfAPoolFaceChangesTheWholePool) {
    AddSink("a");
    AddSink("b");
    int pool = -1;
    ASSERT_EQ(m_pManager->CreatePool(&pool), S_OK);
    ASSERT_EQ(m_pManager->CreateFaceInPool(0, pool), S_OK);
    ASSERT_EQ(m_pManager->CreateFaceInPool(1, pool), S_OK);
    // Face 2 stays outside the pool as a control: it must keep material 1 when the pool changes.
    m_pManager->CreateFace(2);
    EXPECT_EQ(MaterialOf(m_pManager, 1), 1);

    ASSERT_EQ(m_pManager->SetMaterial(0, 7), S_OK);
    EXPECT_EQ(MaterialOf(m_pManager, 0), 7);
    EXPECT_EQ(MaterialOf(m_pManager, 1), 7);
    EXPECT_EQ(MaterialOf(m_pManager, 2), 1);

    // One pre-call for the given face, then each pool face once, every sink in
    // order for each face.
    ASSERT_EQ(m_Log.size(), 6u);
    EXPECT_EQ(m_Log[0], "a PreSetMaterial 0 7");
    EXPECT_EQ(m_Log[1], "b PreSetMaterial 0 7");
    // substr(2) drops the "a " prefix, leaving for example "MaterialChanged 0". The order in which
    // the pool's faces are reported is left open, so either face may come first, but both sinks
    // must be told of one face before the next.
    const std::string first = m_Log[2].substr(2), second = m_Log[4].substr(2);
    EXPECT_EQ(m_Log[2], "a " + first);
    EXPECT_EQ(m_Log[3], "b " + first);
    EXPECT_EQ(m_Log[4], "a " + second);
    EXPECT_EQ(m_Log[5], "b " + second);
    EXPECT_TRUE((first == "MaterialChanged 0" && second == "MaterialChanged 1") ||
                (first == "MaterialChanged 1" && second == "MaterialChanged 0"));

    // Attributes are never shared through a pool.
    const sBrushMaterialAttribs attribs = Attribs(3, 3, 1, 1, 1);
    m_pManager->SetAttribs(0, &attribs);
    ExpectAttribs(m_pManager, 1, Attribs(0, 0, 0, 2, 2));
}

TEST_F(BrushMaterialTest, DeletingAPoolLeavesItsFacesWithThePoolsMaterial) {
    AddSink("a");
    int pool = -1;
    m_pManager->CreatePool(&pool);
    m_pManager->CreateFaceInPool(0, pool);
    m_pManager->CreateFaceInPool(1, pool);
    m_pManager->SetMaterial(0, 7);
    // Drops the calls made by SetMaterial, so that the empty log below speaks for DeletePool
    // alone. Deleting the pool is silent because the material each face reports stays 7.
    m_Log.clear();

    ASSERT_EQ(m_pManager->DeletePool(pool), S_OK);
    EXPECT_TRUE(m_Log.empty());
    EXPECT_EQ(MaterialOf(m_pManager, 0), 7);
    EXPECT_EQ(MaterialOf(m_pManager, 1), 7);
    // No longer pooled: setting one face leaves the other alone.
    m_pManager->SetMaterial(0, 8);
    EXPECT_EQ(MaterialOf(m_pManager, 1), 7);

    cCritMsgCapture capture;
    // The ID went with the first deletion, so a second one fails and reports the pool once.
    EXPECT_EQ(m_pManager->DeletePool(pool), E_FAIL);
    EXPECT_EQ(capture.CountOf(("Brush material pool " + std::to_string(pool) + " has no material").c_str()), 1u);
}

TEST_F(BrushMaterialTest, MissingFacesAndPoolsAreReportedAndChangeNothing) {
    AddSink("a");
    cCritMsgCapture capture;

    EXPECT_EQ(m_pManager->CreateFaceInPool(0, 42), E_FAIL);
    EXPECT_EQ(capture.CountOf("Attempt to create a brush material slot in a nonexistant pool 42"), 1u);
    // The refused creation must not leave a half-made face behind.
    EXPECT_EQ(m_pManager->FaceExists(0), 0);

    EXPECT_EQ(m_pManager->SetMaterial(4, 9), E_FAIL);
    EXPECT_EQ(capture.CountOf("Attempt to set material on nonexistant face 4"), 1u);
    // Refused before the sinks hear of a change that does not come.
    EXPECT_TRUE(m_Log.empty());

    // 55 is neither the default nor a material in use, so reading 1 afterwards shows that
    // GetMaterial writes the default even when it fails. GetAttribs differs: on failure it leaves
    // the caller's struct as it was, which the 6.0f check further down relies on.
    int material = 55;
    EXPECT_EQ(m_pManager->GetMaterial(4, &material), E_FAIL);
    EXPECT_EQ(material, 1);
    EXPECT_EQ(capture.CountOf("Attempt to get material on nonexistant face 4"), 1u);

    m_Log.clear();
    const sBrushMaterialAttribs attribs = Attribs(1, 1, 1, 1, 1);
    EXPECT_EQ(m_pManager->SetAttribs(4, &attribs), E_FAIL);
    EXPECT_EQ(capture.CountOf("Attempt to set brush material attributes on nonexistant face 4"), 1u);
    EXPECT_TRUE(m_Log.empty());

    sBrushMaterialAttribs untouched = Attribs(6, 6, 6, 6, 6);
    EXPECT_EQ(m_pManager->GetAttribs(4, &untouched), E_FAIL);
    EXPECT_EQ(capture.CountOf("Attempt to get brush material attributes on nonexistant face 4"), 1u);
    EXPECT_EQ(untouched.rotation, 6.0f);

    // Deleting a missing face returns S_OK, unlike the other calls on missing faces, yet it still
    // raises one critical message.
    EXPECT_EQ(m_pManager->DeleteFace(4, 1), S_OK);
    EXPECT_EQ(capture.CountOf("m_FaceAttribTable.HasKey(faceID)"), 1u);
}

// Faces 0 to 4 with materials 10 to 14 and rotations 0 to 4; face 3 is in a
// pool of material 33.
class BrushMaterialRenumberTest : public BrushMaterialTest {
protected:
    void SetUp() override {
        // The base SetUp creates the manager and has to run first.
        BrushMaterialTest::SetUp();
        m_pManager->CreatePool(&m_Pool);
        for (int face = 0; face < 5; ++face) {
            if (face == 3)
                m_pManager->CreateFaceInPool(face, m_Pool);
            else
                m_pManager->CreateFace(face);
            // Material and rotation both encode the original number, so a face can be recognised
            // after it has moved: material 12 with rotation 2 is the former face 2, whatever its
            // number now. For face 3 the call sets the pool's material to 33, because the face has
            // none of its own.
            m_pManager->SetMaterial(face, face == 3 ? 33 : 10 + face);
            const sBrushMaterialAttribs attribs = Attribs(0, 0, static_cast<float>(face), 2, 2);
            m_pManager->SetAttribs(face, &attribs);
        }
    }

    struct sWant {
        int face;
        int material;
        float rotation;
    };
    // Checks the listed faces and that the number given as missing is free, which is either the
    // gap left by a deletion or the old top number after renumbering.
    void Expect(const std::vector<sWant>& faces, int missing) {
        for (const sWant& want : faces) {
            EXPECT_EQ(MaterialOf(m_pManager, want.face), want.material) << "face " << want.face;
            ExpectAttribs(m_pManager, want.face, Attribs(0, 0, want.rotation, 2, 2));
        }
        EXPECT_EQ(m_pManager->FaceExists(missing), 0);
    }

    int m_Pool = -1;
};

TEST_F(BrushMaterialRenumberTest, DeleteWithRenumberMovesTheFacesAboveDown) {
    ASSERT_EQ(m_pManager->DeleteFace(1, 1), S_OK);
    // Deleting face 1 moves 2 to 1, 3 to 2 and 4 to 3, so number 4 is free. Materials, rotations
    // and pool membership must move together.
    Expect({{0, 10, 0}, {1, 12, 2}, {2, 33, 3}, {3, 14, 4}}, 4);
    // The former face 3 is still in the pool.
    m_pManager->SetMaterial(2, 34);
    EXPECT_EQ(MaterialOf(m_pManager, 2), 34);
    EXPECT_EQ(MaterialOf(m_pManager, 3), 14);
    // A new face in the pool reads 34, which shows that the value set through face 2 went to the
    // pool and not to the face itself.
    m_pManager->CreateFaceInPool(9, m_Pool);
    EXPECT_EQ(MaterialOf(m_pManager, 9), 34);
}

TEST_F(BrushMaterialRenumberTest, DeleteWithoutRenumberKeepsTheNumbers) {
    ASSERT_EQ(m_pManager->DeleteFace(1, 0), S_OK);
    Expect({{0, 10, 0}, {2, 12, 2}, {3, 33, 3}, {4, 14, 4}}, 1);
}

TEST_F(BrushMaterialRenumberTest, DeletingAPooledFaceRemovesItFromThePool) {
    ASSERT_EQ(m_pManager->DeleteFace(3, 1), S_OK);
    // Former face 4 takes number 3 and must report its own 14. A pool entry left behind for number
    // 3 would make it a pool face with 33.
    Expect({{0, 10, 0}, {1, 11, 1}, {2, 12, 2}, {3, 14, 4}}, 4);
}

// The bytes of a stream, from its start.
std::vector<char> Bytes(INxBufStream* stream) {
    std::vector<char> bytes(static_cast<size_t>(stream->GetSize()));
    // After a Write the position is at the end, so the stream is rewound before reading. The
    // position is at the end again when this returns.
    stream->Seek(0, 0);
    stream->Read(bytes.data(), static_cast<int32_t>(bytes.size()));
    return bytes;
}

// The caller owns the returned stream and has to release it. It is rewound so that a manager reads
// from the first byte.
INxBufStream* StreamOf(const std::vector<char>& bytes) {
    INxBufStream* stream = CreateEmptyNxBufStream(0, 0x10000);
    stream->Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    stream->Seek(0, 0);
    return stream;
}

TEST_F(BrushMaterialTest, EmptyManagerWritesFourZeroCounts) {
    INxBufStream* stream = CreateEmptyNxBufStream(0, 0x10000);
    ASSERT_EQ(m_pManager->Write(stream), S_OK);
    // Four 4-byte counts and no entries make 16 bytes.
    EXPECT_EQ(Bytes(stream), std::vector<char>(16, 0));
    stream->Release();
}

class BrushMaterialStreamTest : public BrushMaterialRenumberTest {
protected:
    // The block of the five faces, written by the fixture's manager.
    std::vector<char> Block() {
        INxBufStream* stream = CreateEmptyNxBufStream(0, 0x10000);
        EXPECT_EQ(m_pManager->Write(stream), S_OK);
        std::vector<char> bytes = Bytes(stream);
        stream->Release();
        return bytes;
    }
};

TEST_F(BrushMaterialStreamTest, BlockHasFourSectionsOfTheGivenSizes) {
    // 4 own-material faces, 5 attribute records, 1 pool face, 1 pool.
    EXPECT_EQ(Block().size(), 4u * 4 + 4 * 8 + 5 * 24 + 1 * 8 + 1 * 8);
}

TEST_F(BrushMaterialStreamTest, ReadIntoANewManagerGivesEqualTables) {
    INxBufStream* stream = StreamOf(Block());
    IBrushMaterialManager* copy = CreateBrushMaterialManager();
    ASSERT_EQ(copy->Read(stream, 8), S_OK);
    // Released before the checks, so the tables have to stand without the stream.
    stream->Release();

    for (int face = 0; face < 5; ++face) {
        EXPECT_EQ(MaterialOf(copy, face), face == 3 ? 33 : 10 + face);
        ExpectAttribs(copy, face, Attribs(0, 0, static_cast<float>(face), 2, 2));
    }
    EXPECT_EQ(copy->FaceExists(5), 0);
    // Face 3 is still pooled, and its pool's ID is taken.
    copy->CreateFaceInPool(7, m_Pool);
    // Set through face 7 and read through face 3: this gives 40 only if both are in the same pool.
    copy->SetMaterial(7, 40);
    EXPECT_EQ(MaterialOf(copy, 3), 40);
    int pool = -1;
    copy->CreatePool(&pool);
    // A new pool must skip IDs that came in with the block, or two pools would share one material.
    EXPECT_NE(pool, m_Pool);
    copy->Release();
}

TEST_F(BrushMaterialTest, APoolWithoutFacesKeepsItsIDThroughTheBlock) {
    int empty = -1;
    m_pManager->CreatePool(&empty);
    INxBufStream* stream = CreateEmptyNxBufStream(0, 0x10000);
    // The block holds three zero counts and one pool entry, so the pool's ID is known from the
    // last section alone.
    m_pManager->Write(stream);
    stream->Seek(0, 0);
    IBrushMaterialManager* copy = CreateBrushMaterialManager();
    cCritMsgCapture capture;
    ASSERT_EQ(copy->Read(stream, 8), S_OK);
    stream->Release();

    int pool = -1;
    ASSERT_EQ(copy->CreatePool(&pool), S_OK);
    EXPECT_NE(pool, empty);
    // This message would mean that CreatePool had picked an ID already in the table.
    EXPECT_EQ(capture.CountOf("!m_PoolMaterialTable.HasKey(newPoolID)"), 0u);
    copy->Release();
}

TEST_F(BrushMaterialStreamTest, ReadMergesIntoWhatIsThere) {
    IBrushMaterialManager* target = CreateBrushMaterialManager();
    target->CreateFace(0);
    target->SetMaterial(0, 99);
    target->CreateFace(9);
    target->SetMaterial(9, 90);
    INxBufStream* stream = StreamOf(Block());
    ASSERT_EQ(target->Read(stream, 8), S_OK);
    stream->Release();
    // Face 0 is in the block, so 99 gives way to 10. Face 9 is not, so it keeps its material and
    // default attributes.
    EXPECT_EQ(MaterialOf(target, 0), 10);
    EXPECT_EQ(MaterialOf(target, 9), 90);
    ExpectAttribs(target, 9, Attribs(0, 0, 0, 2, 2));
    target->Release();
}

TEST_F(BrushMaterialStreamTest, DamagedBlockIsRefusedAndChangesNothing) {
    const std::vector<char> block = Block();
    std::vector<std::vector<char>> damaged;
    // Every cut-short block...
    for (size_t length = 0; length < block.size(); length += 4)
        damaged.emplace_back(block.begin(), block.begin() + static_cast<long>(length));
    // ...a first count far beyond the data...
    std::vector<char> hugeCount = block;
    // With the low byte first this is the count 0x70000000. At 8 bytes an entry the size no longer
    // fits in 32 bits, so a size check in 32-bit arithmetic would wrap.
    hugeCount[0] = 0x00, hugeCount[1] = 0x00, hugeCount[2] = 0x00, hugeCount[3] = 0x70;
    damaged.push_back(hugeCount);
    // ...and face 0, which has a material of its own, in the pool of face 3
    // as well: the pool's one entry follows the 4 own materials and the 5
    // attribute records.
    std::vector<char> ownAndPooled = block;
    // Skips the own-material section (4 + 32), the attribute section (4 + 120) and the pool face
    // count (4), which gives offset 164. The check that follows makes sure the low byte of face 3
    // is there before it is overwritten.
    const size_t poolFace = 4 + 4 * 8 + 4 + 5 * 24 + 4;
    ASSERT_EQ(ownAndPooled[poolFace], 3);
    ownAndPooled[poolFace] = 0;
    damaged.push_back(ownAndPooled);

    // For a cut-short block, case i has 4 * i bytes: cases 0 to 45 are lengths 0 to 180 of the
    // 184. Case 46 is the huge count and case 47 the face with two materials.
    for (size_t i = 0; i < damaged.size(); ++i) {
        IBrushMaterialManager* target = CreateBrushMaterialManager();
        target->CreateFace(2);
        target->SetMaterial(2, 77);
        INxBufStream* stream = StreamOf(damaged[i]);
        // A fresh capture for each case, so that exactly one message is expected from each refused
        // read.
        cCritMsgCapture capture;
        EXPECT_EQ(target->Read(stream, 8), E_FAIL) << "case " << i;
        EXPECT_EQ(capture.Count(), 1u) << "case " << i;
        // The block gives face 2 material 12, so 77 shows that nothing was overwritten. In the
        // longest cuts the first three sections are complete and must still not be applied, which
        // means the whole block has to be checked before the tables change.
        EXPECT_EQ(MaterialOf(target, 2), 77) << "case " << i;
        for (int face : {0, 1, 3, 4})
            EXPECT_EQ(target->FaceExists(face), 0) << "case " << i << " face " << face;
        stream->Release();
        target->Release();
    }
}

// What the block says of a face replaces what the manager held for it: a
// face it gives a material of its own leaves its pool, and a face it puts in
// a pool loses its own material.
TEST_F(BrushMaterialStreamTest, ReadGivesEachFaceOneMaterial) {
    IBrushMaterialManager* target = CreateBrushMaterialManager();
    int pool = -1;
    // Sets up both conflicts: face 0 is pooled here but has its own material in the block, and
    // face 3 has its own material here but is pooled in the block.
    target->CreatePool(&pool);
    target->CreateFaceInPool(0, pool);
    target->SetMaterial(0, 55);
    target->CreateFace(3);
    target->SetMaterial(3, 77);
    INxBufStream* stream = StreamOf(Block());
    ASSERT_EQ(target->Read(stream, 8), S_OK);
    stream->Release();
    EXPECT_EQ(MaterialOf(target, 0), 10);
    EXPECT_EQ(MaterialOf(target, 3), 33);
    // The pool face section of the target's block names face 3 alone.
    stream = CreateEmptyNxBufStream(0, 0x10000);
    target->Write(stream);
    std::vector<char> written = Bytes(stream);
    stream->Release();
    // Copies four bytes out with memcpy, since a char buffer gives no promise of int alignment.
    const auto intAt = [&](size_t offset) {
        int32_t value = 0;
        std::memcpy(&value, &written[offset], 4);
        return value;
    };
    // Finds the third section by walking the counts: 4 own materials put the attribute count at
    // 36, and 5 records put the pool face count at 160. Face 3 is then the word at 164.
    const size_t attribs = 4 + 8 * static_cast<size_t>(intAt(0));
    const size_t pooled = attribs + 4 + 24 * static_cast<size_t>(intAt(attribs));
    EXPECT_EQ(intAt(0), 4);
    ASSERT_EQ(intAt(pooled), 1);
    EXPECT_EQ(intAt(pooled + 4), 3);
    target->Release();
}

TEST_F(BrushMaterialTest, DisconnectedSinkHearsNothingMore) {
    cRecordingSink* sink = AddSink("a");
    m_pManager->CreateFace(0);
    EXPECT_EQ(m_pManager->Disconnect(sink), S_OK);
    // The first call removed the sink, so a second one finds nothing and fails.
    EXPECT_EQ(m_pManager->Disconnect(sink), E_FAIL);
    m_pManager->SetMaterial(0, 3);
    EXPECT_TRUE(m_Log.empty());
}

}  // namespace

namespace {

// The manager as the four tables it is described by, each a map in key
// order: what every operation does to them and the block they give.
struct sTableModel {
    // own maps a face to its material, pooled a face to its pool's ID, and pools a pool's ID to
    // its material. A face is in exactly one of own and pooled, and has an entry in turns as well.
    std::map<int, int> own, pooled, pools;
    std::map<int, float> turns;  // face -> rotation: the attributes records

    // Expects a face that is in neither own nor pooled; the run checks this before calling.
    void CreateFace(int face) {
        own[face] = 1;
        turns[face] = 0;
    }
    void DeleteFace(int face, bool renumber) {
        // erase returns how many entries went, so pooled is tried only when the face had no
        // material of its own.
        if (own.erase(face) == 0)
            pooled.erase(face);
        turns.erase(face);
        if (!renumber)
            return;
        // The keys are collected first because the moves change the maps being walked. The set
        // also drops duplicates, as a face appears in turns as well as in own or pooled, and gives
        // ascending order: after deleting 1, face 2 moves to 1 before 3 moves to 2. Descending
        // order would overwrite entries not yet moved.
        std::set<int> above;
        for (const auto* table : {&own, &pooled})
            for (const auto& [key, value] : *table)
                if (key > face)
                    above.insert(key);
        for (const auto& [key, value] : turns)
            if (key > face)
                above.insert(key);
        for (const int key : above) {
            if (!Move(own, key))
                Move(pooled, key);
            Move(turns, key);
        }
    }
    template <class Map>
    static bool Move(Map& table, int key) {
        const auto found = table.find(key);
        if (found == table.end())
            return false;
        // Copied before the erase, which invalidates the iterator.
        const auto value = found->second;
        table.erase(found);
        table[key - 1] = value;
        return true;
    }
    // The block: the sections in key order, a rotation standing for the
    // attributes.
    std::vector<int32_t> Block() const {
        std::vector<int32_t> words;
        const auto section = [&](const std::map<int, int>& table) {
            words.push_back(static_cast<int32_t>(table.size()));
            for (const auto& [key, value] : table)
                words.insert(words.end(), {key, value});
        };
        // The section order is own materials, attributes, pool faces, pools, the order in which
        // the manager writes them.
        section(own);
        words.push_back(static_cast<int32_t>(turns.size()));
        for (const auto& [face, turn] : turns) {
            int32_t bits = 0;
            // The run only varies the rotation, so translation 0 and scale 2 can be constants
            // here.
            const float attribs[] = {0.0f, 0.0f, turn, 2.0f, 2.0f};
            words.push_back(face);
            for (const float value : attribs) {
                std::memcpy(&bits, &value, 4);
                words.push_back(bits);
            }
        }
        section(pooled);
        section(pools);
        return words;
    }
};

std::vector<int32_t> Words(const std::vector<char>& bytes) {
    std::vector<int32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

// Writes to a new stream each time, so the result is one block with nothing before it.
std::vector<int32_t> WordsWritten(IBrushMaterialManager* manager) {
    INxBufStream* stream = CreateEmptyNxBufStream(0, 0x10000);
    manager->Write(stream);
    const std::vector<int32_t> words = Words(Bytes(stream));
    stream->Release();
    return words;
}

std::vector<char> BytesOf(const std::vector<int32_t>& words) {
    std::vector<char> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

// A mixed run of creations, deletions with and without renumbering, pool
// changes, new materials and attributes, and blocks read over what is there
// (their entries out of order, a face named twice), against the tables: the
// manager writes their block after every step.
TEST_F(BrushMaterialTest, AgreesWithItsTablesOverAMixedRun) {
    // The seed is fixed and mt19937 gives the same sequence everywhere, so a failing step can be
    // reproduced. Each pick takes one number, so adding or removing a pick changes the steps after
    // it.
    std::mt19937 random(7);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    sTableModel model;
    cCritMsgCapture capture;  // the run meets faces that do not exist
    for (int step = 0; step < 3000; ++step) {
        // Numbers stay within 0 to 23, since renumbering only lowers them; the FaceExists loop at
        // the end of each step relies on this.
        const int face = pick(24);
        switch (pick(8)) {
        case 0:
            if (!model.own.count(face) && !model.pooled.count(face)) {
                m_pManager->CreateFace(face);
                model.CreateFace(face);
            }
            break;
        case 1:
            if (!model.pools.empty() && !model.own.count(face) && !model.pooled.count(face)) {
                auto pool = model.pools.begin();
                std::advance(pool, pick(static_cast<int>(model.pools.size())));
                m_pManager->CreateFaceInPool(face, pool->first);
                model.pooled[face] = pool->first;
                model.turns[face] = 0;
            }
            break;
        case 2: {
            int pool = -1;
            // The manager chooses the ID and the model takes it over, with the starting material
            // 1.
            m_pManager->CreatePool(&pool);
            model.pools[pool] = 1;
            break;
        }
        case 3:
            if (model.own.count(face) || model.pooled.count(face)) {
                const bool renumber = pick(2) == 1;
                m_pManager->DeleteFace(face, renumber ? 1 : 0);
                model.DeleteFace(face, renumber);
            }
            break;
        case 4: {
            const int material = 100 + pick(50);
            // The manager's answer decides whether the model follows. If it accepted a missing
            // face, the lookup in pooled would insert that face into the model and the comparison
            // after the step would differ.
            if (m_pManager->SetMaterial(face, material) == S_OK) {
                if (model.own.count(face))
                    model.own[face] = material;
                else
                    model.pools[model.pooled[face]] = material;
            }
            break;
        }
        case 5: {
            const sBrushMaterialAttribs attribs = Attribs(0, 0, static_cast<float>(pick(9)), 2, 2);
            if (m_pManager->SetAttribs(face, &attribs) == S_OK)
                model.turns[face] = attribs.rotation;
            break;
        }
        case 6:
            // Deletes in about one of four such picks, so pools are created more often than they
            // go and the pool cases keep something to work on.
            if (!model.pools.empty() && pick(4) == 0) {
                const int pool = model.pools.begin()->first;
                m_pManager->DeletePool(pool);
                for (auto it = model.pooled.begin(); it != model.pooled.end();)
                    if (it->second == pool) {
                        // The face takes over the pool's material as its own. The pool itself is
                        // erased only after the loop, because its material is read here.
                        model.own[it->first] = model.pools[pool];
                        it = model.pooled.erase(it);
                    } else {
                        ++it;
                    }
                model.pools.erase(pool);
            }
            break;
        default: {
            // A block of own materials and attributes for a few faces, out
            // of order and with the first face named twice (its last entry
            // counts), read over what the manager holds.
            std::vector<int> faces;
            // Gives one to five faces, so faces[0] exists; a number may also be drawn twice by
            // chance.
            for (int i = pick(5); i >= 0; --i)
                faces.push_back(pick(24));
            std::vector<int32_t> words = {static_cast<int32_t>(faces.size() + 1)};
            for (const int f : faces)
                words.insert(words.end(), {f, 200 + f});
            // For faces 5 and 2 the first section is 3 entries: 5 with 205, 2 with 202, then 5
            // with 300. The count above is therefore one more than the number of faces.
            words.insert(words.end(), {faces[0], 300});
            words.push_back(static_cast<int32_t>(faces.size()));
            for (const int f : faces) {
                const float attribs[] = {0.0f, 0.0f, static_cast<float>(f % 7), 2.0f, 2.0f};
                words.push_back(f);
                for (const float value : attribs) {
                    int32_t bits = 0;
                    std::memcpy(&bits, &value, 4);
                    words.push_back(bits);
                }
            }
            // Zero counts for the pool faces and pools; the block must still have all four
            // sections.
            words.insert(words.end(), {0, 0});
            INxBufStream* stream = StreamOf(BytesOf(words));
            ASSERT_EQ(m_pManager->Read(stream, 8), S_OK);
            stream->Release();
            for (const int f : faces) {
                model.pooled.erase(f);
                model.own[f] = 200 + f;
                model.turns[f] = static_cast<float>(f % 7);
            }
            // Set after the loop, which may write 200 + f for this face more than once; the last
            // entry of the block has to win.
            model.own[faces[0]] = 300;
            break;
        }
        }
        // Compares whole blocks, so a stale entry in any of the four tables shows up at the step
        // that caused it.
        ASSERT_EQ(WordsWritten(m_pManager), model.Block()) << "step " << step;
        for (int f = 0; f < 24; ++f)
            ASSERT_EQ(m_pManager->FaceExists(f), model.own.count(f) + model.pooled.count(f) > 0 ? 1 : 0)
                << "step " << step << " face " << f;
    }
}

}  // namespace
