// What a solid brush's changes start beyond itself: the walls of hollow
// brushes and the CSG run over everything whose cut depends on the brush.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "Cobrist/BrushSet.h"
#include "Cobrist/ibrushcsg.h"
#include "Cobrist/ibrushgrp.h"
#include "Cobrist/ibrushrel.h"
#include "Cobrist/ibrushset.h"
#include "Cobrist/iedspace.h"
#include "Cobrist/ifbrush.h"
#include "Cobrist/isolid.h"
#include "cobrist_world.h"
#include "comtools/apis/ipointer.h"
#include "cpptools/apis/vecinl.h"
#include "csg_support.h"
#include "editor/undo.h"
#include "geomtest.h"
#include "quillon/appobj.h"
#include "quillon/critmsg.h"

namespace {

class SolidCSGTest : public CSGWorldTest {
protected:
    IBrushSet* Walls(IEditBrush* hollow) { return Related(kBrushRel_HollowResult, hollow); }
    IBrushSet* Fragments(IEditBrush* brush) { return Related(kBrushRel_SourceResult, brush); }
    cLifeCountSink* Count() {
        auto* sink = new cLifeCountSink(true);
        WR()->Connect(sink);
        m_Sinks.push_back(sink);
        Hold(sink);
        return sink;
    }
    void StopCounting() {
        for (cLifeCountSink* sink : m_Sinks)
            WR()->Disconnect(sink);
        m_Sinks.clear();
    }

    std::vector<cLifeCountSink*> m_Sinks;
};

IEditFaceBrush* FacesOf(IEditBrush* brush) { return QueryInterfacePtr<IEditFaceBrush>(brush, IID_IEditFaceBrush); }

// The face of the hollow brush that the wall's inner face shows, or -1.
int ServedFace(IEditBrush* wall, IEditBrush* hollow) {
    cAutoIPtr<IEditFaceBrush> faces(FacesOf(wall));
    cAutoIPtr<ISolidBrush> solid(QueryInterfacePtr<ISolidBrush>(wall, IID_ISolidBrush));
    const int inner = faces->GetNumFaces() - 2;
    IEditBrush* source = nullptr;
    int face = -1;
    if (inner < 0 || !solid->GetFaceRedirect(inner, &source, &face) || source != hollow)
        return -1;
    return face;
}

std::vector<int> Loop(IEditFaceBrush* faces, int i) {
    std::vector<int> loop;
    const sBrushFace& face = faces->GetFace(i);
    for (unsigned k = 0; k < face.loop.Size(); ++k)
        loop.push_back(face.loop[k]);
    return loop;
}

TEST_F(SolidCSGTest, AHollowBoxHasOneSlabWallOutsideEachFace) {
    IEditBrush* box = Box(vec3f(0, 0, 0), vec3f(4, 4, 4));
    ASSERT_EQ(box->SetFlag(kBF_Hollow, 1), S_OK);
    IBrushSet* walls = Walls(box);
    ASSERT_EQ(walls->GetNumBrushes(), 6);
    cAutoIPtr<IEditFaceBrush> boxFaces(FacesOf(box));
    std::vector<bool> served(6, false);
    for (int w = 0; w < 6; ++w) {
        SCOPED_TRACE(w);
        IEditBrush* wall = walls->AccessBrush(w);
        EXPECT_TRUE(wall->GetFlags() & kBF_HollowResult);
        EXPECT_EQ(wall->GetEditSpaceID(), 0);
        EXPECT_EQ(wall->GetFlags() & kBF_InvalidGeom, 0);
        cAutoIPtr<IEditFaceBrush> faces(FacesOf(wall));
        ASSERT_EQ(faces->GetNumVertices(), 8);
        ASSERT_EQ(faces->GetNumFaces(), 6);
        const int i = ServedFace(wall, box);
        ASSERT_GE(i, 0);
        served[i] = true;
        const sBrushFace& face = boxFaces->GetFace(i);
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(Dot(face.normal, faces->GetVertex(k)) - face.d, 0.0f, 1e-4f) << k;
            EXPECT_NEAR(Dot(face.normal, faces->GetVertex(4 + k)) - face.d, 0.25f, 1e-4f) << 4 + k;
        }
        // The inner face faces into the box, the outer one away from it.
        EXPECT_NEAR(Dist(faces->GetFace(4).normal, -face.normal), 0.0f, 1e-4f);
        EXPECT_NEAR(Dist(faces->GetFace(5).normal, face.normal), 0.0f, 1e-4f);
        EXPECT_LT(ConvexityError(wall), 1e-4);
        EXPECT_NEAR(BrushVolume(wall), 4.0 * 4.0 * 0.25, 1e-4);
    }
    EXPECT_EQ(served, std::vector<bool>(6, true));
}

TEST_F(SolidCSGTest, ATriangularFaceGetsAWallOfSixVerticesAndFiveFaces) {
    cConfigKeys keys;
    keys.SetKey("solid_create_mode", kSCM_Wedge);
    IEditBrush* wedge = Box(vec3f(0, 0, 0), vec3f(2, 2, 2));
    wedge->SetFlag(kBF_Hollow, 1);
    IBrushSet* walls = Walls(wedge);
    cAutoIPtr<IEditFaceBrush> wedgeFaces(FacesOf(wedge));
    ASSERT_EQ(walls->GetNumBrushes(), wedgeFaces->GetNumFaces());
    int triangles = 0;
    for (int w = 0; w < walls->GetNumBrushes(); ++w) {
        IEditBrush* wall = walls->AccessBrush(w);
        const int i = ServedFace(wall, wedge);
        ASSERT_GE(i, 0);
        if (wedgeFaces->GetFace(i).loop.Size() != 3)
            continue;
        ++triangles;
        cAutoIPtr<IEditFaceBrush> faces(FacesOf(wall));
        ASSERT_EQ(faces->GetNumVertices(), 6);
        ASSERT_EQ(faces->GetNumFaces(), 5);
        EXPECT_EQ(Loop(faces, 0), (std::vector<int>{0, 1, 4, 3}));
        EXPECT_EQ(Loop(faces, 1), (std::vector<int>{1, 2, 5, 4}));
        EXPECT_EQ(Loop(faces, 2), (std::vector<int>{2, 0, 3, 5}));
        EXPECT_EQ(Loop(faces, 3), (std::vector<int>{2, 1, 0}));
        EXPECT_EQ(Loop(faces, 4), (std::vector<int>{3, 4, 5}));
    }
    EXPECT_EQ(triangles, 2);
}

// A flag that starts or stops the hollow brush's snapping changes the faces
// its walls are built on: the walls follow.
TEST_F(SolidCSGTest, WallsFollowTheHollowBrushWhenItsSnappingChanges) {
    Space(0)->SetVertexSnapSize(1.0f);
    IEditBrush* box = Box(vec3f(0, 0, 0.4f), vec3f(4, 4, 4));
    ASSERT_EQ(box->SetFlag(kBF_Hollow, 1), S_OK);
    IBrushSet* walls = Walls(box);
    ASSERT_EQ(walls->GetNumBrushes(), 6);
    const auto top = [&] {
        float z = -1e9f;
        for (int w = 0; w < walls->GetNumBrushes(); ++w) {
            cAutoIPtr<IEditFaceBrush> faces(FacesOf(walls->AccessBrush(w)));
            for (int k = 0; k < faces->GetNumVertices(); ++k)
                z = std::max(z, faces->GetVertex(k).z);
        }
        return z;
    };
    EXPECT_NEAR(top(), 2.25f, 1e-4f) << "built on the snapped box";
    ASSERT_EQ(box->SetFlag(kBF_Unsnapped, 1), S_OK);
    EXPECT_NEAR(top(), 2.65f, 1e-4f) << "built on the drawn box";
    ASSERT_EQ(box->SetFlag(kBF_Unsnapped, 0), S_OK);
    EXPECT_NEAR(top(), 2.25f, 1e-4f);
}

TEST_F(SolidCSGTest, WallsAreReusedAndSurplusWallsGo) {
    IEditBrush* box = Box(vec3f(0, 0, 0), vec3f(4, 4, 4));
    box->SetFlag(kBF_Hollow, 1);
    const std::vector<int32_t> before = SetIds(Walls(box));

    cLifeCountSink* count = Count();
    box->Translate(vec3f(1, 0, 0));
    StopCounting();
    EXPECT_EQ(SetIds(Walls(box)), before) << "the same six walls, rebuilt";
    EXPECT_EQ(count->m_Destroyed, 0);
    for (int w = 0; w < 6; ++w)
        EXPECT_GE(ServedFace(Walls(box)->AccessBrush(w), box), 0);

    // Two more walls than faces: two go, and the six left serve the six
    // faces, whichever they were before (walls are taken in set order).
    IEditBrush* extra1 = Box(vec3f(20, 0, 0), vec3f(1, 1, 1));
    IEditBrush* extra2 = Box(vec3f(30, 0, 0), vec3f(1, 1, 1));
    m_pRel->CreateRelation(kBrushRel_HollowResult, box, extra1);
    m_pRel->CreateRelation(kBrushRel_HollowResult, box, extra2);
    count = Count();
    box->Translate(vec3f(-1, 0, 0));
    StopCounting();
    EXPECT_EQ(count->m_Created, 0);
    EXPECT_EQ(count->m_Destroyed, 2);
    IBrushSet* walls = Walls(box);
    ASSERT_EQ(walls->GetNumBrushes(), 6);
    std::vector<bool> served(6, false);
    for (int w = 0; w < 6; ++w) {
        const int face = ServedFace(walls->AccessBrush(w), box);
        ASSERT_GE(face, 0);
        served[face] = true;
    }
    EXPECT_EQ(served, std::vector<bool>(6, true));
}

TEST_F(SolidCSGTest, ClearingTheHollowFlagOrDestroyingTheBrushRemovesTheWalls) {
    IEditBrush* box = Box(vec3f(0, 0, 0), vec3f(4, 4, 4));
    box->SetFlag(kBF_Hollow, 1);
    ASSERT_EQ(CountWithFlags(kBF_HollowResult), 6);
    box->SetFlag(kBF_Hollow, 0);
    EXPECT_EQ(CountWithFlags(kBF_HollowResult), 0);
    EXPECT_EQ(Walls(box)->GetNumBrushes(), 0);

    box->SetFlag(kBF_Hollow, 1);
    ASSERT_EQ(CountWithFlags(kBF_HollowResult), 6);
    WR()->DestroyBrush(box);
    EXPECT_EQ(CountWithFlags(kBF_HollowResult), 0);
}

TEST_F(SolidCSGTest, ASubtractionCutsWhatItOverlapsAndMovedAwayLeavesItWhole) {
    IEditBrush* t = Box(vec3f(0, 0, 0), vec3f(4, 4, 4));
    IEditBrush* s = Box(vec3f(0, 0, 2), vec3f(2, 2, 2));
    s->SetFlag(kBF_Subtraction, 1);
    EXPECT_TRUE(t->GetFlags() & kBF_HasSubResults);
    EXPECT_TRUE(m_pRel->HasRelation(kBrushRel_CutBy, t, s));
    EXPECT_EQ(Fragments(t)->GetNumBrushes(), 5);
    EXPECT_FALSE(s->GetFlags() & kBF_CSGChanged);

    s->SetPosition(vec3f(20, 0, 0));
    EXPECT_FALSE(t->GetFlags() & kBF_HasSubResults);
    EXPECT_EQ(CountWithFlags(kBF_SubResult), 0);

    // A brush moved under the subtraction is cut in turn.
    t->SetPosition(vec3f(20, 0, -2));
    EXPECT_TRUE(t->GetFlags() & kBF_HasSubResults);
    EXPECT_GT(CountWithFlags(kBF_SubResult), 0);
}

// The live run searches the subtraction's own edit space, so CSG works in
// every space and never reaches into another.
TEST_F(SolidCSGTest, ASubtractionInAnotherEditSpaceCutsItsNeighboursThere) {
    int space1 = -1;
    ASSERT_EQ(WR()->CreateEditSpace(&space1), S_OK);
    IEditBrush* t0 = Box(vec3f(0, 0, 0), vec3f(4, 4, 4));
    IEditBrush* t1 = Box(vec3f(0, 0, 0), vec3f(4, 4, 4), space1);
    IEditBrush* s1 = Box(vec3f(0, 0, 2), vec3f(2, 2, 2), space1);
    s1->SetFlag(kBF_Subtraction, 1);
    EXPECT_TRUE(t1->GetFlags() & kBF_HasSubResults);
    EXPECT_EQ(Fragments(t1)->GetNumBrushes(), 5);
    EXPECT_FALSE(t0->GetFlags() & kBF_HasSubResults);

    s1->SetPosition(vec3f(20, 0, 0));
    EXPECT_FALSE(t1->GetFlags() & kBF_HasSubResults);
}

TEST_F(SolidCSGTest, DestroyingASubtractionLeavesItsTargetsWhole) {
    IEditBrush* t1 = Box(vec3f(0, 0, 0), vec3f(4, 4, 4));
    IEditBrush* t2 = Box(vec3f(0, 0, 5), vec3f(4, 4, 4));
    IEditBrush* s = Box(vec3f(0, 0, 2.5f), vec3f(2, 2, 2));
    s->SetFlag(kBF_Subtraction, 1);
    ASSERT_TRUE(t1->GetFlags() & kBF_HasSubResults);
    ASSERT_TRUE(t2->GetFlags() & kBF_HasSubResults);
    // As the editor destroys its selection: under the major-geometry lock,
    // so that the run follows the removal.
    WR()->LockForMajorGeom();
    WR()->DestroyBrush(s);
    WR()->UnlockForMajorGeom();
    EXPECT_FALSE(t1->GetFlags() & kBF_HasSubResults);
    EXPECT_FALSE(t2->GetFlags() & kBF_HasSubResults);
    EXPECT_EQ(CountWithFlags(kBF_SubResult), 0);
}

// Whatever takes a subtraction away, its targets come out whole; whatever
// takes a cut brush away, its fragments go with it.
TEST_F(SolidCSGTest, TakingASubtractionAwayLeavesItsTargetsWhole) {
    const struct {
        const char* how;
        void (*takeAway)(IEditorWR*, IEditBrush*);
    } ways[] = {
        {"destroyed", [](IEditorWR* wr, IEditBrush* s) { wr->DestroyBrush(s); }},
        {"made plain", [](IEditorWR*, IEditBrush* s) { s->SetFlag(kBF_Subtraction, 0); }},
    };
    // A hollow subtraction loses its walls first, while it is being taken
    // away.
    for (const int32_t flags : {int32_t{kBF_Subtraction}, int32_t{kBF_Subtraction | kBF_Hollow}}) {
        for (const auto& way : ways) {
            SCOPED_TRACE(std::string(way.how) + " flags " + std::to_string(flags));
            IEditBrush* t = Box(vec3f(0, 0, 0), vec3f(4, 4, 4));
            IEditBrush* s = Box(vec3f(0, 0, 2.5f), vec3f(2, 2, 2));
            s->SetFlag(flags, 1);
            ASSERT_TRUE(t->GetFlags() & kBF_HasSubResults);
            way.takeAway(WR(), s);
            EXPECT_FALSE(t->GetFlags() & kBF_HasSubResults);
            EXPECT_EQ(CountWithFlags(kBF_SubResult), 0);
            WR()->DestroyBrush(t);
            if (Alive(s))
                WR()->DestroyBrush(s);
        }
    }
}

// Two subtractions over one slab, made so that the second one made cuts the
// slab first and the first one cuts only the fragments it left. Whichever way
// the first one stops cutting, the slab is rebuilt from itself, with the
// hole of the second alone (volumes in cubic units).
TEST_F(SolidCSGTest, ASubtractionThatCutOnlyFragmentsGivesTheirOriginalBackWhenItStops) {
    const struct {
        const char* how;
        void (*stop)(IEditorWR*, IEditBrush*);
    } ways[] = {
        {"moved away", [](IEditorWR*, IEditBrush* s) { s->Translate(vec3f(0, 0, 1000)); }},
        {"made plain", [](IEditorWR*, IEditBrush* s) { s->SetFlag(kBF_Subtraction, 0); }},
        {"destroyed",
         [](IEditorWR* wr, IEditBrush* s) {
             wr->LockForMajorGeom();
             wr->DestroyBrush(s);
             wr->UnlockForMajorGeom();
         }},
    };
    constexpr double kSlab = 64.0 * 64 * 16;
    constexpr double kBoth = kSlab - 16.0 * 16 * 8 - 24.0 * 24 * 8 + 8.0 * 8 * 8;
    constexpr double kSecondOnly = kSlab - 24.0 * 24 * 8;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        IEditBrush* slab = Box(vec3f(32, 32, 8), vec3f(64, 64, 16));
        // s2 cuts first: subtractions cut in the order of their IDs.
        IEditBrush* s2 = Box(vec3f(28, 28, 16), vec3f(24, 24, 16));
        IEditBrush* s1 = Box(vec3f(16, 16, 16), vec3f(16, 16, 16));
        s1->SetFlag(kBF_Subtraction, 1);
        s2->SetFlag(kBF_Subtraction, 1);
        ASSERT_TRUE(m_pRel->HasRelation(kBrushRel_CutBy, slab, s2));
        ASSERT_FALSE(m_pRel->HasRelation(kBrushRel_CutBy, slab, s1)) << "s1 must cut fragments only";
        ASSERT_NEAR(DrawnVolume(Space(0)), kBoth, 1e-3);

        way.stop(WR(), s1);
        // A plain s1 is drawn itself, minus what s2 takes of it.
        const bool plain = Alive(s1) && (s1->GetFlags() & kBF_Subtraction) == 0;
        const double plainS1 = plain ? 16.0 * 16 * 16 - 8.0 * 8 * 16 : 0.0;
        EXPECT_NEAR(DrawnVolume(Space(0)), kSecondOnly + plainS1, 1e-3);
        EXPECT_TRUE(m_pRel->HasRelation(kBrushRel_CutBy, slab, s2));
        WR()->DestroyBrush(slab);
        WR()->DestroyBrush(s2);
        if (Alive(s1))
            WR()->DestroyBrush(s1);
        EXPECT_EQ(CountWithFlags(-1), 0);
    }
}

// The same three boxes: baking the subtraction that cut only fragments leaves
// the slab drawn as it was, with nothing inside that subtraction and nothing
// twice; the other subtraction goes on cutting the baked pieces.
TEST_F(SolidCSGTest, DestructifyOfALaterSubtractionKeepsExactlyTheDrawnGeometry) {
    constexpr double kSlab = 64.0 * 64 * 16;
    constexpr double kBoth = kSlab - 16.0 * 16 * 8 - 24.0 * 24 * 8 + 8.0 * 8 * 8;
    IEditBrush* slab = Box(vec3f(32, 32, 8), vec3f(64, 64, 16));
    IEditBrush* s2 = Box(vec3f(28, 28, 16), vec3f(24, 24, 16));
    IEditBrush* s1 = Box(vec3f(16, 16, 16), vec3f(16, 16, 16));
    s1->SetFlag(kBF_Subtraction, 1);
    s2->SetFlag(kBF_Subtraction, 1);
    ASSERT_FALSE(m_pRel->HasRelation(kBrushRel_CutBy, slab, s1)) << "s1 must cut fragments only";
    ASSERT_NEAR(DrawnVolume(Space(0)), kBoth, 1e-3);

    ASSERT_EQ(m_pCSG->Destructify(s1), S_OK);
    EXPECT_FALSE(Alive(s1));
    EXPECT_FALSE(Alive(slab));
    EXPECT_NEAR(DrawnVolume(Space(0)), kBoth, 1e-3);
    cAutoIPtr<IEditBrushIter> iter(Space(0)->CreateIter(kEBT_Solid, -1, kBF_Subtraction | kBF_HasSubResults));
    for (; !iter->Done(); iter->Next()) {
        const vec3f c = VertexCentre(iter->AccessBrush());
        EXPECT_FALSE(c.x > 8 && c.x < 24 && c.y > 8 && c.y < 24 && c.z > 8 && c.z < 16)
            << "brush " << iter->AccessBrush()->GetID() << " is drawn inside the baked subtraction";
    }

    s2->Translate(vec3f(0, 0, 1000));
    EXPECT_NEAR(DrawnVolume(Space(0)), kSlab - 16.0 * 16 * 8, 1e-3) << "the baked pieces stay whole without s2";
}

// Walls 0.25 thick on a 0.5 snap grid: baked, they keep their slabs, also
// when they are moved afterwards, and the looks of the hollow brush's faces
// as their own (the hollow brush goes).
TEST_F(SolidCSGTest, DestructifyOfAHollowBrushKeepsItsWallsThicknessAndLooks) {
    for (const int32_t flags : {int32_t{kBF_Hollow}, int32_t{kBF_Hollow | kBF_Subtraction}}) {
        SCOPED_TRACE(flags);
        IEditBrush* h = Box(vec3f(0, 0, 0), vec3f(4, 4, 4));
        h->SetFlag(flags, 1);
        cAutoIPtr<ISolidBrush> hollowFaces(QueryInterfacePtr<ISolidBrush>(h, IID_ISolidBrush));
        std::multiset<int> shown;
        for (int face = 0; face < 6; ++face) {
            hollowFaces->SetFaceMaterial(face, 10 + face);
            shown.insert(10 + face);
        }
        ASSERT_EQ(Walls(h)->GetNumBrushes(), 6);
        ASSERT_NEAR(DrawnVolume(Space(0)), 6 * 4.0, 1e-4);
        ASSERT_EQ(m_pCSG->Destructify(h), S_OK);
        EXPECT_EQ(CountWithFlags(kBF_HollowResult | kBF_Hollow | kBF_SubResult | kBF_Subtraction), 0);
        std::vector<IEditBrush*> walls;
        cAutoIPtr<IEditBrushIter> iter(Space(0)->CreateIter(kEBT_Solid, -1, 0));
        for (; !iter->Done(); iter->Next())
            walls.push_back(iter->AccessBrush());
        ASSERT_EQ(walls.size(), 6u);
        std::multiset<int> inner;
        for (IEditBrush* wall : walls) {
            cAutoIPtr<ISolidBrush> faces(QueryInterfacePtr<ISolidBrush>(wall, IID_ISolidBrush));
            IEditBrush* source = nullptr;
            int sourceFace = 0;
            for (int face = 0; face < 6; ++face)
                EXPECT_EQ(faces->GetFaceRedirect(face, &source, &sourceFace), 0) << wall->GetID();
            int material = 0;
            faces->GetFaceMaterial(4, &material);
            inner.insert(material);
            EXPECT_NEAR(BrushVolume(wall), 4.0, 1e-4) << wall->GetID();
            wall->Translate(vec3f(0.5f, 0, 0));
            EXPECT_NEAR(BrushVolume(wall), 4.0, 1e-4) << wall->GetID() << " moved";
        }
        EXPECT_EQ(inner, shown);
        for (IEditBrush* wall : walls)
            WR()->DestroyBrush(wall);
    }
}

// A chain of boxes that overlap their neighbours, each joint cut by a
// subtraction: a change at one end makes only the fragments of the brushes it
// reaches, however long the chain is.
TEST_F(SolidCSGTest, AChangeMakesTheFragmentsOfWhatItReachesOnly) {
    std::vector<int> created;
    for (const int length : {4, 12}) {
        SCOPED_TRACE(length);
        std::vector<IEditBrush*> chain;
        for (int i = 0; i < length; ++i)
            chain.push_back(Box(vec3f(10.0f * i, 0, 0), vec3f(12, 4, 4)));
        std::vector<IEditBrush*> joints;
        for (int i = 0; i + 1 < length; ++i) {
            joints.push_back(Box(vec3f(10.0f * i + 5, 0, 2), vec3f(4, 2, 2)));
            joints.back()->SetFlag(kBF_Subtraction, 1);
        }
        const double drawn = DrawnVolume(Space(0));
        cLifeCountSink* count = Count();
        joints.back()->Translate(vec3f(0, 0, 1));
        joints.back()->Translate(vec3f(0, 0, -1));
        StopCounting();
        EXPECT_NEAR(DrawnVolume(Space(0)), drawn, 1e-3);
        created.push_back(count->m_Created);
        for (IEditBrush* brush : joints)
            WR()->DestroyBrush(brush);
        for (IEditBrush* brush : chain)
            WR()->DestroyBrush(brush);
        EXPECT_EQ(CountWithFlags(-1), 0);
    }
    EXPECT_GT(created[0], 0);
    EXPECT_EQ(created[1], created[0]);
}

// A fragment is rebuilt only through its source and subtraction: its own
// changes start no CSG run.
TEST_F(SolidCSGTest, AFragmentsOwnChangeRunsNoCSGUpdate) {
    IEditBrush* t = Box(vec3f(0, 0, 0), vec3f(4, 4, 4));
    IEditBrush* s = Box(vec3f(0, 0, 2.5f), vec3f(2, 2, 2));
    s->SetFlag(kBF_Subtraction, 1);
    const std::vector<int32_t> before = SetIds(Fragments(t));
    ASSERT_FALSE(before.empty());
    cCritMsgCapture capture;
    cLifeCountSink* count = Count();
    Fragments(t)->AccessBrush(0)->Translate(vec3f(0, 0, 0.5f));
    StopCounting();
    EXPECT_EQ(count->m_Created, 0);
    EXPECT_EQ(count->m_Destroyed, 0);
    EXPECT_EQ(SetIds(Fragments(t)), before);
    EXPECT_EQ(capture.Count(), 0u);
}

TEST_F(SolidCSGTest, DestroyingACutBrushTakesItsFragmentsAlong) {
    IEditBrush* t = Box(vec3f(0, 0, 0), vec3f(4, 4, 4));
    IEditBrush* s = Box(vec3f(0, 0, 2.5f), vec3f(2, 2, 2));
    s->SetFlag(kBF_Subtraction, 1);
    ASSERT_GT(CountWithFlags(kBF_SubResult), 0);
    WR()->DestroyBrush(t);
    EXPECT_EQ(CountWithFlags(kBF_SubResult), 0);
    EXPECT_TRUE(Alive(s));
}

TEST_F(SolidCSGTest, UndoingASubtractionLeavesItsTargetWhole) {
    cAutoIPtr<IUndoManager> undo(AppGetObj<IUndoManager>(IID_IUndoManager));
    IEditBrush* t = Box(vec3f(0, 0, 0), vec3f(4, 4, 4));
    IEditBrush* s = Box(vec3f(0, 0, 2.5f), vec3f(2, 2, 2));
    undo->BeginAction(kURT_Undo);
    s->SetFlag(kBF_Subtraction, 1);
    undo->EndAction(kURT_Undo);
    ASSERT_TRUE(t->GetFlags() & kBF_HasSubResults);
    ASSERT_EQ(undo->Undo(), S_OK);
    EXPECT_FALSE(s->GetFlags() & kBF_Subtraction);
    EXPECT_FALSE(t->GetFlags() & kBF_HasSubResults);
    EXPECT_EQ(CountWithFlags(kBF_SubResult), 0);
    ASSERT_EQ(undo->Redo(), S_OK);
    EXPECT_TRUE(t->GetFlags() & kBF_HasSubResults) << "redone, the subtraction cuts again";
}

TEST_F(SolidCSGTest, ARestrictedSubtractionCutsItsPartnersAndTheirWalls) {
    IEditBrush* partner = Box(vec3f(0, 0, 0), vec3f(4, 4, 4));
    IEditBrush* other = Box(vec3f(0, 0, 5), vec3f(4, 4, 4));
    IEditBrush* s = Box(vec3f(0, 0, 2.5f), vec3f(2, 2, 2));
    s->SetFlag(kBF_Subtraction, 1);
    ASSERT_EQ(m_pRel->ToggleRelation(s, partner), S_OK);
    EXPECT_TRUE(s->GetFlags() & kBF_Restricted);
    EXPECT_TRUE(partner->GetFlags() & kBF_HasSubResults);
    EXPECT_FALSE(other->GetFlags() & kBF_HasSubResults);

    // The partner made hollow: its walls are made from it and are cut, not
    // the partner itself; the other brush stays whole.
    partner->SetFlag(kBF_Hollow, 1);
    EXPECT_FALSE(partner->GetFlags() & kBF_HasSubResults);
    int cutWalls = 0;
    IBrushSet* walls = Walls(partner);
    for (int w = 0; w < walls->GetNumBrushes(); ++w)
        cutWalls += (walls->AccessBrush(w)->GetFlags() & kBF_HasSubResults) ? 1 : 0;
    EXPECT_EQ(cutWalls, 1) << "only the top wall meets the subtraction";
    EXPECT_FALSE(other->GetFlags() & kBF_HasSubResults);

    ASSERT_EQ(m_pRel->ToggleRelation(s, partner), S_OK);
    EXPECT_FALSE(s->GetFlags() & kBF_Restricted);
    EXPECT_TRUE(other->GetFlags() & kBF_HasSubResults) << "unrestricted, it cuts every brush";
}

// Toggling a restriction to a hollow brush that is already hollow reaches
// its walls: they are cut with the restriction and whole again without it.
TEST_F(SolidCSGTest, TogglingARestrictionToAHollowBrushRecutsItsWalls) {
    IEditBrush* h = Box(vec3f(0, 0, 0), vec3f(4, 4, 4));
    h->SetFlag(kBF_Hollow, 1);
    IEditBrush* other = Box(vec3f(0, 0, 5), vec3f(4, 4, 4));
    IEditBrush* s = Box(vec3f(0, 0, 2.5f), vec3f(2, 2, 2));
    ASSERT_EQ(m_pRel->ToggleRelation(s, other), S_OK);
    s->SetFlag(kBF_Subtraction, 1);
    IBrushSet* walls = Walls(h);
    ASSERT_EQ(walls->GetNumBrushes(), 6);
    const auto cutWalls = [&] {
        int cut = 0;
        for (int w = 0; w < walls->GetNumBrushes(); ++w)
            cut += (walls->AccessBrush(w)->GetFlags() & kBF_HasSubResults) ? 1 : 0;
        return cut;
    };
    EXPECT_EQ(cutWalls(), 0);
    ASSERT_EQ(m_pRel->ToggleRelation(s, h), S_OK);
    EXPECT_EQ(cutWalls(), 1) << "the top wall meets the subtraction";
    ASSERT_EQ(m_pRel->ToggleRelation(s, h), S_OK);
    EXPECT_EQ(cutWalls(), 0);
    EXPECT_TRUE(other->GetFlags() & kBF_HasSubResults);
}

// A hollow subtraction restricted to itself, freed again: its walls' runs,
// which come first and queue it as one of their cutters, must not take the
// place of its own run, which recuts what it now overlaps.
TEST_F(SolidCSGTest, AHollowSubtractionFreedOfItsRestrictionCutsWhatItOverlaps) {
    IEditBrush* t = Box(vec3f(0, 0, 0), vec3f(4, 4, 4));
    IEditBrush* s = Box(vec3f(0, 0, 2.5f), vec3f(2, 2, 2));
    s->SetFlag(kBF_Subtraction, 1);
    ASSERT_TRUE(t->GetFlags() & kBF_HasSubResults);
    ASSERT_EQ(m_pRel->ToggleRelation(s, s), S_OK);
    s->SetFlag(kBF_Hollow, 1);
    ASSERT_FALSE(t->GetFlags() & kBF_HasSubResults);
    ASSERT_EQ(m_pRel->ToggleRelation(s, s), S_OK);
    EXPECT_FALSE(s->GetFlags() & kBF_Restricted);
    EXPECT_TRUE(t->GetFlags() & kBF_HasSubResults);
}

// A restriction to a group brush names the group's members.
TEST_F(SolidCSGTest, ARestrictionToAGroupCutsItsMembers) {
    IEditBrush* a = Box(vec3f(0, 0, 0), vec3f(4, 4, 4));
    IEditBrush* b = Box(vec3f(0, 0, 5), vec3f(4, 4, 4));
    IEditBrush* outsider = Box(vec3f(0, 4, 2.5f), vec3f(4, 4, 4));
    cAutoIPtr<IBrushGroup> group(WR()->CreateGroup(0));
    ASSERT_NE(group, nullptr);
    {
        cAutoIPtr<IBrushSet> members(WR()->CreateBrushSet());
        members->AddBrush(a);
        members->AddBrush(b);
        ASSERT_EQ(group->AddBrushes(members), S_OK);
    }
    ASSERT_TRUE(a->GetFlags() & kBF_Grouped);
    cAutoIPtr<IEditBrush> groupBrush(QueryInterfacePtr<IEditBrush>(group, IID_IEditBrush));
    // Restricted before it becomes a subtraction, so that only the
    // restriction leads the run to the members.
    IEditBrush* s = Box(vec3f(0, 1.5f, 2.5f), vec3f(2, 2, 2));
    ASSERT_EQ(m_pRel->ToggleRelation(s, groupBrush), S_OK);
    cCritMsgCapture capture;
    s->SetFlag(kBF_Subtraction, 1);
    EXPECT_EQ(capture.Count(), 0u);
    EXPECT_TRUE(m_pCSG->SubtractionAppliesTo(s, a));
    EXPECT_TRUE(a->GetFlags() & kBF_HasSubResults);
    EXPECT_TRUE(b->GetFlags() & kBF_HasSubResults);
    EXPECT_FALSE(outsider->GetFlags() & kBF_HasSubResults);
    EXPECT_FALSE(m_pRel->HasRelation(kBrushRel_CutBy, groupBrush, s));
    group->RemoveAllBrushes();
    WR()->DestroyGroup(group);
}

// Fragments are no group members, carry no restriction and never snap,
// whatever their source was when they were cut: grouping or ungrouping the
// source later, or changing how it snaps, leaves nothing stale on them.
TEST_F(SolidCSGTest, FragmentsCarryNoneOfTheirSourcesGroupRestrictionOrSnapFlags) {
    IEditBrush* t = Box(vec3f(0, 0, 0), vec3f(4, 4, 4));
    t->SetFlag(kBF_Unsnapped, 1);
    cAutoIPtr<IBrushGroup> group(WR()->CreateGroup(0));
    ASSERT_NE(group, nullptr);
    {
        cAutoIPtr<IBrushSet> members(WR()->CreateBrushSet());
        members->AddBrush(t);
        ASSERT_EQ(group->AddBrushes(members), S_OK);
    }
    IEditBrush* s = Box(vec3f(0, 0, 2.5f), vec3f(2, 2, 2));
    s->SetFlag(kBF_Subtraction, 1);
    const auto staleFragments = [&] {
        int stale = 0;
        IBrushSet* fragments = Fragments(t);
        for (int i = 0; i < fragments->GetNumBrushes(); ++i)
            stale +=
                (fragments->AccessBrush(i)->GetFlags() & (kBF_Grouped | kBF_Restricted | kBF_Unsnapped)) != 0 ? 1 : 0;
        return stale;
    };
    ASSERT_TRUE(t->GetFlags() & kBF_HasSubResults);
    EXPECT_EQ(staleFragments(), 0) << "cut while grouped";
    group->RemoveAllBrushes();
    ASSERT_FALSE(t->GetFlags() & kBF_Grouped);
    EXPECT_EQ(staleFragments(), 0) << "after ungrouping";
    WR()->DestroyGroup(group);
}

// A subtraction restricted to a group cuts the group's members while they
// are members: joining or leaving the group is a change for the CSG run,
// also for a brush whose snapping it leaves as it was.
TEST_F(SolidCSGTest, JoiningOrLeavingAGroupChangesWhatItsRestrictionsCut) {
    IEditBrush* t = Box(vec3f(0, 0, 0), vec3f(4, 4, 4));
    t->SetFlag(kBF_Unsnapped, 1);
    IEditBrush* other = Box(vec3f(10, 0, 0), vec3f(2, 2, 2));
    cAutoIPtr<IBrushGroup> group(WR()->CreateGroup(0));
    cAutoIPtr<IEditBrush> groupBrush(QueryInterfacePtr<IEditBrush>(group, IID_IEditBrush));
    auto setOf = [&](std::initializer_list<IEditBrush*> brushes) {
        IBrushSet* set = WR()->CreateBrushSet();
        for (IEditBrush* brush : brushes)
            set->AddBrush(brush);
        return set;
    };
    group->AddBrushes(cAutoIPtr<IBrushSet>(setOf({other})));
    IEditBrush* s = Box(vec3f(0, 0, 2.5f), vec3f(2, 2, 2));
    s->SetFlag(kBF_Subtraction, 1);
    m_pRel->ToggleRelation(s, groupBrush);
    ASSERT_EQ(t->GetFlags() & kBF_HasSubResults, 0);
    group->AddBrushes(cAutoIPtr<IBrushSet>(setOf({other, t})));
    EXPECT_NE(t->GetFlags() & kBF_HasSubResults, 0) << "joined";
    group->RemoveAllBrushes();
    EXPECT_EQ(t->GetFlags() & kBF_HasSubResults, 0) << "left";
    EXPECT_EQ(CountWithFlags(kBF_SubResult), 0);
    WR()->DestroyGroup(group);
}

TEST_F(SolidCSGTest, AHollowSubtractionLeavesItsOwnWallsUncut) {
    IEditBrush* t = Box(vec3f(0, 0, 3), vec3f(4, 4, 4));
    IEditBrush* hs = Box(vec3f(0, 0, 0), vec3f(4, 4, 4));
    hs->SetFlag(kBF_Subtraction | kBF_Hollow, 1);
    IBrushSet* walls = Walls(hs);
    ASSERT_EQ(walls->GetNumBrushes(), 6);
    for (int w = 0; w < 6; ++w)
        EXPECT_FALSE(walls->AccessBrush(w)->GetFlags() & kBF_HasSubResults) << w;
    EXPECT_TRUE(t->GetFlags() & kBF_HasSubResults);
}

TEST_F(SolidCSGTest, DestructifyOfAHollowBrushLeavesPlainWallsWithItsRestrictions) {
    IEditBrush* h = Box(vec3f(0, 0, 0), vec3f(4, 4, 4));
    h->SetFlag(kBF_Hollow, 1);
    IEditBrush* s1 = Box(vec3f(0, 0, 30), vec3f(1, 1, 1));
    IEditBrush* s2 = Box(vec3f(0, 0, 40), vec3f(1, 1, 1));
    for (IEditBrush* s : {s1, s2}) {
        s->SetFlag(kBF_Subtraction, 1);
        m_pRel->ToggleRelation(s, h);
    }
    ASSERT_EQ(m_pCSG->Destructify(h), S_OK);
    EXPECT_FALSE(Alive(h));
    EXPECT_EQ(CountWithFlags(kBF_HollowResult | kBF_Hollow | kBF_SubResult | kBF_HasSubResults), 0);
    IBrushSet* restricted = m_pRel->GetRelatedBrushes(kBrushRel_AppliesTo, s1, nullptr);
    Hold(restricted);
    EXPECT_EQ(restricted->GetNumBrushes(), 6);
    for (int i = 0; i < restricted->GetNumBrushes(); ++i) {
        EXPECT_TRUE(m_pRel->HasRelation(kBrushRel_AppliesTo, s2, restricted->AccessBrush(i)));
        EXPECT_TRUE(Alive(restricted->AccessBrush(i)));
    }
}

TEST_F(SolidCSGTest, DestructifyOfAHollowSubtractionLeavesNoCSGProduct) {
    IEditBrush* t = Box(vec3f(0, 0, 3), vec3f(4, 4, 4));
    IEditBrush* hs = Box(vec3f(0, 0, 0), vec3f(4, 4, 4));
    hs->SetFlag(kBF_Subtraction | kBF_Hollow, 1);
    ASSERT_TRUE(t->GetFlags() & kBF_HasSubResults);
    ASSERT_EQ(m_pCSG->Destructify(hs), S_OK);
    EXPECT_FALSE(Alive(hs));
    EXPECT_FALSE(Alive(t));
    EXPECT_EQ(CountWithFlags(kBF_HollowResult | kBF_Hollow | kBF_SubResult | kBF_HasSubResults | kBF_Subtraction), 0);
    // Six wall copies and the copies of t's fragments.
    EXPECT_GT(CountWithFlags(-1), 6);
}

}  // namespace
