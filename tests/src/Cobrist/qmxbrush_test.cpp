// Qmx brushes: their cells and portals in the cell service, their entries in
// the renderer world of edit space 0, and their record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "Cobrist/BrushSet.h"
#include "Cobrist/ibrushgrp.h"
#include "Cobrist/ibrushset.h"
#include "Cobrist/ifbrush.h"
#include "Cobrist/iqmxbrush.h"
#include "Cobrist/ivbrush.h"
#include "cobrist_world.h"
#include "comtools/apis/ipointer.h"
#include "cpptools/apis/vecinl.h"
#include "persist_support.h"
#include "qmx/conwr.h"
#include "quillon/critmsg.h"
#include "renderer/rendworld.h"

namespace {

constexpr int32_t kRecordVersion = 8;

// Counts the temporary brushes (in no edit space) that are created: each
// stands for one intersection made.
class cTemporaryBrushCounter : public cDefaultEditorWRSink {
public:
    HRESULT OnBrushEdit(IEditBrush* brush, int32_t bits) override {
        if (bits == kBM_Create && brush->GetEditSpaceID() == kNoEditSpace)
            ++m_Created;
        return S_OK;
    }
    int m_Created = 0;
};

class QmxBrushTest : public CobristWorldTest {
protected:
    void SetUp() override {
        CobristWorldTest::SetUp();
        m_pCells = AppGetObj<IConWR>(IID_IConWR);
        ASSERT_NE(m_pCells, nullptr);
        // The application object holds the service.
        m_pCells->Release();
    }

    void TearDown() override {
        for (IEditBrush* brush : m_Brushes)
            brush->Release();
        CobristWorldTest::TearDown();
    }

    // A new Qmx brush (the start box) in the edit space; the fixture owns it.
    IEditBrush* NewQmx(int32_t space = 0) {
        IEditBrush* brush = WR()->CreateBrush(kEBT_Qmx, space);
        EXPECT_NE(brush, nullptr);
        m_Brushes.push_back(brush);
        return brush;
    }

    // The brush's cell ID, or -1 when it has none.
    static int32_t CellID(IEditBrush* brush) {
        cAutoIPtr<IQmxBrush> qmx(QueryInterfacePtr<IQmxBrush>(brush, IID_IQmxBrush));
        int32_t id = -1;
        return qmx != nullptr && SUCCEEDED(qmx->GetCellID(&id)) ? id : -1;
    }

    bool HasCell(int32_t id) const {
        cAutoIPtr<IConCell> cell(m_pCells->GetCell(id));
        return cell != nullptr;
    }

    int32_t ShownInSpace0() { return Space(0)->AccessRendererWorld()->GetNumShownBrushes(); }

    // The portals of the service as (cell, cell) pairs, in service order.
    std::vector<std::pair<int32_t, int32_t>> Portals() const {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (int32_t i = 0; i < m_pCells->GetNumPortals(); ++i)
            out.emplace_back(m_pCells->AccessPortal(i)->GetCellID(0), m_pCells->AccessPortal(i)->GetCellID(1));
        return out;
    }

    static std::vector<uint8_t> Record(IEditBrush* brush) {
        return BytesWritten([brush](INxStream* s) { brush->Write(s); });
    }

    static INxBufStream* StreamOf(const std::vector<uint8_t>& bytes) {
        INxBufStream* stream = CreateEmptyNxBufStream(0, 0x10000);
        stream->Write(bytes.data(), static_cast<int32_t>(bytes.size()));
        stream->Seek(0, 0);
        return stream;
    }

    IConWR* m_pCells = nullptr;  // borrowed
    std::vector<IEditBrush*> m_Brushes;
};

TEST_F(QmxBrushTest, NewBrushInSpace0GetsCellOfItsRawFacePlanesAndIsShown) {
    IEditBrush* brush = NewQmx();
    EXPECT_EQ(brush->GetType(), kEBT_Qmx);
    // Snapped to 0.5, the +x face reads x = 1; its cell plane uses the raw 1.1.
    brush->Translate(vec3f(0.1f, 0.0f, 0.0f));

    const int32_t id = CellID(brush);
    ASSERT_NE(id, -1);
    cAutoIPtr<IConCell> cell(m_pCells->GetCell(id));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(m_pCells->GetNumCells(), 1);
    cAutoIPtr<IEditVertexBrush> vertices(QueryInterfacePtr<IEditVertexBrush>(brush, IID_IEditVertexBrush));
    ASSERT_EQ(cell->GetNumPlanes(), vertices->GetNumFaces());
    std::map<float, float> dByNormalX;
    for (int32_t i = 0; i < cell->GetNumPlanes(); ++i) {
        const sCellPlane* plane = cell->GetPlane(i);
        const sBrushFace& face = vertices->GetFace(i);
        EXPECT_FLOAT_EQ(plane->normal.x, face.normal.x);
        EXPECT_FLOAT_EQ(plane->normal.y, face.normal.y);
        EXPECT_FLOAT_EQ(plane->normal.z, face.normal.z);
        if (plane->normal.y == 0 && plane->normal.z == 0)
            dByNormalX[plane->normal.x] = plane->d;
    }
    EXPECT_FLOAT_EQ(dByNormalX[1.0f], 1.1f);
    EXPECT_FLOAT_EQ(dByNormalX[-1.0f], 0.9f);
    // One entry: the geometry change hid the first and showed the brush anew.
    EXPECT_EQ(ShownInSpace0(), 1);
}

TEST_F(QmxBrushTest, BrushOutsideSpace0NeverContactsTheCellService) {
    int space = -1;
    WR()->CreateEditSpace(&space);
    IEditBrush* brush = NewQmx(space);
    brush->Translate(vec3f(1, 0, 0));

    cAutoIPtr<IQmxBrush> qmx(QueryInterfacePtr<IQmxBrush>(brush, IID_IQmxBrush));
    int32_t id = 1234;
    EXPECT_EQ(qmx->GetCellID(&id), E_FAIL);
    EXPECT_EQ(id, 1234);
    EXPECT_EQ(m_pCells->GetNumCells(), 0);
    EXPECT_EQ(ShownInSpace0(), 0);
    EXPECT_EQ(Space(space)->AccessRendererWorld()->GetNumShownBrushes(), 0);
    WR()->DestroyBrush(brush);
    EXPECT_EQ(m_pCells->GetNumCells(), 0);
}

TEST_F(QmxBrushTest, OverlappingBrushGetsPortalBoundedByTheIntersection) {
    IEditBrush* a = NewQmx();
    IEditBrush* b = NewQmx();
    b->Translate(vec3f(1, 0, 0));

    ASSERT_EQ(m_pCells->GetNumCells(), 2);
    ASSERT_EQ(Portals(), (std::vector<std::pair<int32_t, int32_t>>{{CellID(b), CellID(a)}}));
    // The intersection is the box 0 <= x <= 1, -1 <= y, z <= 1.
    IConPortal* portal = m_pCells->AccessPortal(0);
    ASSERT_EQ(portal->GetNumPlanes(), 6);
    for (int32_t i = 0; i < portal->GetNumPlanes(); ++i) {
        const sCellPlane* plane = portal->GetPlane(i);
        const float expectedD = plane->normal.x < -0.5f ? 0.0f : 1.0f;
        EXPECT_NEAR(Mag(plane->normal), 1.0f, 1e-6f);
        EXPECT_NEAR(plane->d, expectedD, 1e-5f) << "plane " << i;
    }
}

// A turned box and its copy moved 1 along its own x axis share four face
// planes: at every angle the portal is bounded by the six planes of the half
// they share, each with a unit normal.
TEST_F(QmxBrushTest, PortalsOfTurnedBrushesSharingFacePlanesHaveUnitNormals) {
    Space(0)->DisableVertexSnap();
    constexpr int kAngles = 40;
    for (int k = 0; k < kAngles; ++k) {
        const mat3f turn(vec3f(1, 2, 3), static_cast<float>(k * 6.283185307 / kAngles) + 0.01f);
        const vec3f place(10.0f * k, 0, 0);
        IEditBrush* a = NewQmx();
        a->SetOrientation(turn);
        a->SetPosition(place);
        IEditBrush* b = NewQmx();
        b->SetOrientation(turn);
        b->SetPosition(place + turn.Row(0));
        ASSERT_EQ(m_pCells->GetNumPortals(), k + 1);
        IConPortal* portal = m_pCells->AccessPortal(k);
        EXPECT_EQ(portal->GetNumPlanes(), 6) << k;
        for (int32_t i = 0; i < portal->GetNumPlanes(); ++i)
            EXPECT_NEAR(Mag(portal->GetPlane(i)->normal), 1.0f, 1e-5f) << k << " plane " << i;
    }
}

// A face of two indices has no direction: the brush bounds no solid and has
// no cell, until the face is taken out again.
TEST_F(QmxBrushTest, FaceWithoutADirectionLeavesTheBrushWithoutACell) {
    IEditBrush* brush = NewQmx();
    cAutoIPtr<IEditFaceBrush> faces(QueryInterfacePtr<IEditFaceBrush>(brush, IID_IEditFaceBrush));
    faces->SetNumFaces(7);
    sBrushFace edge;
    edge.loop.Append(0);
    edge.loop.Append(1);
    faces->SetFace(6, edge);
    EXPECT_NE(brush->GetFlags() & kBF_InvalidGeom, 0);
    EXPECT_EQ(m_pCells->GetCell(CellID(brush)), nullptr);
    EXPECT_EQ(m_pCells->GetNumCells(), 0);

    faces->SetNumFaces(6);
    brush->Translate(vec3f(1, 0, 0));
    cAutoIPtr<IConCell> cell(m_pCells->GetCell(CellID(brush)));
    ASSERT_NE(cell, nullptr);
    ASSERT_EQ(cell->GetNumPlanes(), 6);
    for (int32_t i = 0; i < cell->GetNumPlanes(); ++i)
        EXPECT_NEAR(Mag(cell->GetPlane(i)->normal), 1.0f, 1e-6f) << i;
}

// Brushes of half extents (2, 2, 1) have the radius 3 exactly. At a distance
// of 3.5 they overlap: the intersection is tried and gives the portal. At 4
// their faces touch, at 6 their spheres touch while the boxes lie 2 apart:
// they share no volume, and nothing is tried.
struct sTouchCase {
    float distance;
    int intersections;
    int32_t portals;
};

class QmxTouchTest : public QmxBrushTest, public ::testing::WithParamInterface<sTouchCase> {};

TEST_P(QmxTouchTest, OnlyBrushesSharingVolumeTryTheIntersection) {
    IEditBrush* a = NewQmx();
    IEditBrush* b = NewQmx();
    a->Scale(vec3f(2, 2, 1), vec3f(0, 0, 0), 1);
    b->Scale(vec3f(2, 2, 1), vec3f(0, 0, 0), 1);
    ASSERT_EQ(a->GetRadius(), 3.0f);

    cTemporaryBrushCounter* counter = new cTemporaryBrushCounter;
    WR()->Connect(counter);
    b->Translate(vec3f(GetParam().distance, 0, 0));
    WR()->Disconnect(counter);

    EXPECT_EQ(counter->m_Created, GetParam().intersections);
    EXPECT_EQ(m_pCells->GetNumPortals(), GetParam().portals);
    counter->Release();
}

INSTANTIATE_TEST_SUITE_P(Distances, QmxTouchTest,
                         ::testing::Values(sTouchCase{3.5f, 1, 1}, sTouchCase{4.0f, 0, 0}, sTouchCase{6.0f, 0, 0},
                                           sTouchCase{6.5f, 0, 0}));

TEST_F(QmxBrushTest, GeometryChangeRebuildsOnlyTheChangedBrushsCellAndPortals) {
    IEditBrush* a = NewQmx();
    IEditBrush* b = NewQmx();
    IEditBrush* c = NewQmx();
    const int32_t cellB = CellID(b);
    const int32_t cellC = CellID(c);
    ASSERT_EQ(Portals().size(), 3u);  // b to a, c to a, c to b
    IConPortal* portalCB = m_pCells->AccessPortal(2);
    ASSERT_EQ(portalCB->GetCellID(0), cellC);
    ASSERT_EQ(portalCB->GetCellID(1), cellB);

    a->Translate(vec3f(0.5f, 0, 0));

    EXPECT_EQ(CellID(b), cellB);
    EXPECT_EQ(CellID(c), cellC);
    EXPECT_EQ(m_pCells->GetNumCells(), 3);
    EXPECT_TRUE(HasCell(CellID(a)));
    // The portals that reached a's old cell went with it; c's portal to b
    // stays, and a's new cell joins b and c.
    EXPECT_EQ(Portals(),
              (std::vector<std::pair<int32_t, int32_t>>{{cellC, cellB}, {CellID(a), cellB}, {CellID(a), cellC}}));
    EXPECT_EQ(m_pCells->AccessPortal(0), portalCB);
}

// Joining a group stops a brush's snapping, which changes its face planes:
// the cell is made again from them, and again on leaving the group.
TEST_F(QmxBrushTest, JoiningAndLeavingAGroupRebuildsTheCell) {
    IEditBrush* a = NewQmx();
    cAutoIPtr<IEditVertexBrush> vertices(QueryInterfacePtr<IEditVertexBrush>(a, IID_IEditVertexBrush));
    // Snapped, the box stays a box; unsnapped, its top face tilts.
    vertices->TranslateVertex(0, vec3f(0, 0, 0.2f));
    auto planesMatchFaces = [&] {
        cAutoIPtr<IConCell> cell(m_pCells->GetCell(CellID(a)));
        bool match = cell != nullptr && cell->GetNumPlanes() == vertices->GetNumFaces();
        for (int32_t i = 0; match && i < cell->GetNumPlanes(); ++i)
            match = cell->GetPlane(i)->normal.z == vertices->GetFace(i).normal.z;
        return match;
    };
    ASSERT_TRUE(planesMatchFaces());
    cAutoIPtr<IBrushGroup> group(WR()->CreateGroup(0));
    cAutoIPtr<IBrushSet> set(WR()->CreateBrushSet());
    set->AddBrush(a);
    group->AddBrushes(set);
    EXPECT_TRUE(planesMatchFaces());
    group->RemoveAllBrushes();
    EXPECT_TRUE(planesMatchFaces());
    EXPECT_EQ(m_pCells->GetNumCells(), 1);
    WR()->DestroyGroup(group);
}

// A portal's planes follow from its two brushes, whichever of them changed
// last, also when one is no valid solid.
TEST_F(QmxBrushTest, APortalIsTheSameWhicheverBrushChangedLast) {
    Space(0)->DisableVertexSnap();
    IEditBrush* a = NewQmx();
    a->Scale(vec3f(2, 2, 2), a->GetCenter(), 0);
    cAutoIPtr<IEditVertexBrush> vertices(QueryInterfacePtr<IEditVertexBrush>(a, IID_IEditVertexBrush));
    vertices->TranslateVertex(0, vec3f(0.3f, 0.2f, 0.6f));
    IEditBrush* b = NewQmx();
    b->Scale(vec3f(1.5f, 1.5f, 1.5f), b->GetCenter(), 0);
    b->Translate(vec3f(0, 0.5f, 1));
    auto planes = [&] {
        std::vector<std::vector<float>> out;
        for (int32_t i = 0; i < m_pCells->GetNumPortals(); ++i)
            for (int32_t p = 0; p < m_pCells->AccessPortal(i)->GetNumPlanes(); ++p) {
                const sCellPlane* plane = m_pCells->AccessPortal(i)->GetPlane(p);
                out.push_back({plane->normal.x, plane->normal.y, plane->normal.z, plane->d});
            }
        std::sort(out.begin(), out.end());
        return out;
    };
    const auto bLast = planes();
    ASSERT_FALSE(bLast.empty());
    a->Translate(vec3f(1, 0, 0));
    a->Translate(vec3f(-1, 0, 0));
    EXPECT_EQ(planes(), bLast);
}

// A brush whose faces come to bound no solid loses its cell and names none:
// the cell ID it had may go to another brush's cell.
TEST_F(QmxBrushTest, ABrushThatBoundsNoSolidNamesNoCell) {
    IEditBrush* a = NewQmx();
    a->Scale(vec3f(1, 1, 0), a->GetCenter(), 0);
    EXPECT_EQ(CellID(a), -1);
    EXPECT_EQ(m_pCells->GetNumCells(), 0);
    IEditBrush* b = NewQmx();
    b->Translate(vec3f(5, 0, 0));
    EXPECT_NE(CellID(b), -1);
    EXPECT_NE(CellID(a), CellID(b));
}

TEST_F(QmxBrushTest, DestructionRemovesCellAndEntryButKeepsTheCellID) {
    IEditBrush* a = NewQmx();
    IEditBrush* b = NewQmx();
    const int32_t cellA = CellID(a);
    ASSERT_EQ(ShownInSpace0(), 2);
    ASSERT_EQ(m_pCells->GetNumPortals(), 1);

    EXPECT_EQ(WR()->DestroyBrush(a), S_OK);

    EXPECT_EQ(CellID(a), cellA);
    EXPECT_FALSE(HasCell(cellA));
    EXPECT_TRUE(HasCell(CellID(b)));
    EXPECT_EQ(m_pCells->GetNumPortals(), 0);
    EXPECT_EQ(ShownInSpace0(), 1);
}

TEST_F(QmxBrushTest, CopyFromCopiesNoCell) {
    IEditBrush* source = NewQmx();
    int space = -1;
    WR()->CreateEditSpace(&space);
    IEditBrush* copy = NewQmx(space);
    EXPECT_EQ(copy->CopyFrom(source), S_OK);
    EXPECT_EQ(CellID(copy), -1);
    EXPECT_NE(CellID(source), -1);
}

// The cell service loads the level's cells before the brushes that name
// them: a loaded brush names the cell its stored ID maps to, and owns it.
TEST_F(QmxBrushTest, ALoadedBrushNamesAndOwnsTheCellItsLevelBroughtBack) {
    IEditBrush* a = NewQmx();
    const int32_t stored = CellID(a);
    std::vector<uint8_t> record = Record(a);
    int32_t tail = 0;
    std::memcpy(&tail, &record[record.size() - 4], 4);
    EXPECT_EQ(tail, stored);

    // The level's cells loaded into the live service: a's cell ID is in
    // use, so its cell comes back under a fresh one.
    const tBytes cells = BytesWritten([](INxStream* s) { CellPersistClient()->Save(0, s); });
    {
        cAutoIPtr<INxBufStream> stream(StreamOf(cells));
        CellPersistClient()->Load(0, stream);
    }
    cAutoIPtr<IIDManager> cellIDs(m_pCells->GetCellIDManager());
    const int32_t mapped = cellIDs->MapStoredID(stored);
    ASSERT_NE(mapped, stored);
    ASSERT_TRUE(HasCell(mapped));

    // The record under a brush ID of its own (an ID may be no other brush's
    // in any space).
    cAutoIPtr<IIDManager> brushIDs(WR()->GetBrushIDManager());
    const int32_t ownID = brushIDs->NewID();
    brushIDs->FreeID(ownID);
    std::memcpy(record.data(), &ownID, 4);
    cAutoIPtr<INxBufStream> stream(StreamOf(record));
    IEditBrush* loaded = Space(0)->LoadBrush(kEBT_Qmx, stream, kRecordVersion);
    ASSERT_NE(loaded, nullptr);
    m_Brushes.push_back(loaded);
    CellPersistClient()->PostLoad(0);
    EXPECT_EQ(CellID(loaded), mapped);

    // Its own: its next change replaces it (the new cell may take the
    // freed ID), and a keeps its cell.
    loaded->Translate(vec3f(10, 0, 0));
    EXPECT_TRUE(HasCell(stored));
    EXPECT_TRUE(HasCell(CellID(loaded)));
    EXPECT_EQ(m_pCells->GetNumCells(), 2);
}

// A record whose cell did not come with the load names none: the ID may be
// another cell's, now or later. The brush makes its cell with its first
// geometry change.
TEST_F(QmxBrushTest, LoadingIntoSpace0ShowsTheBrushWithoutMakingACell) {
    IEditBrush* a = NewQmx();
    const std::vector<uint8_t> record = Record(a);
    WR()->DestroyBrush(a);
    ASSERT_EQ(m_pCells->GetNumCells(), 0);
    ASSERT_EQ(ShownInSpace0(), 0);

    cAutoIPtr<INxBufStream> stream(StreamOf(record));
    IEditBrush* loaded = Space(0)->LoadBrush(kEBT_Qmx, stream, kRecordVersion);
    ASSERT_NE(loaded, nullptr);
    m_Brushes.push_back(loaded);
    EXPECT_EQ(CellID(loaded), -1);
    EXPECT_EQ(m_pCells->GetNumCells(), 0);
    EXPECT_EQ(ShownInSpace0(), 1);

    loaded->Translate(vec3f(1, 0, 0));
    EXPECT_TRUE(HasCell(CellID(loaded)));
    EXPECT_EQ(ShownInSpace0(), 1);
}

TEST_F(QmxBrushTest, ALoadedBrushTakesNoCellThatItsStoredIDNowNames) {
    IEditBrush* a = NewQmx();
    const std::vector<uint8_t> record = Record(a);
    WR()->DestroyBrush(a);
    // The freed cell ID goes to the next new cell.
    IEditBrush* c = NewQmx();
    const int32_t cellC = CellID(c);
    cAutoIPtr<INxBufStream> stream(StreamOf(record));
    IEditBrush* loaded = Space(0)->LoadBrush(kEBT_Qmx, stream, kRecordVersion);
    ASSERT_NE(loaded, nullptr);
    m_Brushes.push_back(loaded);
    ASSERT_EQ(CellID(loaded), -1);

    loaded->Translate(vec3f(10, 0, 0));
    EXPECT_TRUE(HasCell(cellC));
    EXPECT_NE(CellID(loaded), cellC);
    EXPECT_EQ(m_pCells->GetNumCells(), 2);
    // Nor does a destroyed brush remove it again on a later change.
    a->Translate(vec3f(20, 0, 0));
    EXPECT_TRUE(HasCell(cellC));
}

// Read takes the record's brush and edit-space IDs, so each brush reading a
// record here sits alone in an edit space of its own.
int NewSpace(IEditorWR* wr) {
    int space = -1;
    wr->CreateEditSpace(&space);
    return space;
}

TEST_F(QmxBrushTest, RecordOfABrushWithoutCellReadsBackWithoutCell) {
    IEditBrush* a = NewQmx(NewSpace(WR()));
    IEditBrush* b = NewQmx(NewSpace(WR()));
    cAutoIPtr<INxBufStream> stream(StreamOf(Record(a)));
    EXPECT_EQ(b->Read(stream, kRecordVersion), S_OK);
    EXPECT_EQ(CellID(b), -1);
}

TEST_F(QmxBrushTest, RecordCutShortIsRefusedAndTakesNoCellID) {
    IEditBrush* a = NewQmx();
    std::vector<uint8_t> record = Record(a);
    record.resize(record.size() - 2);
    IEditBrush* b = NewQmx(NewSpace(WR()));

    cCritMsgCapture messages;
    cAutoIPtr<INxBufStream> stream(StreamOf(record));
    EXPECT_EQ(b->Read(stream, kRecordVersion), E_FAIL);
    EXPECT_EQ(messages.CountOf("Qmx brush record is cut short"), 1u);
    EXPECT_EQ(CellID(b), -1);
}

}  // namespace
