// The world check itself: silent on a world that holds together, and naming
// each kind of derived state that has been made to disagree with the brushes
// behind the brush database's back.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>

#include "Cobrist/BrushSolid.h"
#include "Cobrist/ibrushrel.h"
#include "Cobrist/ibrushset.h"
#include "Cobrist/iqmxbrush.h"
#include "comtools/apis/ipointer.h"
#include "cpptools/apis/vecinl.h"
#include "csg_support.h"
#include "persist_support.h"
#include "qmx/conwr.h"
#include "quillon/appobj.h"
#include "quillon/idman.h"
#include "varied_world.h"
#include "world_check.h"

namespace {

class WorldCheckTest : public CSGWorldTest {
protected:
    void SetUp() override {
        CSGWorldTest::SetUp();
        m_pCheck = new cWorldCheck(WR());
        BuildVariedWorld(WR());
    }
    void TearDown() override {
        delete m_pCheck;
        CSGWorldTest::TearDown();
    }

    // The first brush of edit space 0 with all the flags and none of the
    // others named.
    IEditBrush* First(int32_t flags, int32_t without = 0, eEditBrushType type = kEBT_Solid) {
        for (IEditBrush* brush : AllBrushes(WR()))
            if (brush->GetType() == type && (brush->GetFlags() & flags) == flags && (brush->GetFlags() & without) == 0)
                return brush;
        return nullptr;
    }

    cWorldCheck* m_pCheck = nullptr;
};

TEST_F(WorldCheckTest, AVariedWorldHoldsTogether) { EXPECT_EQ(m_pCheck->Check(), ""); }

TEST_F(WorldCheckTest, EachKindOfStaleStateIsNamed) {
    struct sCase {
        const char* name;
        std::function<void()> corrupt;
        const char* expected;
    };
    const sCase cases[] = {
        {"an ID marked in use that nothing holds",
         [&] {
             cAutoIPtr<IIDManager> ids(WR()->GetBrushIDManager());
             ids->MarkUsed(5000);
         },
         "brush IDs 5000 are marked in use"},
        {"a cell without its Qmx brush",
         [&] {
             cAutoIPtr<IConWR> cells(AppGetObj<IConWR>(IID_IConWR));
             cAutoIPtr<IConCell> cell(cells->CreateCell());
             cells->AddCell(cell);
         },
         "belongs to no Qmx brush of space 0"},
        {"a cell with a plane of no face",
         [&] {
             cAutoIPtr<IQmxBrush> qmx(QueryInterfacePtr<IQmxBrush>(First(0, 0, kEBT_Qmx), IID_IQmxBrush));
             int32_t id = -1;
             qmx->GetCellID(&id);
             cAutoIPtr<IConWR> cells(AppGetObj<IConWR>(IID_IConWR));
             cAutoIPtr<IConCell> cell(cells->GetCell(id));
             sCellPlane plane;
             plane.normal = vec3f(1, 0, 0);
             plane.d = 100;
             cell->AddPlane(&plane);
         },
         "is not bounded by the faces of"},
        {"a portal between Qmx brushes apart",
         [&] {
             cAutoIPtr<IConWR> cells(AppGetObj<IConWR>(IID_IConWR));
             std::vector<IConCell*> owned;
             for (IEditBrush* brush : AllBrushes(WR())) {
                 cAutoIPtr<IQmxBrush> qmx(QueryInterfacePtr<IQmxBrush>(brush, IID_IQmxBrush));
                 int32_t id = -1;
                 if (qmx != nullptr && SUCCEEDED(qmx->GetCellID(&id)))
                     owned.push_back(cells->GetCell(id));
             }
             ASSERT_EQ(owned.size(), 2u);
             cAutoIPtr<IConPortal> portal(cells->CreatePortal(owned[0], owned[1]));
             cells->AddPortal(portal);
             for (IConCell* cell : owned)
                 cell->Release();
         },
         "1 portals join"},
        {"a plain brush without its meshes",
         [&] { dynamic_cast<cSolidBrush*>(First(0, kBF_SubResult | kBF_HasSubResults | 0x42))->ReleaseFaceMeshes(); },
         "face 0 has no mesh"},
        {"a wall moved off its face", [&] { First(kBF_HollowResult, kBF_SubResult)->Translate(vec3f(0, 0, 1)); },
         "that is not the slab of thickness 0.25"},
        {"a fragment gone", [&] { WR()->DestroyBrush(First(kBF_SubResult, kBF_HasSubResults)); },
         "is drawn with volume"},
        {"a relation to a brush outside the world",
         [&] {
             cAutoIPtr<IEditBrush> loose(WR()->CreateBrush(kEBT_Solid, kNoEditSpace));
             m_pRel->CreateRelation(kBrushRel_AppliesTo, First(0, 0x4a), loose);
         },
         "to a brush not in the world"},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.corrupt();
        const std::string found = m_pCheck->Check();
        EXPECT_NE(found.find(c.expected), std::string::npos) << found;
    }
}

struct sQmxShape {
    std::vector<vec3f> vertices;
    std::vector<std::vector<int>> loops;
};

class QmxWorldCheckTest : public CSGWorldTest {
protected:
    // Qmx brushes of edit space 0 with these exact vertices (snapping off)
    // and face loops, in order.
    void MakeQmxBrushes(std::initializer_list<const sQmxShape*> shapes) {
        WR()->AccessEditSpace(0)->DisableVertexSnap();
        for (const sQmxShape* shape : shapes) {
            IEditBrush* qmx = Hold(WR()->CreateBrush(kEBT_Qmx, 0));
            cAutoIPtr<IEditFaceBrush> faces(QueryInterfacePtr<IEditFaceBrush>(qmx, IID_IEditFaceBrush));
            faces->SetNumVertices(static_cast<int>(shape->vertices.size()));
            for (size_t v = 0; v < shape->vertices.size(); ++v)
                faces->SetVertex(static_cast<int>(v), shape->vertices[v]);
            faces->SetNumFaces(static_cast<int>(shape->loops.size()));
            for (size_t f = 0; f < shape->loops.size(); ++f) {
                sBrushFace face;
                for (int index : shape->loops[f])
                    face.loop.Append(index);
                faces->SetFace(static_cast<int>(f), face);
            }
        }
    }
};

// Two Qmx brushes, as an editing session left them, that overlap along a
// sliver a few ten-thousandths wide: the face of their portal there takes its
// normal from corners that close together, and still lies on the brushes'
// plane.
TEST_F(QmxWorldCheckTest, QmxBrushesMeetingInASliverHoldTogether) {
    const sQmxShape prism{
        {{1.75f, 2, -3},
         {1.75f, 3, -2.5f},
         {1.75f, 3, -1},
         {1.75f, 1.5f, -1},
         {1.75f, 1, -2.5f},
         {3.75f, 2, -3},
         {3.75f, 3, -2.5f},
         {3.75f, 3, -1},
         {3.75f, 1.5f, -1},
         {3.75f, 1, -2.5f}},
        {{0, 5, 6, 1}, {1, 6, 7, 2}, {2, 7, 8, 3}, {3, 8, 9, 4}, {4, 9, 5, 0}, {0, 1, 2, 3, 4}, {9, 8, 7, 6, 5}}};
    const sQmxShape turned{{{5.46428585f, 3.8749299f, 0.124929905f},
                            {3.53571439f, 2.70820379f, 1.29165602f},
                            {0.964285851f, 3.8749299f, 0.124929905f},
                            {3.53571439f, 5.04165602f, -1.04179633f},
                            {5.46428585f, 1.1250701f, -2.6249299f},
                            {3.53571439f, -0.0416560173f, -1.45820367f},
                            {0.964285851f, 1.1250701f, -2.6249299f},
                            {3.53571439f, 2.29179621f, -3.79165602f}},
                           {{0, 4, 5, 1}, {1, 5, 6, 2}, {2, 6, 7, 3}, {3, 7, 4, 0}, {0, 1, 2, 3}, {7, 6, 5, 4}}};
    cWorldCheck check(WR());
    MakeQmxBrushes({&prism, &turned});
    cAutoIPtr<IConWR> cells(AppGetObj<IConWR>(IID_IConWR));
    ASSERT_EQ(cells->GetNumPortals(), 1);
    EXPECT_EQ(check.Check(), "");
    // A plane a hundredth off the sliver's is no plane of either.
    sCellPlane off;
    off.normal = vec3f(0, -0.707106829f, -0.707106769f);
    off.d = 1.07056082f;
    cells->AccessPortal(0)->AddPlane(&off);
    EXPECT_NE(check.Check().find("has a plane that is a face of neither"), std::string::npos);
}

// A turned wedge and a tetrahedron whose corner reaches a thousandth into
// it, as an editing session left them: they share a tiny volume (a
// ten-billionth of the tetrahedron's), yet far more than rounding could, and
// the portal that joins them is no fault.
TEST_F(QmxWorldCheckTest, QmxBrushesOverlappingAtACornerHoldTogether) {
    const sQmxShape wedge{{{4.0168786f, 1.62466204f, 0.214285493f},
                           {1.89555812f, -0.496658295f, 0.214285493f},
                           {3.71383262f, -2.31493282f, -2.35714269f},
                           {5.83515263f, -0.193612456f, -2.35714269f},
                           {3.00672603f, 2.6348145f, -1.85714293f},
                           {0.885405779f, 0.513494134f, -1.85714293f}},
                          {{0, 3, 2, 1}, {5, 2, 3, 4}, {0, 4, 3}, {1, 2, 5}, {0, 1, 5, 4}}};
    const sQmxShape tetrahedron{{{4, 1, -4}, {2.5f, 2, -4}, {2.5f, 0, -4}, {3, 1, -2}},
                                {{0, 3, 1}, {1, 3, 2}, {2, 3, 0}, {0, 1, 2}}};
    cWorldCheck check(WR());
    MakeQmxBrushes({&wedge, &tetrahedron});
    cAutoIPtr<IConWR> cells(AppGetObj<IConWR>(IID_IConWR));
    EXPECT_EQ(cells->GetNumPortals(), 1);
    EXPECT_EQ(check.Check(), "");
}

// Two wedges, as snapping left them, whose slanted faces are bent (two
// corners lie a thirtieth off the plane through the others, which the brush
// database allows): the portal takes the plane of the piece of one of them
// that the other keeps, which leans from the face's own, and is no fault. A
// plane a fifth off is still none of theirs.
TEST_F(QmxWorldCheckTest, QmxBrushesMeetingOnABentFaceHoldTogether) {
    const std::vector<std::vector<int>> loops{{0, 3, 2, 1}, {5, 2, 3, 4}, {0, 4, 3}, {1, 2, 5}, {0, 1, 5, 4}};
    const sQmxShape first{
        {{-1, 0, 0.5f}, {-1, -1, -1}, {-1, -2.5f, 0.5f}, {-1, -1, 2.5f}, {0.5f, 0, 0.5f}, {0.5f, -1, -1}}, loops};
    const sQmxShape second{{{-0.5f, -0.5f, -1},
                            {-0.5f, -1.5f, -2.5f},
                            {-0.5f, -3, -1},
                            {-0.5f, -1.5f, 1},
                            {1, -0.5f, -1},
                            {1, -1.5f, -2.5f}},
                           loops};
    cWorldCheck check(WR());
    MakeQmxBrushes({&first, &second});
    cAutoIPtr<IConWR> cells(AppGetObj<IConWR>(IID_IConWR));
    ASSERT_EQ(cells->GetNumPortals(), 1);
    EXPECT_EQ(check.Check(), "");
    sCellPlane off = *cells->AccessPortal(0)->GetPlane(0);
    off.d -= 0.2f;
    cells->AccessPortal(0)->AddPlane(&off);
    EXPECT_NE(check.Check().find("has a plane that is a face of neither"), std::string::npos);
}

}  // namespace
