/*
 * Puts solid brushes through creation, moves, flags, materials, redirects, copying and repacking,
 * and checks which meshes their faces end up in. Most tests make brushes with the fixture's
 * NewSolid, act on them, and then read the face mappings, the mesh manager's dump or the
 * renderer's count of processed polygons, which shows how many box faces were filed again. Probe
 * sinks connected to the world or to a material manager record the state during a notification, so
 * the order of steps is checked as well as the result. Where brushes are linked by redirects, the
 * redirecting brush holds a reference on its source, so several tests unlink them before the
 * fixture's teardown.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Cobrist/BrushSet.h"
#include "Cobrist/BrushSolid.h"
#include "Cobrist/ibrushrel.h"
#include "cobrist_testbrush.h"
#include "cobrist_world.h"
#include "comtools/apis/ipointer.h"
#include "editor/editconfig.h"
#include "geomtest.h"
#include "quillon/appobj.h"
#include "quillon/config.h"
#include "quillon/critmsg.h"
#include "quillon/log.h"
#include "renderer/rendworld.h"
#include "solid_support.h"

namespace {

TEST_F(SolidBrushTest, NewPlainBrushHasSixFaceMeshesInOneMappingOfCubeZero) {
    cSolidBrush* brush = NewSolid();
    ASSERT_EQ(brush->GetNumFaces(), 6);
    EXPECT_EQ(brush->GetType(), kEBT_Solid);
    EXPECT_EQ(brush->GetSolidType(), kST_Plain);

    // Faces of one material and one cube share a mapping as long as its mesh has room, so the
    // mapping of face 0 serves as the reference for the other five.
    cAutoIPtr<IBrushMeshMapping> first(brush->GetFaceMeshMapping(0));
    ASSERT_NE(first.Get(), nullptr);
    EXPECT_EQ(first->GetNumTriangleSets(), 6);
    // The new brush spans -1 to 1 on x and y, and first vertices on either side of zero both count
    // as key 0.
    EXPECT_EQ(first->AccessCube()->GetKey(), 0);
    for (int face = 0; face < 6; ++face) {
        EXPECT_EQ(MaterialOf(brush, face), kConfiguredMaterial);
        cAutoIPtr<IBrushMeshMapping> mapping(brush->GetFaceMeshMapping(face));
        EXPECT_EQ(mapping.Get(), first.Get()) << face;
        sTriangleSetInfo info;
        ASSERT_EQ(first->GetTriangleSetInfo(face, &info), S_OK);
        EXPECT_EQ(info.pBrush, static_cast<IUnknown*>(static_cast<IEditBrush*>(brush)));
        EXPECT_TRUE(info.id == *brush->GetFaceTriangleSet(face)) << face;
        // The info came with a reference on the brush; giving it back keeps the brush's count as
        // it was.
        info.pBrush->Release();
    }
    // Each face went through the renderer world manager as a quad.
    EXPECT_EQ(m_pRenderer->GetNumProcessedPolygons(), 6);
    // Each of the six quads is split into two triangles: 6 * 2 = 12.
    EXPECT_EQ(first->GetRendMesh()->GetNumTriangles(), 12);
    EXPECT_EQ(first->GetRendWorld(), Space(0)->AccessRendererWorld());
}

TEST_F(SolidBrushTest, FaceMeshCarriesTheFacePolygonWithItsTextureCoordinates) {
    cSolidBrush* brush = NewSolid();
    brush->Translate(vec3f(4, 6, 0));  // face 0 is the square z = 1 from (3, 5) to (5, 7)
    cAutoIPtr<IBrushMeshMapping> mapping(brush->GetFaceMeshMapping(0));
    int32_t corners = 0;
    const sRendVertex* v = mapping->GetRendMesh()->GetTriangleSetVertices(brush->GetFaceTriangleSet(0), &corners);
    // The quad is stored as two triangles of three corners each. Its first vertex was at (-1, -1)
    // and the move by (4, 6) puts it at (3, 5).
    ASSERT_EQ(corners, 6);
    EXPECT_EQ(v[0].position.x, 3.0f);
    EXPECT_EQ(v[0].position.y, 5.0f);
    EXPECT_EQ(v[0].texCoord.x, 0.5f);
    EXPECT_EQ(v[0].texCoord.y, 0.5f);
    EXPECT_EQ(v[0].normal.z, 1.0f);
}

TEST_F(SolidBrushTest, MovingRefilesTheFacesUnderTheCubesOfTheirFirstVertices) {
    cSolidBrush* brush = NewSolid();
    // Holding the old mapping keeps it readable after the brush has let go of it, so that the end
    // of the test can see that it was emptied.
    cAutoIPtr<IBrushMeshMapping> before(brush->GetFaceMeshMapping(0));
    brush->Translate(vec3f(7, 0, 0));
    // First vertices now lie at x = 6 (faces 0, 2, 5) or x = 8 (faces 1, 3, 4).
    for (int face : {0, 2, 5})
        EXPECT_EQ(CubeOf(brush, face), std::make_pair(kConfiguredMaterial, 0)) << face;
    // The border between keys 0 and 1 lies above x = 6 and no higher than x = 8, so a single brush
    // can have its faces in two cubes.
    for (int face : {1, 3, 4})
        EXPECT_EQ(CubeOf(brush, face), std::make_pair(kConfiguredMaterial, 1)) << face;
    // The old mapping lost every set: it left its cube and holds nothing.
    EXPECT_EQ(before->GetNumTriangleSets(), 0);
    // A mapping that loses all its sets leaves nothing to pack together, so no repack is queued.
    // The polygon count is six from the creation plus six from the move.
    EXPECT_EQ(m_pMeshes->GetRepackCount(), 0u);
    EXPECT_EQ(m_pRenderer->GetNumProcessedPolygons(), 12);
}

// Without an undo manager nothing but the caller, the edit space and the
// meshes hold a brush.
// With meshes of 16 triangles, the 18 triangles of a 20-sided cylinder's
// top and bottom still reach the renderer, and go again without complaint.
// (Snapped to the grid of 0.5, its sides would collapse.)
TEST_F(SolidBrushTest, FacesLargerThanAMeshAreShown) {
    // The capacity and the configuration keys have to be in place before NewSolid, which builds
    // the geometry and files its meshes in one go.
    m_pRenderer->SetMeshCapacity(16);
    Space(0)->DisableVertexSnap();
    cConfigKeys keys;
    keys.SetKey("solid_create_mode", kSCM_Cylinder);
    keys.SetKey("solid_side_count", 20);
    // Capturing starts before the creation, so a message from creating, moving or destroying the
    // brush would be counted at the end.
    cCritMsgCapture capture;
    cSolidBrush* brush = NewSolid();
    // Twenty sides plus the top and the bottom.
    ASSERT_EQ(brush->GetNumFaces(), 22);
    int triangles = 0;
    for (int face = 0; face < 22; ++face) {
        cAutoIPtr<IBrushMeshMapping> mapping(brush->GetFaceMeshMapping(face));
        ASSERT_NE(mapping.Get(), nullptr) << face;
        int32_t corners = 0;
        EXPECT_NE(mapping->GetRendMesh()->GetTriangleSetVertices(brush->GetFaceTriangleSet(face), &corners), nullptr);
        triangles += corners / 3;
    }
    // A polygon of n corners gives n - 2 triangles: 2 for each of the 20 side quads and 18 for
    // each 20-cornered cap, 76 in all. Two more than the capacity of 16 must not be dropped from a
    // cap.
    EXPECT_EQ(triangles, 20 * 2 + 2 * 18);
    brush->Translate(vec3f(9, 0, 0));
    WR()->DestroyBrush(brush);
    EXPECT_EQ(capture.Count(), 0u);
}

// Runs the solid brush fixture in a world without an undo manager, so that the brush's reference
// count can be compared with exact numbers.
class SolidBrushNoUndoTest : public SolidBrushTest {
protected:
    cCobristWorld::sOptions WorldOptions() override {
        cCobristWorld::sOptions options;
        options.undoManager = false;
        return options;
    }
};

TEST_F(SolidBrushNoUndoTest, DestroyingRemovesTheMeshesAndLeavesNoReference) {
    cSolidBrush* brush = NewSolid();
    // Two references belong to the caller and the edit space, and each of the six face meshes adds
    // one.
    EXPECT_EQ(Refs(brush), 2u + 6u);
    brush->Translate(vec3f(9, 0, 0));
    // The move files all six faces again; an unchanged count shows that the old sets gave up their
    // references when the new ones took theirs.
    EXPECT_EQ(Refs(brush), 2u + 6u);
    WR()->DestroyBrush(brush);
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(brush->GetFaceMeshMapping(face), nullptr);
    EXPECT_NE(Dump().find("Total cubes: 0 "), std::string::npos);
    // The edit space and the meshes have let go, so what is left is the caller's own reference.
    EXPECT_EQ(Refs(brush), 1u);
    // The fixture must forget the brush before the last reference goes, or its teardown would work
    // on a pointer to a destroyed object.
    m_Brushes.clear();
    brush->Release();
}

// Notes, at each flag notification and at the creation or geometry
// notification of a solid brush, whether the brush has face meshes then.
class cMeshStateProbe : public cDefaultEditorWRSink {
public:
    HRESULT OnBrushEdit(IEditBrush* brush, int32_t bits) override {
        // The type check also guards the cast to cSolidBrush further down. Notifications with the
        // major geometry bit are skipped, so they add no event to the expected sequence.
        if (brush->GetType() != kEBT_Solid || (bits & kBM_MajorGeom) != 0)
            return S_OK;
        // The flag bit wins when several bits are set; a notification with none of these bits
        // leaves the pointer null and is not recorded.
        const char* what = (bits & kBM_Flag) != 0                      ? "flag"
                           : (bits & (kBM_Create | kBM_Geometry)) != 0 ? "change"
                                                                       : nullptr;
        if (what != nullptr)
            m_Events.push_back(std::string(what) +
                               (static_cast<cSolidBrush*>(brush)->HasFaceMeshes() ? " meshes" : " none"));
        return S_OK;
    }
    std::vector<std::string> m_Events;
};

TEST_F(SolidBrushTest, TheCSGMarkAndRunComeBetweenReleasingAndRebuildingTheMeshes) {
    // The mark's flag notification and that of the CSG run clearing it both
    // find the meshes released (or not yet built); the change itself is told
    // once they are built.
    const std::vector<std::string> want = {"flag none", "flag none", "change meshes"};
    auto* probe = new cMeshStateProbe;
    // Connected before NewSolid so that the notifications of the creation itself are seen.
    WR()->Connect(probe);
    cSolidBrush* brush = NewSolid();
    EXPECT_EQ(probe->m_Events, want) << "creation";
    // Emptied so that the move is compared with the same three events on its own.
    probe->m_Events.clear();
    brush->Translate(vec3f(1, 0, 0));
    EXPECT_EQ(probe->m_Events, want) << "geometry change";
    WR()->Disconnect(probe);
    probe->Release();
}

// Face meshes are filed only for a brush in an edit space: the renderer gets no polygon and the
// dump is a bare line break.
TEST_F(SolidBrushTest, BrushOutsideAnyEditSpaceHasNoMeshesAndNoType) {
    cSolidBrush* brush = NewSolid(kNoEditSpace);
    EXPECT_EQ(brush->GetSolidType(), 0);
    EXPECT_EQ(brush->GetFlags() & kBF_CSGChanged, 0);
    EXPECT_EQ(m_pRenderer->GetNumProcessedPolygons(), 0);
    EXPECT_EQ(Dump(), "\n");
}

TEST_F(SolidBrushTest, FlagsThatKeepTheTypeLeaveTheMeshesAlone) {
    cSolidBrush* brush = NewSolid();
    cAutoIPtr<IBrushMeshMapping> before(brush->GetFaceMeshMapping(0));
    // This flag does not alter the solid type, so nothing is filed again: the count stays at the
    // six of the creation and face 0 keeps the same mapping.
    ASSERT_EQ(brush->SetFlag(kBF_Restricted, 1), S_OK);
    EXPECT_EQ(m_pRenderer->GetNumProcessedPolygons(), 6);
    cAutoIPtr<IBrushMeshMapping> after(brush->GetFaceMeshMapping(0));
    EXPECT_EQ(after.Get(), before.Get());

    // A subtraction has no meshes; plain again, it gets them back.
    ASSERT_EQ(brush->SetFlag(kBF_Subtraction, 1), S_OK);
    EXPECT_EQ(brush->GetSolidType(), kST_Subtraction);
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(brush->GetFaceMeshMapping(face), nullptr);
    // Moving a subtraction must not bring its meshes back; only the change of type below does
    // that.
    brush->Translate(vec3f(1, 0, 0));
    EXPECT_EQ(brush->GetFaceMeshMapping(0), nullptr);
    ASSERT_EQ(brush->SetFlag(kBF_Subtraction, 0), S_OK);
    // The move made while the brush was a subtraction counts: the first vertex of face 0 went from
    // x = -1 to 0, which is still key 0.
    EXPECT_EQ(CubeOf(brush, 0), std::make_pair(kConfiguredMaterial, 0));
}

TEST_F(SolidBrushTest, InvalidGeometryGetsNoMeshes) {
    cSolidBrush* brush = NewSolid();
    brush->SetVertex(0, vec3f(-1, -1, 3));  // face 0 is no longer planar
    EXPECT_NE(brush->GetFlags() & kBF_InvalidGeom, 0);
    // One face out of plane costs the whole brush its meshes, including the faces that are still
    // flat.
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(brush->GetFaceMeshMapping(face), nullptr);
    EXPECT_NE(Dump().find("Total trisets: 0 "), std::string::npos);
}

TEST_F(SolidBrushTest, AFaceWithoutVerticesGetsNoMesh) {
    cSolidBrush* brush = NewSolid();
    // The seventh face has no vertices yet. The move then makes the brush file its faces again,
    // and the empty one must be passed over without marking the geometry invalid or losing the
    // meshes of the others.
    brush->SetNumFaces(7);
    brush->Translate(vec3f(1, 0, 0));
    ASSERT_EQ(brush->GetFlags() & kBF_InvalidGeom, 0);
    EXPECT_EQ(brush->GetFaceMeshMapping(6), nullptr);
    EXPECT_EQ(CubeOf(brush, 5).first, kConfiguredMaterial);
}

// Checks, at each material notification of the brush, how many of faces 0
// and 1 already show the new material in their meshes.
class cMeshProbe : public cDefaultEditorWRSink {
public:
    // The probe keeps a plain pointer without a reference, so the brush has to outlive the probe's
    // connection.
    cMeshProbe(cSolidBrush* brush, int material) : m_pBrush(brush), m_Material(material) {}
    HRESULT OnBrushEdit(IEditBrush* brush, int32_t bits) override {
        if (brush != static_cast<IEditBrush*>(m_pBrush))
            return S_OK;
        if ((bits & (kBM_PreMaterial | kBM_Material)) == 0)
            return S_OK;
        int shown = 0;
        for (int face : {0, 1}) {
            cAutoIPtr<IBrushMeshMapping> mapping(m_pBrush->GetFaceMeshMapping(face));
            // A face without a mapping counts as not showing the material; the null check comes
            // first because the cube is reached through the mapping.
            shown += mapping != nullptr && mapping->AccessCube()->GetMaterial() == m_Material;
        }
        m_Events.push_back(((bits & kBM_PreMaterial) != 0 ? "pre " : "post ") + std::to_string(shown));
        return S_OK;
    }
    std::vector<std::string> m_Events;

private:
    cSolidBrush* m_pBrush;
    int m_Material;
};

// Faces 0 and 1 are taken out of their own material entries and put into one pool, after which
// setting face 1 alone must change both. Face 2 stays outside the pool as the control.
TEST_F(SolidBrushTest, SettingAPoolFaceChangesAndRefreshesEveryFaceOfThePool) {
    cSolidBrush* brush = NewSolid();
    cAutoIPtr<IBrushMaterialManager> manager(brush->GetMaterialManager());
    int pool = -1;
    manager->CreatePool(&pool);
    for (int face : {0, 1}) {
        manager->DeleteFace(face, 0);
        manager->CreateFaceInPool(face, pool);
    }
    auto* probe = new cMeshProbe(brush, 9);
    WR()->Connect(probe);
    // Read only after the pool is set up, so that faces filed again during the setup do not count.
    const int processed = m_pRenderer->GetNumProcessedPolygons();

    ASSERT_EQ(brush->SetFaceMaterial(1, 9), S_OK);
    EXPECT_EQ(MaterialOf(brush, 0), 9);
    EXPECT_EQ(MaterialOf(brush, 1), 9);
    EXPECT_EQ(MaterialOf(brush, 2), kConfiguredMaterial);
    // One pre-material notification; then per pool face its refresh before
    // its material notification.
    const std::vector<std::string> want = {"pre 0", "post 1", "post 2"};
    // Before the change neither face shows 9; at the first material notification one mesh has been
    // rebuilt and the other still has the old material; at the second both show 9.
    EXPECT_EQ(probe->m_Events, want);
    EXPECT_EQ(m_pRenderer->GetNumProcessedPolygons(), processed + 2);
    EXPECT_EQ(CubeOf(brush, 0).first, 9);
    EXPECT_EQ(CubeOf(brush, 2).first, kConfiguredMaterial);
    WR()->Disconnect(probe);
    probe->Release();
}

// Only face 3 is filed again, hence one more polygon, and face 2 still has its scale of 2 from the
// creation.
TEST_F(SolidBrushTest, AttributeChangeRefreshesOnlyThatFace) {
    cSolidBrush* brush = NewSolid();
    const sBrushMaterialAttribs attribs = {vec2f(0.5f, 0.0f), 0.0f, vec2f(4.0f, 4.0f)};
    const int processed = m_pRenderer->GetNumProcessedPolygons();
    brush->SetFaceAttribs(3, &attribs);
    EXPECT_EQ(m_pRenderer->GetNumProcessedPolygons(), processed + 1);
    sBrushMaterialAttribs got{};
    brush->GetFaceAttribs(3, &got);
    EXPECT_EQ(got.scale.x, 4.0f);
    brush->GetFaceAttribs(2, &got);
    EXPECT_EQ(got.scale.x, 2.0f);
}

TEST_F(SolidBrushTest, RedirectsAreFollowedToTheEndOfTheChain) {
    cSolidBrush* a = NewSolid();
    cSolidBrush* b = NewSolid();
    cSolidBrush* c = NewSolid();
    // The chain runs from face 0 of a to face 2 of b to face 1 of c. Reading at a gives the 30 set
    // on c, and writing 31 at a lands on c as well.
    c->SetFaceMaterial(1, 30);
    b->SetFaceRedirect(2, c, 1);
    a->SetFaceRedirect(0, b, 2);
    EXPECT_EQ(MaterialOf(a, 0), 30);
    a->SetFaceMaterial(0, 31);
    EXPECT_EQ(MaterialOf(c, 1), 31);
    IEditBrush* source = nullptr;
    int sourceFace = -1;
    // This query reports the next link, face 2 of b, and not the end of the chain. An undirected
    // face, or an index past the last face such as 7, gives 0.
    EXPECT_EQ(a->GetFaceRedirect(0, &source, &sourceFace), 1);
    EXPECT_EQ(source, static_cast<IEditBrush*>(b));
    EXPECT_EQ(sourceFace, 2);
    EXPECT_EQ(a->GetFaceRedirect(1, &source, &sourceFace), 0);
    EXPECT_EQ(a->GetFaceRedirect(7, &source, &sourceFace), 0);
    // The redirecting brushes hold their sources.
    a->ClearFaceRedirect(0);
    b->ClearFaceRedirect(2);
}

TEST_F(SolidBrushTest, ClearingARedirectBakesWhatTheFaceShowed) {
    cSolidBrush* target = NewSolid();
    cSolidBrush* source = NewSolid();
    source->SetFaceMaterial(2, 12);
    const sBrushMaterialAttribs attribs = {vec2f(1.0f, 2.0f), 0.25f, vec2f(3.0f, 3.0f)};
    source->SetFaceAttribs(2, &attribs);

    ASSERT_EQ(target->SetFaceRedirect(5, source, 2), S_OK);
    EXPECT_EQ(target->GetFaceRedirect(4, nullptr, nullptr), 0);
    // Redirecting face 5 made the list reach up to index 5, so 6 lies beyond it and there is
    // nothing to clear.
    EXPECT_EQ(target->ClearFaceRedirect(6), S_FALSE);
    // Within the list but not redirected: the face keeps what it has, and so
    // does the list.
    const int processed = m_pRenderer->GetNumProcessedPolygons();
    EXPECT_EQ(target->ClearFaceRedirect(3), S_OK);
    EXPECT_EQ(m_pRenderer->GetNumProcessedPolygons(), processed + 2);  // material, then attributes
    EXPECT_EQ(MaterialOf(target, 3), kConfiguredMaterial);
    // Taken while the redirect is in place, so clearing it must lower the count by exactly one.
    const ULONG held = Refs(source);

    ASSERT_EQ(target->ClearFaceRedirect(5), S_OK);
    EXPECT_EQ(Refs(source), held - 1);
    IEditBrush* from = nullptr;
    int face = 0;
    EXPECT_EQ(target->GetFaceRedirect(5, &from, &face), 0);
    EXPECT_EQ(target->ClearFaceRedirect(5), S_FALSE);  // the list was emptied
    // The face now has the material and attributes of its own.
    cAutoIPtr<IBrushMaterialManager> manager(target->GetMaterialManager());
    int material = 0;
    // Read from the target's own manager, which shows that the 12 is now stored there and is not
    // just seen through a redirect.
    manager->GetMaterial(5, &material);
    EXPECT_EQ(material, 12);
    sBrushMaterialAttribs got{};
    manager->GetAttribs(5, &got);
    EXPECT_EQ(got.rotation, 0.25f);
    EXPECT_EQ(CubeOf(target, 5).first, 12);
}

TEST_F(SolidBrushTest, ACircularRedirectChainIsReportedNotFollowedForever) {
    cSolidBrush* a = NewSolid();
    cSolidBrush* b = NewSolid();
    a->SetFaceRedirect(0, b, 0);
    b->SetFaceRedirect(0, a, 0);
    // Capturing starts once the circle is closed, so the single message comes from the query
    // below. Both brushes have the configured material of their own, and that is what the query
    // still answers.
    cCritMsgCapture capture;
    int material = -1;
    a->GetFaceMaterial(0, &material);
    EXPECT_EQ(capture.CountOf("Redirect chain of face 0 runs in a circle"), 1u);
    EXPECT_EQ(material, kConfiguredMaterial);
    // Broken up again, so that the brushes can go.
    a->SetFaceRedirect(0, nullptr, 0);
    b->SetFaceRedirect(0, nullptr, 0);
}

// Each brush counts the chains passing through it, so a long chain through
// distinct brushes is no circle.
TEST_F(SolidBrushTest, ALongRedirectChainThroughDistinctBrushesIsFollowedToItsEnd) {
    constexpr int kChainLength = 100;
    std::vector<cSolidBrush*> chain;
    for (int i = 0; i < kChainLength; ++i)
        chain.push_back(NewSolid());
    // Stops one short of the end, so the last brush has no redirect and ends the chain.
    for (int i = 0; i + 1 < kChainLength; ++i)
        chain[i]->SetFaceRedirect(0, chain[i + 1], 0);
    chain.back()->SetFaceMaterial(0, 77);
    cCritMsgCapture capture;
    EXPECT_EQ(MaterialOf(chain.front(), 0), 77);
    EXPECT_EQ(capture.CountOf("Redirect chain of face 0 runs in a circle"), 0u);
    // The material set at the head of the chain lands at its end.
    chain.front()->SetFaceMaterial(0, 78);
    EXPECT_EQ(MaterialOf(chain.back(), 0), 78);
}

TEST_F(SolidBrushTest, AChangeOfAHollowBrushFaceReachesTheWallFaceThatShowsIt) {
    cSolidBrush* hollow = NewSolid();
    ASSERT_EQ(hollow->SetFlag(kBF_Hollow, 1), S_OK);
    // A hollow brush has no meshes of its own; its faces are seen through the walls that redirect
    // to them.
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(hollow->GetFaceMeshMapping(face), nullptr);
    // A wall of our own, related as walls are, whose face 4 shows face 1.
    cSolidBrush* wall = NewSolid();
    wall->SetFaceRedirect(4, hollow, 1);
    cAutoIPtr<IBrushRel> relations(AppGetObj<IBrushRel>(IID_IBrushRel));
    ASSERT_NE(relations.Get(), nullptr);
    relations->CreateRelation(kBrushRel_HollowResult, hollow, wall);

    hollow->SetFaceMaterial(1, 44);
    EXPECT_EQ(CubeOf(wall, 4).first, 44);
    EXPECT_EQ(CubeOf(wall, 1).first, kConfiguredMaterial);
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(hollow->GetFaceMeshMapping(face), nullptr);
    // No face of the wall shows face 3 of the hollow brush, so there is nothing to refresh.
    EXPECT_EQ(wall->OnRedirectSourceChange(hollow, 3), S_FALSE);
    relations->DestroyRelation(kBrushRel_HollowResult, hollow, wall);
    wall->ClearFaceRedirect(4);
}

// Several faces may show one face of another brush (the pieces of one face
// of a cut brush): a change of that face refreshes every one of them.
TEST_F(SolidBrushTest, AChangeOfAFaceReachesEveryFaceThatShowsIt) {
    cSolidBrush* source = NewSolid();
    cSolidBrush* brush = NewSolid();
    brush->SetFaceRedirect(2, source, 1);
    brush->SetFaceRedirect(3, source, 1);
    source->SetFaceMaterial(1, 45);
    // This test creates no relation between the two brushes, so it passes the change on by hand.
    EXPECT_EQ(brush->OnRedirectSourceChange(source, 1), S_OK);
    EXPECT_EQ(CubeOf(brush, 2).first, 45);
    EXPECT_EQ(CubeOf(brush, 3).first, 45);
    brush->ClearFaceRedirect(2);
    brush->ClearFaceRedirect(3);
}

TEST_F(SolidBrushTest, ReplaceMeshMappingChangesOnlyTheMatchingFace) {
    cSolidBrush* brush = NewSolid();
    cAutoIPtr<IBrushMeshMapping> shared(brush->GetFaceMeshMapping(0));
    // Copied by value, because the brush's own identifier is about to be replaced.
    const sTriangleSetIdentifier id1 = *brush->GetFaceTriangleSet(1);
    const sTriangleSetIdentifier moved = {99, 98, 97};
    // Hand the face back as it was, under another identifier and back again.
    brush->ReplaceMeshMapping(shared, id1, shared, moved);
    EXPECT_TRUE(*brush->GetFaceTriangleSet(1) == moved);
    EXPECT_FALSE(*brush->GetFaceTriangleSet(0) == moved);
    // The original identifier has to be back at the end, since the mesh still holds the set under
    // it.
    brush->ReplaceMeshMapping(shared, moved, shared, id1);

    cCritMsgCapture capture;
    // No face has the moved identifier any more, so the search runs past the last face and is
    // reported once.
    brush->ReplaceMeshMapping(shared, moved, shared, id1);
    EXPECT_EQ(capture.CountOf("i != GetNumFaces()"), 1u);
}

TEST_F(SolidBrushTest, RepackGivesEveryMovedFaceItsNewMappingAndIdentifier) {
    // A box face takes two triangles, so a mesh of 4 holds two faces and the six faces need three
    // mappings.
    m_pRenderer->SetMeshCapacity(4);  // two box faces per mesh
    cSolidBrush* brush = NewSolid();
    cAutoIPtr<IBrushMeshMapping> a(brush->GetFaceMeshMapping(0));
    cAutoIPtr<IBrushMeshMapping> c(brush->GetFaceMeshMapping(4));
    EXPECT_EQ(a->AccessCube()->GetNumMappings(), 3);
    EXPECT_NE(a.Get(), c.Get());

    // Faces 0 and 3 move to another material and leave gaps behind; the cube then waits for a
    // repack with the four sets of faces 1, 2, 4 and 5.
    brush->SetFaceMaterial(0, 8);
    brush->SetFaceMaterial(3, 8);
    ASSERT_EQ(m_pMeshes->GetRepackCount(), 1u);
    ASSERT_EQ(m_pMeshes->Repack(5), S_OK);
    EXPECT_EQ(m_pMeshes->GetRepackCount(), 0u);

    std::set<IBrushMeshMapping*> fresh;
    for (int face : {1, 2, 4, 5}) {
        cAutoIPtr<IBrushMeshMapping> mapping(brush->GetFaceMeshMapping(face));
        ASSERT_NE(mapping.Get(), nullptr);
        // Comparing addresses is sound here because a and c keep the old mappings alive, so a new
        // mapping cannot be given the same address.
        EXPECT_NE(mapping.Get(), a.Get());
        EXPECT_NE(mapping.Get(), c.Get());
        fresh.insert(mapping);
        // The new mesh holds the face's set under the identifier it names.
        int32_t corners = 0;
        EXPECT_NE(mapping->GetRendMesh()->GetTriangleSetVertices(brush->GetFaceTriangleSet(face), &corners), nullptr);
        EXPECT_EQ(corners, 6);
    }
    // Four sets at two per mesh fill exactly two new mappings.
    EXPECT_EQ(fresh.size(), 2u);
    // The old mappings were cleared and hold nothing.
    EXPECT_EQ(a->AccessCube(), nullptr);
    EXPECT_EQ(a->GetSurf(), -1);
    EXPECT_EQ(c->GetObj(), -1);
    const std::string dump = Dump();
    EXPECT_NE(dump.find("MATERIAL 7\n  Cube (0 0 0)\n    Mapping 0 "), std::string::npos) << dump;
    // Material 7 has four sets in two mappings and material 8 has two in one: 6 sets over 3
    // mappings, an average of 2.
    EXPECT_NE(dump.find("Total trisets: 6 (avg 2 per mapping)\n"), std::string::npos) << dump;
}

TEST_F(SolidBrushTest, CopyTakesTheVisibleMaterialsUnderTheNotifyLock) {
    cSolidBrush* source = NewSolid();
    cSolidBrush* other = NewSolid();
    cSolidBrush* copy = NewSolid();
    source->SetFaceMaterial(2, 21);
    other->SetFaceMaterial(0, 22);
    source->SetFaceRedirect(4, other, 0);

    // Every material change of the copy is seen while notifications are
    // held back.
    class cLockProbe : public cCTSAO1<IBrushMaterialSink, &IID_IBrushMaterialSink> {
    public:
        explicit cLockProbe(IEditorWR* wr) : m_pWR(wr) {}
        HRESULT PreSetMaterial(int, int) override { return Probe(); }
        HRESULT PreSetAttribs(int, const sBrushMaterialAttribs*) override { return Probe(); }
        HRESULT MaterialChanged(int) override { return S_OK; }
        HRESULT AttribsChanged(int) override { return S_OK; }
        int m_Unlocked = 0, m_Calls = 0;

    private:
        // Counts each call and, separately, those that arrive while notifications are not locked,
        // so one call outside the lock is enough to fail the test.
        HRESULT Probe() {
            ++m_Calls;
            m_Unlocked += m_pWR->IsBrushNotifyLocked() ? 0 : 1;
            return S_OK;
        }
        IEditorWR* m_pWR;
    };
    auto* probe = new cLockProbe(WR());
    cAutoIPtr<IBrushMaterialManager> manager(copy->GetMaterialManager());
    manager->Connect(probe);

    ASSERT_EQ(copy->CopyFrom(source), S_OK);
    // One material and one attribute call for each of the six faces.
    EXPECT_EQ(probe->m_Calls, 12);
    EXPECT_EQ(probe->m_Unlocked, 0);
    EXPECT_FALSE(WR()->IsBrushNotifyLocked());
    EXPECT_EQ(MaterialOf(copy, 2), 21);
    EXPECT_EQ(MaterialOf(copy, 4), 22);
    IEditBrush* redirect = nullptr;
    int face = -1;
    // The copy takes over the redirect itself as well as the material seen through it, so copy and
    // source both hold the other brush until their redirects are cleared below.
    EXPECT_EQ(copy->GetFaceRedirect(4, &redirect, &face), 1);
    EXPECT_EQ(redirect, static_cast<IEditBrush*>(other));
    manager->Disconnect(probe);
    probe->Release();
    copy->ClearFaceRedirect(4);
    source->ClearFaceRedirect(4);
}

TEST_F(SolidBrushTest, NewFacesOfARecalculationGetTheConfiguredMaterial) {
    cSolidBrush* brush = NewSolid(kNoEditSpace);
    cAutoIPtr<IBrushMaterialManager> manager(brush->GetMaterialManager());
    EXPECT_EQ(manager->FaceExists(5), 1);
    brush->SetNumFaces(7);
    // Set between adding the face and recalculating: the new face takes the material configured at
    // the recalculation, 3, while face 5 already had its entry and keeps 7.
    g_pConfig->Set("default_material", "3");
    brush->Recalculate();
    EXPECT_EQ(MaterialOf(brush, 6), 3);
    EXPECT_EQ(MaterialOf(brush, 5), kConfiguredMaterial);
}

}  // namespace
