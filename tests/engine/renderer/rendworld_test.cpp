/*
 * Checks the renderer's world through its interfaces: meshes that store polygons as triangle fans
 * under a capacity, surfaces and objects with their lifetimes, shown brushes, and the byte layout
 * of a save. Most tests share a fixture that brings up the application object and the renderer's
 * objects, then works on a fresh world from the manager. Polygons are built by a helper that owns
 * the arrays its record points to, so a test can compare stored corners with their source. The
 * capacity set on the manager reaches a mesh only when that mesh is made, so tests set it before
 * asking for one. The configuration test stands outside the fixture because its setting has to be
 * there before the manager is.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "quillon/appobj.h"
#include "quillon/config.h"
#include "quillon/nxstream.h"
#include "renderer/create.h"
#include "renderer/rendworld.h"

namespace {

// A polygon whose arrays live as long as the object.
struct cTestPolygon {
    explicit cTestPolygon(std::vector<vec3f> points) : positions(std::move(points)) {
        for (size_t i = 0; i < positions.size(); ++i) {
            // Texture coordinates differ at every vertex, (2, 1) at vertex 2 for example, so a
            // corner taken from the wrong vertex shows up.
            texCoords.emplace_back(static_cast<float>(i), static_cast<float>(i) * 0.5f);
            normals.emplace_back(0.0f, 0.0f, 1.0f);
        }
        // Filled in last: the record holds bare pointers into the vectors, and growing them
        // afterwards could move their storage. A copy of the object would have a record that still
        // points into the source's arrays.
        record = {static_cast<int32_t>(positions.size()), positions.data(), texCoords.data(), normals.data()};
    }
    std::vector<vec3f> positions;
    std::vector<vec2f> texCoords;
    std::vector<vec3f> normals;
    sBrushFacePolygon record;
};

cTestPolygon Triangle() { return cTestPolygon({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}); }
cTestPolygon Quad() { return cTestPolygon({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}); }

class RendWorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(AppObjCreate(), S_OK);
        ASSERT_EQ(RendCreateObjects(), S_OK);
        m_pManager = AppGetObj<IRendWorldManager>(IID_IRendWorldManager);
        ASSERT_NE(m_pManager, nullptr);
        m_pWorld = m_pManager->CreateWorld();
    }
    void TearDown() override {
        // Released in the reverse order of SetUp: the world, the manager it came from, then the
        // application object.
        m_pWorld->Release();
        m_pManager->Release();
        AppObjDestroy();
    }

    // Makes a new surface on each call and hands out its mesh, so two calls give two separate
    // meshes. The surface's ID is dropped; tests that need it call CreateSurface themselves.
    IRendMesh* NewMesh(int material = 1) { return m_pWorld->GetSurfaceMesh(m_pWorld->CreateSurface(material)); }

    IRendWorldManager* m_pManager = nullptr;
    IRendWorld* m_pWorld = nullptr;
};

TEST_F(RendWorldTest, MeshStoresThePolygonAsAFanAroundItsFirstVertex) {
    cTestPolygon pentagon({{0, 0, 0}, {2, 0, 0}, {3, 1, 0}, {1, 3, 0}, {-1, 1, 0}});
    IRendMesh* mesh = NewMesh();
    sTriangleSetIdentifier id{};
    ASSERT_EQ(mesh->AddTriangles(&pentagon.record, &id), S_OK);
    // A fan over n vertices has n - 2 triangles, so the pentagon gives 3, and 3 * 3 = 9 corners
    // below.
    EXPECT_EQ(id.triangles, 3);
    EXPECT_EQ(mesh->GetNumTriangles(), 3);

    int32_t n = 0;
    const sRendVertex* corners = mesh->GetTriangleSetVertices(&id, &n);
    ASSERT_EQ(n, 9);
    // Triangle t of the fan takes vertices 0, t + 1 and t + 2; the last one, t = 2, is 0, 3, 4.
    // Corners are stored unshared, so vertex 0 appears three times.
    const int expected[9] = {0, 1, 2, 0, 2, 3, 0, 3, 4};
    for (int i = 0; i < 9; ++i) {
        const int k = expected[i];
        EXPECT_EQ(corners[i].position.x, pentagon.positions[k].x) << i;
        EXPECT_EQ(corners[i].position.y, pentagon.positions[k].y) << i;
        EXPECT_EQ(corners[i].texCoord.x, pentagon.texCoords[k].x) << i;
        EXPECT_EQ(corners[i].texCoord.y, pentagon.texCoords[k].y) << i;
        EXPECT_EQ(corners[i].normal.z, 1.0f) << i;
    }
}

TEST_F(RendWorldTest, MeshRefusesWhatExceedsItsCapacity) {
    m_pManager->SetMeshCapacity(3);
    IRendMesh* mesh = NewMesh();
    cTestPolygon quad = Quad(), triangle = Triangle();
    sTriangleSetIdentifier first{}, second{}, refused{};
    // The quad takes 2 triangles and the triangle 1, which fills the capacity of 3 exactly.
    ASSERT_EQ(mesh->AddTriangles(&quad.record, &first), S_OK);
    ASSERT_EQ(mesh->AddTriangles(&triangle.record, &second), S_OK);
    EXPECT_FALSE(first == second);

    EXPECT_EQ(mesh->AddTriangles(&triangle.record, &refused), E_FAIL);
    // A refusal overwrites the identifier with -1 in every field and leaves the mesh's counts as
    // they were.
    EXPECT_EQ(refused, (sTriangleSetIdentifier{-1, -1, -1}));
    EXPECT_EQ(mesh->GetNumTriangles(), 3);
    EXPECT_EQ(mesh->GetNumTriangleSets(), 2);

    // Room comes back when a set goes.
    ASSERT_EQ(mesh->RemoveTriangles(&first), S_OK);
    // The identifier went stale with the first removal, so using it again fails instead of
    // removing something else.
    EXPECT_EQ(mesh->RemoveTriangles(&first), E_FAIL);
    // One triangle is left after the removal, so the quad's two fit again: 1 + 2 = 3.
    EXPECT_EQ(mesh->AddTriangles(&quad.record, &refused), S_OK);
}

TEST_F(RendWorldTest, CapacityAppliesToMeshesMadeAfterTheChange) {
    IRendMesh* before = NewMesh();
    m_pManager->SetMeshCapacity(1);
    IRendMesh* after = NewMesh();
    // A mesh keeps the capacity it was made with; later changes on the manager do not reach it.
    EXPECT_EQ(before->GetCapacity(), kDefaultRendMeshCapacity);
    EXPECT_EQ(after->GetCapacity(), 1);
    m_pManager->SetMeshCapacity(-5);
    // A negative capacity is held at 0 rather than stored or ignored.
    EXPECT_EQ(m_pManager->GetMeshCapacity(), 0);
}

// A surface made for a polygon larger than the capacity holds exactly that
// polygon's triangles; one made for a smaller polygon has the capacity.
TEST_F(RendWorldTest, SurfaceForMoreTrianglesThanTheCapacityHoldsThemAll) {
    m_pManager->SetMeshCapacity(16);
    IRendMesh* large = m_pWorld->GetSurfaceMesh(m_pWorld->CreateSurfaceFor(2, 18));
    IRendMesh* small = m_pWorld->GetSurfaceMesh(m_pWorld->CreateSurfaceFor(2, 3));
    EXPECT_EQ(large->GetCapacity(), 18);
    EXPECT_EQ(small->GetCapacity(), 16);
    EXPECT_EQ(m_pWorld->GetNumSurfaces(), 2);
}

TEST_F(RendWorldTest, BadPolygonsAreRefused) {
    IRendMesh* mesh = NewMesh();
    cTestPolygon quad = Quad();
    // Both bad records are copies that share the quad's arrays, so each differs from a good
    // polygon in one field only.
    sBrushFacePolygon noTexCoords = quad.record;
    noTexCoords.texCoords = nullptr;
    sBrushFacePolygon negative = quad.record;
    negative.count = -1;
    sTriangleSetIdentifier id{};
    // The casts give all three entries one type, without which the braced list could not be
    // deduced.
    for (const sBrushFacePolygon* polygon :
         {static_cast<const sBrushFacePolygon*>(nullptr), static_cast<const sBrushFacePolygon*>(&noTexCoords),
          static_cast<const sBrushFacePolygon*>(&negative)}) {
        EXPECT_EQ(mesh->AddTriangles(polygon, &id), E_FAIL);
        EXPECT_EQ(m_pManager->ProcessFacePolygon(polygon), E_FAIL);
    }
    EXPECT_EQ(mesh->GetNumTriangleSets(), 0);
    EXPECT_EQ(m_pManager->GetNumProcessedPolygons(), 0);
    EXPECT_EQ(m_pManager->ProcessFacePolygon(&quad.record), S_OK);
    // Only accepted polygons count, so the total is 1 although four were passed in.
    EXPECT_EQ(m_pManager->GetNumProcessedPolygons(), 1);
}

TEST_F(RendWorldTest, MoveTakesTheSetIntoTheOtherMeshOnlyWhenItFits) {
    m_pManager->SetMeshCapacity(2);
    IRendMesh* source = NewMesh();
    IRendMesh* roomy = NewMesh();
    IRendMesh* full = NewMesh();
    cTestPolygon quad = Quad(), triangle = Triangle();
    sTriangleSetIdentifier id{}, blocker{}, moved{};
    ASSERT_EQ(source->AddTriangles(&quad.record, &id), S_OK);
    // One triangle of two is taken, which leaves room for one more but not for the quad's two.
    ASSERT_EQ(full->AddTriangles(&triangle.record, &blocker), S_OK);

    EXPECT_EQ(source->MoveTriangles(full, &id, &moved), E_FAIL);
    EXPECT_EQ(source->GetNumTriangles(), 2);

    ASSERT_EQ(source->MoveTriangles(roomy, &id, &moved), S_OK);
    EXPECT_EQ(source->GetNumTriangleSets(), 0);
    EXPECT_EQ(roomy->GetNumTriangles(), 2);
    int32_t n = 0;
    const sRendVertex* corners = roomy->GetTriangleSetVertices(&moved, &n);
    ASSERT_EQ(n, 6);
    // The quad's corners run 0, 1, 2, 0, 2, 3, so corner 4 is vertex 2, at (1, 1, 0).
    EXPECT_EQ(corners[4].position.x, 1.0f);
    EXPECT_EQ(source->MoveTriangles(roomy, &id, &moved), E_FAIL);
}

TEST_F(RendWorldTest, MeshOfManySetsKeepsEachSetsCornersAsSetsGoAndCome) {
    IRendMesh* mesh = NewMesh();
    std::vector<std::pair<int, sTriangleSetIdentifier>> kept;  // the quad at x = i
    auto add = [&](int i) {
        const auto x = static_cast<float>(i);
        cTestPolygon quad({{x, 0, 0}, {x + 1, 0, 0}, {x + 1, 1, 0}, {x, 1, 0}});
        sTriangleSetIdentifier id{};
        // A failed assertion here leaves only the lambda, not the test; that quad is then missing
        // from `kept` while the loop goes on.
        ASSERT_EQ(mesh->AddTriangles(&quad.record, &id), S_OK);
        kept.emplace_back(i, id);
    };
    // Enough quads for several rounds of growth; then two of every three go
    // and as many again come.
    for (int i = 0; i < 150; ++i)
        add(i);
    std::vector<std::pair<int, sTriangleSetIdentifier>> all;
    // Empties `kept` so that the loop can refill it with the surviving sets alone while it walks
    // the full list.
    all.swap(kept);
    for (const auto& [i, id] : all) {
        if (i % 3 == 0)
            kept.emplace_back(i, id);
        else
            ASSERT_EQ(mesh->RemoveTriangles(&id), S_OK);
    }
    for (int i = 150; i < 300; ++i)
        add(i);

    EXPECT_EQ(mesh->GetNumTriangleSets(), static_cast<int32_t>(kept.size()));
    for (const auto& [i, id] : kept) {
        int32_t n = 0;
        const sRendVertex* corners = mesh->GetTriangleSetVertices(&id, &n);
        ASSERT_EQ(n, 6) << i;
        // Each quad starts at its own x, so corners mixed up between sets by a removal or by
        // growth would not match. Corners 0, 4 and 5 are vertices 0, 2 and 3 of the quad.
        EXPECT_EQ(corners[0].position.x, static_cast<float>(i)) << i;
        EXPECT_EQ(corners[4].position.x, static_cast<float>(i + 1)) << i;
        EXPECT_EQ(corners[5].position.y, 1.0f) << i;
    }
}

TEST_F(RendWorldTest, ObjectsGoInAndOutOfTheWorld) {
    const int32_t surface = m_pWorld->CreateSurface(7);
    EXPECT_EQ(m_pWorld->GetSurfaceMaterial(surface), 7);
    // An ID that names no surface gives -1 instead of an object.
    EXPECT_EQ(m_pWorld->CreateObject(surface + 100), -1);
    const int32_t object = m_pWorld->CreateObject(surface);
    EXPECT_EQ(m_pWorld->GetObjectSurface(object), surface);
    EXPECT_FALSE(m_pWorld->IsObjectInWorld(object));

    enum eOp { kAdd, kRemove, kDestroy };
    struct sStep {
        eOp op;
        HRESULT result;
        BOOL inWorld;
    };
    // The steps run on one object, each from the state the last one left, so their order matters.
    // Adding what is in, or removing what is out, changes nothing and gives S_FALSE; once the
    // object is destroyed, adding or destroying it gives E_FAIL.
    const sStep steps[] = {
        {kRemove, S_FALSE, FALSE}, {kAdd, S_OK, TRUE},    {kAdd, S_FALSE, TRUE},     {kRemove, S_OK, FALSE},
        {kDestroy, S_OK, FALSE},   {kAdd, E_FAIL, FALSE}, {kDestroy, E_FAIL, FALSE},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        const HRESULT hr = steps[i].op == kAdd      ? m_pWorld->AddObject(object)
                           : steps[i].op == kRemove ? m_pWorld->RemoveObject(object)
                                                    : m_pWorld->DestroyObject(object);
        EXPECT_EQ(hr, steps[i].result) << i;
        EXPECT_EQ(m_pWorld->IsObjectInWorld(object), steps[i].inWorld) << i;
    }
    EXPECT_EQ(m_pWorld->DestroySurface(surface), S_OK);
    EXPECT_EQ(m_pWorld->GetSurfaceMesh(surface), nullptr);
    EXPECT_EQ(m_pWorld->DestroySurface(surface), E_FAIL);
}

TEST_F(RendWorldTest, ShownBrushesAreCountedByHandle) {
    auto* brush = reinterpret_cast<IEditBrush*>(this);  // never dereferenced
    const int32_t a = m_pWorld->ShowBrush(brush);
    const int32_t b = m_pWorld->ShowBrush(brush);
    // Showing the same brush twice gives two handles, and the count is of handles: hiding one
    // leaves the other shown.
    EXPECT_NE(a, b);
    EXPECT_EQ(m_pWorld->ShowBrush(nullptr), -1);
    EXPECT_EQ(m_pWorld->GetNumShownBrushes(), 2);
    EXPECT_EQ(m_pWorld->HideBrush(a), S_OK);
    EXPECT_EQ(m_pWorld->HideBrush(a), E_FAIL);
    EXPECT_EQ(m_pWorld->GetNumShownBrushes(), 1);
}

// Reads the stream back in the world file's layout.
class cReader {
public:
    // Reads move the stream on, so the order of the calls in a test spells out the order of the
    // fields. No reference is taken here, so the stream must outlive the reader.
    explicit cReader(INxStream* stream) : m_pStream(stream) {}
    int32_t Int() {
        int32_t v = 0;
        EXPECT_TRUE(NxReadInt32(m_pStream, &v));
        return v;
    }
    float Float() {
        float v = 0;
        EXPECT_TRUE(NxReadFloat(m_pStream, &v));
        return v;
    }

private:
    INxStream* m_pStream;
};

TEST_F(RendWorldTest, SaveWritesEverythingTheWorldHolds) {
    const int32_t surface = m_pWorld->CreateSurface(5);
    const int32_t object = m_pWorld->CreateObject(surface);
    m_pWorld->AddObject(object);
    // A second object that is never added, so the save holds both values of the in-world flag.
    m_pWorld->CreateObject(surface);
    m_pWorld->ShowBrush(reinterpret_cast<IEditBrush*>(this));
    cTestPolygon triangle = Triangle();
    sTriangleSetIdentifier id{};
    ASSERT_EQ(m_pWorld->GetSurfaceMesh(surface)->AddTriangles(&triangle.record, &id), S_OK);

    INxBufStream* stream = CreateEmptyNxBufStream(0, 0x10000);
    ASSERT_EQ(m_pWorld->Save(stream), S_OK);
    // Four bytes per field, in the order read below: version and surface count; ID and material;
    // capacity and set count; identifier and triangle count; three corners of 8 floats; object
    // count; two objects of 3 fields; brush count; one brush. That is 42 fields, 168 bytes.
    const int32_t expectedSize = 4 * (2 + 2 + 2 + 3 + 3 * 8 + 1 + 2 * 3 + 1 + 1);
    EXPECT_EQ(stream->GetSize(), expectedSize);

    stream->Seek(0, 0);
    cReader in(stream);
    EXPECT_EQ(in.Int(), kRendWorldFileVersion);
    EXPECT_EQ(in.Int(), 1);  // surfaces
    EXPECT_EQ(in.Int(), surface);
    EXPECT_EQ(in.Int(), 5);
    EXPECT_EQ(in.Int(), kDefaultRendMeshCapacity);
    EXPECT_EQ(in.Int(), 1);  // sets
    EXPECT_EQ(in.Int(), id.mesh);
    EXPECT_EQ(in.Int(), id.set);
    EXPECT_EQ(in.Int(), 1);  // triangles
    // A single triangle's fan is the polygon itself, so corner and vertex numbers agree. Each
    // corner is position, texture coordinate, then normal.
    for (int corner = 0; corner < 3; ++corner) {
        EXPECT_EQ(in.Float(), triangle.positions[corner].x);
        EXPECT_EQ(in.Float(), triangle.positions[corner].y);
        EXPECT_EQ(in.Float(), triangle.positions[corner].z);
        EXPECT_EQ(in.Float(), triangle.texCoords[corner].x);
        EXPECT_EQ(in.Float(), triangle.texCoords[corner].y);
        EXPECT_EQ(in.Float(), 0.0f);
        EXPECT_EQ(in.Float(), 0.0f);
        EXPECT_EQ(in.Float(), 1.0f);
    }
    EXPECT_EQ(in.Int(), 2);  // objects
    EXPECT_EQ(in.Int(), object);
    EXPECT_EQ(in.Int(), surface);
    EXPECT_EQ(in.Int(), 1);
    // The second object's ID was not kept, so it is read only to reach the fields after it.
    in.Int();
    EXPECT_EQ(in.Int(), surface);
    EXPECT_EQ(in.Int(), 0);
    EXPECT_EQ(in.Int(), 1);  // shown brushes
    in.Int();
    stream->Release();

    EXPECT_EQ(m_pWorld->Save(nullptr), E_FAIL);
}

TEST(RendWorldManagerConfig, CapacityComesFromTheConfiguration) {
    ASSERT_EQ(AppObjCreate(), S_OK);
    // Creation succeeds although the file does not exist, which leaves a configuration for the
    // test to fill by hand.
    ASSERT_EQ(ConfigCreate(cFileSpec("no-such-file.cfg")), S_OK);
    g_pConfig->Set("rend_mesh_capacity", "12");
    // Comes after the setting, since the manager is expected to start with the configured
    // capacity, the text "12" read as the number 12.
    ASSERT_EQ(RendWorldManagerCreate(), S_OK);
    IRendWorldManager* manager = AppGetObj<IRendWorldManager>(IID_IRendWorldManager);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetMeshCapacity(), 12);
    manager->Release();
    ConfigDestroy();
    AppObjDestroy();
}

}  // namespace
