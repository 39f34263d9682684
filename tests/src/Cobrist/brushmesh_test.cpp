#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Cobrist/BrushMesh.h"
#include "cobrist_testbrush.h"
#include "cobrist_world.h"
#include "comtools/apis/ipointer.h"
#include "cpptools/apis/vecinl.h"
#include "quillon/appobj.h"
#include "quillon/critmsg.h"
#include "quillon/log.h"
#include "renderer/rendworld.h"

namespace {

// A polygon of `corners` vertices around a first vertex; a fan of
// corners - 2 triangles. Its arrays live as long as the object.
struct cPolygon {
    // Vertex i sits at first + (i % 2, i / 2, 0), so vertex 0 is `first` itself and alone decides
    // the cube. Four corners give the offsets (0,0), (1,0), (0,1) and (1,1). Texture coordinates
    // and normals are the same for each vertex, as the tests look only at how sets are filed.
    cPolygon(const vec3f& first, int corners = 3) {
        for (int i = 0; i < corners; ++i) {
            positions.push_back(first + vec3f(static_cast<float>(i % 2), static_cast<float>(i / 2), 0.0f));
            texCoords.emplace_back(0.0f, 0.0f);
            normals.emplace_back(0.0f, 0.0f, 1.0f);
        }
        // The record points into the vectors, so it is filled after the last push_back, which
        // could still have moved their storage. For the same reason a copied polygon's record
        // would go on pointing at the arrays of the object it was copied from.
        record = {corners, positions.data(), texCoords.data(), normals.data()};
    }
    std::vector<vec3f> positions;
    std::vector<vec2f> texCoords;
    std::vector<vec3f> normals;
    sBrushFacePolygon record;
};

// One triangle set as the manager hands it back.
struct sFiled {
    IBrushMeshMapping* mapping = nullptr;  // the caller's reference
    // Filled by AddTriangleSet with the set's mesh, set and triangles numbers. Together with the
    // mapping it is what a removal needs to find the set again.
    sTriangleSetIdentifier id{};
};

class BrushMeshManagerTest : public CobristWorldTest {
protected:
    void SetUp() override {
        CobristWorldTest::SetUp();
        m_pManager = AppGetObj<IBrushMeshManager>(IID_IBrushMeshManager);
        ASSERT_NE(m_pManager, nullptr);
        m_pRendManager = AppGetObj<IRendWorldManager>(IID_IRendWorldManager);
        m_pBrush = CreateTestBrush(WR(), 0);
        // Read before any set is filed, so that later counts can be judged as differences: four
        // filed sets are expected to give m_BaseRefs + 4.
        m_BaseRefs = RefCount(m_pBrush);
    }
    // Sets a test left behind are removed first, since each holds a reference to the brush and the
    // comparison below would otherwise fail. The brush is destroyed and released next, then the
    // two managers, all before the base fixture takes the world down.
    void TearDown() override {
        for (sFiled& filed : m_Filed)
            if (filed.mapping != nullptr)
                Remove(filed);
        EXPECT_EQ(RefCount(m_pBrush), m_BaseRefs) << "the mesh manager still holds the brush";
        WR()->DestroyBrush(m_pBrush);
        m_pBrush->Release();
        m_pRendManager->Release();
        m_pManager->Release();
        CobristWorldTest::TearDown();
    }

    // Files a polygon that exists only during this call and records what came back. A failed add
    // does not end the test: the entry is kept with a null mapping, which TearDown skips. The
    // returned reference points into m_Filed and dies when a later Add makes the vector grow.
    sFiled& Add(int material, const vec3f& first, int corners = 3) {
        cPolygon polygon(first, corners);
        sFiled filed;
        EXPECT_EQ(m_pManager->AddTriangleSet(material, &polygon.record, m_pBrush, &filed.mapping, &filed.id), S_OK);
        m_Filed.push_back(filed);
        return m_Filed.back();
    }
    // The caller's reference is released only after the manager has used the mapping, as it may be
    // the last one. Clearing the pointer tells TearDown that this set is done. S_OK is expected
    // even for a mapping that a repack or reset has already emptied.
    void Remove(sFiled& filed) {
        EXPECT_EQ(m_pManager->RemoveTriangleSet(filed.mapping, &filed.id), S_OK);
        filed.mapping->Release();
        filed.mapping = nullptr;
    }
    IRendWorld* World() { return Space(0)->AccessRendererWorld(); }
    // DumpStats prints to the console, so the capture has to be in place before the call, and its
    // text is taken before the capture ends.
    std::string Dump() {
        cConsoleCapture capture;
        m_pManager->DumpStats();
        return capture.Text();
    }

    IBrushMeshManager* m_pManager = nullptr;
    IRendWorldManager* m_pRendManager = nullptr;
    cTestBrush* m_pBrush = nullptr;
    ULONG m_BaseRefs = 0;         // the brush's references without triangle sets
    std::vector<sFiled> m_Filed;  // kept in place: reserve before taking references
};

TEST_F(BrushMeshManagerTest, CubeKeyIsTheTruncatedFirstVertexDividedByEight) {
    struct sCase {
        vec3f first;
        int32_t key;
    };
    const sCase cases[] = {
        {{7.9f, -7.9f, 0.0f}, 0},
        {{8.0f, -8.0f, 0.0f}, 0x3FF801},
        {{-8.5f, 0.0f, 0.0f}, 0x7FF},
        {{0.0f, 0.0f, -16.0f}, static_cast<int32_t>(0xFF800000u)},
        {{8191.9f, 8191.9f, 4095.9f}, 0x7FDFFBFF},
    };
    auto* manager = static_cast<cBrushMeshManager*>(m_pManager);
    cCritMsgCapture capture;
    for (const sCase& c : cases) {
        cPolygon polygon(c.first);
        EXPECT_EQ(manager->CalcCubeKey(&polygon.record), c.key) << c.first.x << " " << c.first.y << " " << c.first.z;
    }
    EXPECT_EQ(capture.Count(), 0u);

    // Out of range: filed in the border cube, without a word.
    const sCase beyond[] = {
        {{8192.0f, 0.0f, -1e30f}, static_cast<int32_t>(0x804003FFu)},  // (1023, 0, -511)
        {{-9000.0f, 1e9f, 5000.0f}, 0x7FDFFC01},                       // (-1023, 1023, 511)
        {{std::nanf(""), 0.0f, 0.0f}, 0x3FF},                          // (1023, 0, 0)
    };
    for (const sCase& c : beyond) {
        cPolygon polygon(c.first);
        EXPECT_EQ(manager->CalcCubeKey(&polygon.record), c.key) << c.first.x << " " << c.first.y << " " << c.first.z;
    }
    EXPECT_EQ(capture.Count(), 0u);
}

TEST_F(BrushMeshManagerTest, SetsOfOneMaterialAndCubeShareAMapping) {
    m_Filed.reserve(4);
    sFiled& a = Add(3, {1, 1, 1});
    sFiled& b = Add(3, {2, 2, 2});
    // (1,1,1) and (2,2,2) both divide down to cube (0,0,0), so the second set joins the first
    // one's mapping and only the identifiers tell them apart.
    EXPECT_EQ(a.mapping, b.mapping);
    EXPECT_FALSE(a.id == b.id);
    EXPECT_EQ(a.mapping->GetNumTriangleSets(), 2);
    EXPECT_EQ(a.mapping->AccessCube()->GetMaterial(), 3);

    sFiled& c = Add(4, {1, 1, 1});
    // 9 / 8 truncates to 1, the neighbouring cube. With the other material above, the four sets
    // make three mappings and so three surfaces.
    sFiled& d = Add(3, {9, 1, 1});
    EXPECT_NE(c.mapping, a.mapping);
    EXPECT_NE(d.mapping, a.mapping);
    EXPECT_NE(d.mapping->AccessCube(), a.mapping->AccessCube());
    EXPECT_EQ(World()->GetNumSurfaces(), 3);
    for (const sFiled* f : {&a, &c, &d}) {
        EXPECT_TRUE(World()->IsObjectInWorld(f->mapping->GetObj()));
        EXPECT_EQ(World()->GetObjectSurface(f->mapping->GetObj()), f->mapping->GetSurf());
        EXPECT_EQ(f->mapping->GetRendWorld(), World());
    }
    EXPECT_EQ(World()->GetSurfaceMaterial(c.mapping->GetSurf()), 4);
    EXPECT_EQ(RefCount(m_pBrush), m_BaseRefs + 4u);
}

TEST_F(BrushMeshManagerTest, AMeshWithoutRoomOpensASecondMapping) {
    m_pRendManager->SetMeshCapacity(3);
    m_Filed.reserve(3);
    sFiled& a = Add(1, {0, 0, 0}, 4);  // 2 triangles
    sFiled& b = Add(1, {1, 0, 0}, 4);  // does not fit
    // After two sets of 2 triangles each mesh of 3 has room for one more. This set going to the
    // first mapping shows that they are tried in order, not newest first.
    sFiled& c = Add(1, {2, 0, 0}, 3);  // fits into the first
    EXPECT_NE(a.mapping, b.mapping);
    EXPECT_EQ(a.mapping, c.mapping);
    EXPECT_EQ(a.mapping->AccessCube(), b.mapping->AccessCube());
    EXPECT_NE(a.mapping->GetSurf(), b.mapping->GetSurf());
    EXPECT_NE(a.mapping->GetObj(), b.mapping->GetObj());
    EXPECT_EQ(a.mapping->AccessCube()->GetNumMappings(), 2);
    EXPECT_EQ(b.mapping->GetRendMesh()->GetNumTriangles(), 2);
}

TEST_F(BrushMeshManagerTest, WhenTheFirstMappingGoesFacesGoIntoTheOneLeft) {
    m_pRendManager->SetMeshCapacity(3);
    m_Filed.reserve(4);
    sFiled& a = Add(1, {0, 0, 0}, 4);  // 2 triangles
    sFiled& b = Add(1, {1, 0, 0}, 4);  // does not fit: a second mapping
    IBrushMeshCube* cube = b.mapping->AccessCube();
    Remove(a);  // the first mapping goes
    ASSERT_EQ(cube->GetNumMappings(), 1);
    sFiled& c = Add(1, {2, 0, 0}, 3);  // fits into the one left
    EXPECT_EQ(c.mapping, b.mapping);
    sFiled& d = Add(1, {3, 0, 0}, 4);  // does not fit: a new one behind it
    EXPECT_NE(d.mapping, b.mapping);
    EXPECT_EQ(cube->GetNumMappings(), 2);
    cAutoIPtr<IBrushMeshMapping> first(cube->GetMapping(0));
    EXPECT_EQ(first, b.mapping);
}

// A face of more triangles than a mesh holds is filed in a mesh of its own
// size; smaller faces still fill the usual meshes.
TEST_F(BrushMeshManagerTest, AFaceLargerThanAMeshGetsAMeshOfItsOwnSize) {
    m_pRendManager->SetMeshCapacity(16);
    cCritMsgCapture capture;
    m_Filed.reserve(3);
    sFiled& small = Add(1, {0, 0, 0}, 3);
    sFiled& large = Add(1, {1, 0, 0}, 20);  // 18 triangles
    sFiled& next = Add(1, {2, 0, 0}, 3);
    ASSERT_NE(large.mapping, nullptr);
    EXPECT_NE(large.mapping, small.mapping);
    // The large mesh is exactly full with 18 of 18 triangles, while the small one has used 1 of
    // 16, so the next face goes back to the small one.
    EXPECT_EQ(next.mapping, small.mapping);
    EXPECT_EQ(large.id.triangles, 18);
    EXPECT_EQ(large.mapping->GetRendMesh()->GetCapacity(), 18);
    EXPECT_EQ(large.mapping->GetRendMesh()->GetNumTriangles(), 18);
    EXPECT_EQ(small.mapping->GetRendMesh()->GetCapacity(), 16);
    Remove(large);
    EXPECT_EQ(capture.Count(), 0u);
}

// A repack moves a large face into a fresh mesh of its own size too.
TEST_F(BrushMeshManagerTest, RepackKeepsAFaceLargerThanAMesh) {
    m_pRendManager->SetMeshCapacity(16);
    cCritMsgCapture capture;
    m_Filed.reserve(3);
    Add(1, {0, 0, 0}, 3);
    Add(1, {1, 0, 0}, 40);  // 38 triangles
    Add(1, {2, 0, 0}, 3);
    // Taking one of the three sets out leaves the cube in use, which puts it on the repack list;
    // without this the Repack below would have nothing to do.
    Remove(m_Filed[0]);
    m_pManager->Repack(1);
    EXPECT_EQ(capture.Count(), 0u);
    const std::string dump = Dump();
    EXPECT_NE(dump.find("Total trisets: 2 "), std::string::npos) << dump;
    // A set's line ends with its set number and triangle count, so this text is the 38 triangle
    // face as set 0 of its mesh.
    EXPECT_NE(dump.find(" 0 38\n"), std::string::npos) << dump;
    // The test brush cannot be told of the move; the reset lets go of it.
    m_pManager->Reset();
}

TEST_F(BrushMeshManagerTest, RemovingTheLastSetRemovesTheCube) {
    m_Filed.reserve(2);
    sFiled& a = Add(1, {0, 0, 0});
    sFiled& b = Add(1, {1, 0, 0});
    Remove(a);
    // A cube that lost a set but still has another is worth repacking and is listed. Once the
    // second removal empties it, it must leave the list as well, or a later Repack would reach a
    // cube that is gone.
    EXPECT_EQ(m_pManager->GetRepackCount(), 1u);
    // Read now because Remove gives up the mapping, after which its surface number can no longer
    // be asked for.
    const int32_t surface = b.mapping->GetSurf();
    Remove(b);
    EXPECT_EQ(m_pManager->GetRepackCount(), 0u);
    // The mapping went with its last reference and gave its surface back.
    EXPECT_EQ(World()->GetSurfaceMesh(surface), nullptr);
    EXPECT_EQ(World()->GetNumObjects(), 0);
    // The material's entry outlives its last cube, so it is still printed and counted. The
    // averages over zero cubes and zero mappings come out as 0.
    EXPECT_EQ(Dump(),
              "\nMATERIAL 1\n\nTotal materials: 1\nTotal cubes: 0 (avg 0 per material)\n"
              "Total mappings: 0 (avg 0 per cube)\nTotal trisets: 0 (avg 0 per mapping)\n"
              "Max mappings in a single cube: 0\nMax trisets in a single mapping: 0\n\n");
}

// A face that comes after the cube of the face before it left its table
// (its last set removed, the cube repacked, or the manager reset) goes into
// the cube the manager holds now.
TEST_F(BrushMeshManagerTest, AFaceAfterItsCubeLeftGoesIntoTheCubeHeldNow) {
    const struct {
        const char* way;
        int setsAfter;  // the sets the cube holds after the new face
    } cases[] = {{"removed", 1}, {"repacked", 2}, {"reset", 1}};
    for (const auto& c : cases) {
        m_Filed.clear();
        m_Filed.reserve(3);
        sFiled& a = Add(1, {0, 0, 0});
        sFiled& b = Add(1, {1, 0, 0});
        Remove(a);
        if (std::string(c.way) == "removed")
            Remove(b);
        else if (std::string(c.way) == "repacked")
            m_pManager->Repack(1);
        else
            m_pManager->Reset();
        sFiled& added = Add(1, {2, 0, 0});
        ASSERT_NE(added.mapping, nullptr) << c.way;
        const std::string dump = Dump();
        EXPECT_NE(dump.find("Total cubes: 1 "), std::string::npos) << c.way << dump;
        EXPECT_NE(dump.find("Total trisets: " + std::to_string(c.setsAfter) + " "), std::string::npos) << c.way << dump;
        // Sets moved by a repack are held by the fresh mappings alone.
        m_pManager->Reset();
        for (sFiled& filed : m_Filed)
            if (filed.mapping != nullptr)
                Remove(filed);
    }
}

TEST_F(BrushMeshManagerTest, ACubeIsListedForRepackOnce) {
    m_Filed.reserve(3);
    sFiled& a = Add(1, {0, 0, 0});
    sFiled& b = Add(1, {1, 0, 0});
    Add(1, {2, 0, 0});
    Remove(a);
    Remove(b);
    // The third set keeps the cube alive through both removals. Counting the cube twice would make
    // the result 2.
    EXPECT_EQ(m_pManager->GetRepackCount(), 1u);
}

TEST_F(BrushMeshManagerTest, RepackTakesAtMostTheGivenNumberOfCubesOldestFirst) {
    m_Filed.reserve(6);
    // Cube n gets sets at x = 8n and 8n + 1, for example 8 and 9 for cube 1, filed at the indices
    // 2n and 2n + 1. Removing the even ones in turn lists the cubes in the order 0, 1, 2.
    for (int cube = 0; cube < 3; ++cube) {
        Add(1, {8.0f * cube, 0, 0});
        Add(1, {8.0f * cube + 1, 0, 0});
    }
    for (int cube = 0; cube < 3; ++cube)
        Remove(m_Filed[2 * cube]);
    ASSERT_EQ(m_pManager->GetRepackCount(), 3u);
    for (int32_t n : {0, -1}) {
        m_pManager->Repack(n);
        EXPECT_EQ(m_pManager->GetRepackCount(), 3u) << n;
    }
    // The fixture's own reference keeps this mapping alive through the repack, so it can be asked
    // afterwards whether it was cleared.
    IBrushMeshMapping* oldest = m_Filed[1].mapping;
    EXPECT_EQ(m_pManager->Repack(1), S_OK);
    EXPECT_EQ(m_pManager->GetRepackCount(), 2u);
    // The oldest cube's mapping was cleared; the others are untouched.
    EXPECT_EQ(oldest->AccessCube(), nullptr);
    EXPECT_EQ(oldest->GetObj(), -1);
    EXPECT_NE(m_Filed[3].mapping->AccessCube(), nullptr);
    // The test brush cannot be told of the move; the reset lets go of it.
    m_pManager->Reset();
}

// Cubes that leave the list from its middle (emptied) leave the others in
// their order, also once the list has been packed.
TEST_F(BrushMeshManagerTest, RepackKeepsTheOrderWhenCubesLeaveTheListFromTheMiddle) {
    constexpr int kCubes = 8;
    m_Filed.reserve(2 * kCubes);
    for (int cube = 0; cube < kCubes; ++cube) {
        Add(1, {8.0f * cube, 0, 0});
        Add(1, {8.0f * cube + 1, 0, 0});
    }
    for (int cube = 0; cube < kCubes; ++cube)
        Remove(m_Filed[2 * cube]);
    // These cubes lose their second and last set, which takes them off the list and leaves 0, 4
    // and 7 in that order.
    for (int cube : {1, 2, 3, 5, 6})
        Remove(m_Filed[2 * cube + 1]);
    ASSERT_EQ(m_pManager->GetRepackCount(), 3u);
    for (int cube : {0, 4, 7}) {
        SCOPED_TRACE(cube);
        IBrushMeshMapping* oldest = m_Filed[2 * cube + 1].mapping;
        // Checked before each repack: a cube taken ahead of its turn would already have lost its
        // mapping here.
        ASSERT_NE(oldest->AccessCube(), nullptr);
        m_pManager->Repack(1);
        EXPECT_EQ(oldest->AccessCube(), nullptr);
    }
    EXPECT_EQ(m_pManager->GetRepackCount(), 0u);
    m_pManager->Reset();
}

TEST_F(BrushMeshManagerTest, RepackPacksTheCubeIntoFreshMeshes) {
    m_pRendManager->SetMeshCapacity(2);
    m_Filed.reserve(4);
    for (int i = 0; i < 4; ++i)
        Add(1, {static_cast<float>(i), 0, 0});  // two per mesh
    // All four sets lie in cube 0, the first two in one mesh and the last two in another. Removing
    // the outer ones leaves each mesh half full, so that the two remaining sets fit into a single
    // one.
    Remove(m_Filed[0]);
    Remove(m_Filed[3]);
    ASSERT_EQ(m_Filed[1].mapping->AccessCube()->GetNumMappings(), 2);
    const int surfacesBefore = World()->GetNumSurfaces();

    m_pManager->Repack(1);
    EXPECT_EQ(m_pManager->GetRepackCount(), 0u);
    // Both remaining sets went into one fresh mesh of a fresh cube; the old
    // mappings gave back their objects and surfaces.
    EXPECT_EQ(World()->GetNumSurfaces(), surfacesBefore - 1);
    EXPECT_EQ(World()->GetNumObjects(), 1);
    const std::string dump = Dump();
    EXPECT_NE(dump.find("  Cube (0 0 0)\n    Mapping 0 (surf 2, obj 2)\n      [0 - brush "), std::string::npos) << dump;
    EXPECT_NE(dump.find("Total trisets: 2 (avg 2 per mapping)\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("Max mappings in a single cube: 1\n"), std::string::npos) << dump;

    // The test brush is no solid brush, so its callers still hold the old
    // mappings; removing through them finds nothing left to remove.
    for (int i : {1, 2}) {
        EXPECT_EQ(m_Filed[i].mapping->AccessCube(), nullptr);
        Remove(m_Filed[i]);
    }
    m_pManager->Reset();
}

// A cube is a material and a place in any edit space; each brush's faces
// stay in the renderer world of its own space, also when the cube is
// repacked.
TEST_F(BrushMeshManagerTest, FacesOfEachEditSpaceStayInItsRendererWorld) {
    int space = -1;
    WR()->CreateEditSpace(&space);
    IRendWorld* other = Space(space)->AccessRendererWorld();
    cTestBrush* elsewhere = CreateTestBrush(WR(), space);
    m_Filed.reserve(4);
    sFiled& here = Add(1, {1, 1, 1});
    cPolygon polygon({2, 2, 2});
    sFiled there;
    m_pManager->AddTriangleSet(1, &polygon.record, elsewhere, &there.mapping, &there.id);
    EXPECT_EQ(here.mapping->GetRendWorld(), World());
    EXPECT_EQ(there.mapping->GetRendWorld(), other);
    EXPECT_EQ(here.mapping->AccessCube(), there.mapping->AccessCube());
    EXPECT_EQ(other->GetNumSurfaces(), 1);

    Remove(Add(1, {3, 3, 3}));
    ASSERT_EQ(m_pManager->GetRepackCount(), 1u);
    m_pManager->Repack(1);
    EXPECT_EQ(World()->GetNumSurfaces(), 1);
    EXPECT_EQ(other->GetNumSurfaces(), 1);
    EXPECT_EQ(other->GetNumObjects(), 1);
    m_pManager->Reset();
    there.mapping->Release();
    Remove(here);
    WR()->DestroyBrush(elsewhere);
    elsewhere->Release();
}

TEST_F(BrushMeshManagerTest, DumpStatsPrintsEveryCubeMappingAndSet) {
    EXPECT_EQ(Dump(), "\n");
    {
        // Dump drops the return value, so DumpStats is called again for it, with its printing kept
        // off the test's console. S_FALSE stands for a manager without materials, S_OK for one
        // with something to list.
        cConsoleCapture quiet;
        EXPECT_EQ(m_pManager->DumpStats(), S_FALSE);
    }

    // With room for a single triangle each set opens its own mapping. -1 and -2 both truncate to
    // cube 0, while (-9, 16, -8) lands in (-1, 2, -1).
    m_pRendManager->SetMeshCapacity(1);
    m_Filed.reserve(3);
    sFiled& a = Add(5, {-1, 0, 0});
    sFiled& b = Add(5, {-2, 0, 0});
    sFiled& c = Add(6, {-9, 16, -8});
    const std::string id = std::to_string(m_pBrush->GetID());
    auto set = [&id](int index, const sFiled& f) {
        return "      [" + std::to_string(index) + " - brush " + id + "] " + std::to_string(f.id.mesh) + " " +
               std::to_string(f.id.set) + " " + std::to_string(f.id.triangles) + "\n";
    };
    auto mapping = [](int index, const sFiled& f) {
        return "    Mapping " + std::to_string(index) + " (surf " + std::to_string(f.mapping->GetSurf()) + ", obj " +
               std::to_string(f.mapping->GetObj()) + ")\n";
    };
    // Set numbers start again at 0 in each mapping, hence set(0, b) under mapping 1. The averages
    // are 2 cubes over 2 materials, 3 mappings over 2 cubes, which is 1.5, and 3 sets over 3
    // mappings.
    const std::string want = "\nMATERIAL 5\n  Cube (0 0 0)\n" + mapping(0, a) + set(0, a) + mapping(1, b) + set(0, b) +
                             "MATERIAL 6\n  Cube (-1 2 -1)\n" + mapping(0, c) + set(0, c) +
                             "\nTotal materials: 2\nTotal cubes: 2 (avg 1 per material)\n"
                             "Total mappings: 3 (avg 1.5 per cube)\nTotal trisets: 3 (avg 1 per mapping)\n"
                             "Max mappings in a single cube: 2\nMax trisets in a single mapping: 1\n\n";
    EXPECT_EQ(Dump(), want);
    cConsoleCapture quiet;
    EXPECT_EQ(m_pManager->DumpStats(), S_OK);
}

TEST_F(BrushMeshManagerTest, TriangleSetInfoIsRangeChecked) {
    m_Filed.reserve(1);
    sFiled& a = Add(1, {0, 0, 0});
    sTriangleSetInfo info{nullptr, {7, 7, 7}};
    EXPECT_EQ(a.mapping->GetTriangleSetInfo(-1, &info), E_FAIL);
    EXPECT_EQ(a.mapping->GetTriangleSetInfo(1, &info), E_FAIL);
    EXPECT_EQ(info.pBrush, nullptr);
    ASSERT_EQ(a.mapping->GetTriangleSetInfo(0, &info), S_OK);
    // The test brush can have more than one IUnknown base, so the pointer is compared with the one
    // reached by way of IEditBrush.
    EXPECT_EQ(info.pBrush, static_cast<IUnknown*>(static_cast<IEditBrush*>(m_pBrush)));
    EXPECT_TRUE(info.id == a.id);
    // The info came with a reference to the brush. Keeping it would make TearDown's count come out
    // one too high.
    info.pBrush->Release();
}

TEST_F(BrushMeshManagerTest, RemovingWhatIsNotThereIsReported) {
    m_Filed.reserve(2);
    sFiled& a = Add(1, {0, 0, 0});
    sFiled& b = Add(1, {20, 0, 0});
    cCritMsgCapture capture;
    const sTriangleSetIdentifier unknown = {-5, -5, -5};
    EXPECT_EQ(a.mapping->RemoveTriangleSet(&unknown), E_FAIL);
    EXPECT_EQ(capture.CountOf("Attempt to remove triangle set from mapping that doesn't contain it"), 1u);
    // x = 20 puts b into cube 2, so a's cube is asked for a mapping that belongs to another cube.
    // It must refuse and leave b's set where it is.
    EXPECT_EQ(a.mapping->AccessCube()->RemoveTriangleSet(b.mapping, &b.id), E_FAIL);
    EXPECT_EQ(capture.CountOf("Attempt to remove mapping from set that doesn't contain it"), 1u);
    EXPECT_EQ(b.mapping->GetNumTriangleSets(), 1);

    const sTriangleSetInfo noBrush = {nullptr, {1, 2, 3}};
    // A set without a brush is reported but still appended, and the dump shows its brush as -1. It
    // is taken out again below so that a's mapping holds only its own set when TearDown removes
    // that.
    a.mapping->AppendTriangleSetInfo(&noBrush);
    EXPECT_EQ(capture.CountOf("triSetInfo.pBrush"), 1u);
    EXPECT_EQ(a.mapping->GetNumTriangleSets(), 2);
    EXPECT_NE(Dump().find("      [1 - brush -1] 1 2 3\n"), std::string::npos);
    a.mapping->RemoveTriangleSet(&noBrush.id);
}

TEST_F(BrushMeshManagerTest, ResetGivesEverythingBack) {
    m_Filed.reserve(2);
    Add(1, {0, 0, 0});
    Add(2, {0, 0, 0});
    EXPECT_EQ(m_pManager->Reset(), S_OK);
    EXPECT_EQ(World()->GetNumSurfaces(), 0);
    EXPECT_EQ(World()->GetNumObjects(), 0);
    // Unlike the removal of the last set, a reset drops the materials too, so the dump is the same
    // as before anything was filed.
    EXPECT_EQ(Dump(), "\n");
    for (sFiled& f : m_Filed)
        Remove(f);
}

}  // namespace
