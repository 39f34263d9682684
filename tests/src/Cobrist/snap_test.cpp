// Vertex snapping of brushes in an edit space: the raw list is what edits
// change and records store, the snapped list is what every read sees.
#include <cstring>

#include "Cobrist/BrushSolid.h"
#include "Cobrist/FBrushConv.h"
#include "Cobrist/ibrushmesh.h"
#include "cobrist_world.h"
#include "comtools/apis/ipointer.h"
#include "geomtest.h"

namespace {

// Offset of raw vertex i in the record of a brush with an empty name.
size_t VertexAt(int i) { return 20 + 4 + 12 * static_cast<size_t>(i); }

class SnapTest : public CobristWorldTest {
protected:
    void SetUp() override {
        CobristWorldTest::SetUp();
        m_Brush = AddToSpace(new cEditFaceBrush, 0);
        // A ninth vertex inside the box, in no face, so that snapping it
        // keeps the brush valid.
        m_Brush->SetNumVertices(9);
        m_Brush->SetVertex(8, vec3f(0.26f, -0.25f, 0.75f));
    }
    void TearDown() override {
        m_Brush->Release();
        CobristWorldTest::TearDown();
    }

    // Makes the brush part of the world as the world representation does: a
    // new ID, the edit space, the creation notifications, into the space.
    cEditFaceBrush* AddToSpace(cEditFaceBrush* brush, int32_t space) {
        cAutoIPtr<IIDManager> ids(WR()->GetBrushIDManager());
        brush->SetID(ids->NewID());
        brush->SetEditSpaceID(space);
        brush->NotifyChange(kBM_PreCreate);
        Space(space)->AddBrush(brush);
        WR()->PostCreateBrush(brush);
        return brush;
    }

    vec3f StoredVertex(int i) {
        INxBufStream* stream = CreateEmptyNxBufStream(0, 0x10000);
        m_Brush->Write(stream);
        const std::vector<uint8_t> bytes = StreamBytes(stream);
        stream->Release();
        vec3f v;
        std::memcpy(&v, &bytes[VertexAt(i)], sizeof(sVec3f));
        return v;
    }

    cEditFaceBrush* m_Brush = nullptr;
};

TEST_F(SnapTest, ReadsSeeSnappedVerticesWhileTheRecordKeepsRawOnes) {
    EXPECT_EQ(Space(0)->GetVertexSnapSize(), 0.5f);
    ExpectVecExact(m_Brush->GetVertex(8), 0.5f, 0.0f, 1.0f);
    EXPECT_EQ(m_Brush->GetNumVertices(), 9);
    cDynClassArray<vec3f> vertices;
    m_Brush->GetVertices(vertices);
    ExpectVecExact(vertices[8], 0.5f, 0.0f, 1.0f);
    ExpectVecExact(StoredVertex(8), 0.26f, -0.25f, 0.75f);
    EXPECT_EQ(m_Brush->GetFlags() & kBF_InvalidGeom, 0);

    EXPECT_EQ(m_Brush->HardSnap(), S_OK);
    ExpectVecExact(StoredVertex(8), 0.5f, 0.0f, 1.0f);
    ExpectVecExact(m_Brush->GetVertex(8), 0.5f, 0.0f, 1.0f);
}

TEST_F(SnapTest, BrushesMadeByTheSystemOrGroupedNeverSnap) {
    for (int32_t flag : {kBF_SubResult, kBF_HollowResult, kBF_Grouped}) {
        m_Brush->SetFlags(flag);
        m_Brush->SetVertex(8, vec3f(0.26f, -0.25f, 0.75f));
        ExpectVecExact(m_Brush->GetVertex(8), 0.26f, -0.25f, 0.75f);
        m_Brush->SetFlags(0);
        m_Brush->SetVertex(8, vec3f(0.26f, -0.25f, 0.75f));
        ExpectVecExact(m_Brush->GetVertex(8), 0.5f, 0.0f, 1.0f);
    }
}

TEST_F(SnapTest, SnapSizeZeroReadsTheRawVertices) {
    Space(0)->DisableVertexSnap();
    m_Brush->Translate(vec3f(0, 0, 0));
    ExpectVecExact(m_Brush->GetVertex(8), 0.26f, -0.25f, 0.75f);
    Space(0)->SetVertexSnapSize(0.25f);
    m_Brush->Translate(vec3f(0, 0, 0));
    ExpectVecExact(m_Brush->GetVertex(8), 0.25f, -0.25f, 0.75f);
}

// A brush whose edit-space ID names no edit space keeps what it had.
TEST_F(SnapTest, BrushInNoEditSpaceKeepsItsSnappedList) {
    m_Brush->SetEditSpaceID(57);
    m_Brush->SetVertex(8, vec3f(-0.3f, 0.1f, 0.1f));
    ExpectVecExact(m_Brush->GetVertex(8), 0.5f, 0.0f, 1.0f);
    m_Brush->SetEditSpaceID(0);
    m_Brush->Translate(vec3f(0, 0, 0));
    ExpectVecExact(m_Brush->GetVertex(8), -0.5f, 0.0f, 0.0f);
}

// Clipping and copying read the snapped positions, which become the raw
// vertices of the result.
TEST_F(SnapTest, ClipAndCopyUseSnappedPositions) {
    m_Brush->SetNumVertices(8);
    m_Brush->Translate(vec3f(0.1f, 0.1f, 0.1f));
    ExpectVecExact(m_Brush->GetVertex(2), 1, 1, 1);

    cBrushPtr<cEditFaceBrush> copy(new cEditFaceBrush);
    copy->CopyFrom(m_Brush);
    ExpectVecExact(copy->GetVertex(2), 1, 1, 1);

    m_Brush->Clip(vec3f(0, 0, 1), 0);
    ASSERT_EQ(m_Brush->GetNumVertices(), 8);
    ExpectVecExact(StoredVertex(0), 1, -1, -1);
    ExpectVecExact(StoredVertex(7), -1, 1, 0);
    EXPECT_EQ(m_Brush->GetFlags() & kBF_InvalidGeom, 0);
}

// Snapping that collapses faces leaves a brush that bounds no solid: it is
// invalid geometry, which gets no face meshes and takes no part in the CSG,
// until an edit opens its faces again.
TEST_F(CobristWorldTest, ASnappedBrushWhoseFacesCollapseIsInvalid) {
    const struct {
        const char* name;
        int32_t mode, sides;
        vec3f factors;
    } cases[] = {
        // Ring vertices 1 and 2, 4 and 5, 7 and 8, 10 and 11 meet.
        {"cone of 12 sides at 0.6", kSCM_Cone, 12, vec3f(0.6f, 0.6f, 1)},
        // Flat: every x snaps to 0.
        {"box at 0.2", kSCM_Box, 4, vec3f(0.2f, 1, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cConfigKeys keys;
        keys.SetKey("solid_create_mode", c.mode);
        keys.SetKey("solid_side_count", c.sides);
        cAutoIPtr<IEditBrush> brush(WR()->CreateBrush(kEBT_Solid, 0));
        keys.SetKey("solid_create_mode", kSCM_Box);
        ASSERT_EQ(brush->GetFlags() & kBF_InvalidGeom, 0);
        ASSERT_EQ(brush->Scale(c.factors, vec3f(), 0), S_OK);
        EXPECT_NE(brush->GetFlags() & kBF_InvalidGeom, 0);
        cAutoIPtr<ISolidBrush> solid(QueryInterfacePtr<ISolidBrush>(brush, IID_ISolidBrush));
        cAutoIPtr<IEditVertexBrush> vertices(QueryInterfacePtr<IEditVertexBrush>(brush, IID_IEditVertexBrush));
        for (int face = 0; face < vertices->GetNumFaces(); ++face)
            EXPECT_EQ(solid->GetFaceMeshMapping(face), nullptr) << face;

        // A subtraction around it leaves it whole.
        cAutoIPtr<IEditBrush> subtraction(WR()->CreateBrush(kEBT_Solid, 0));
        subtraction->Scale(vec3f(3, 3, 3), vec3f(), 0);
        subtraction->SetFlag(kBF_Subtraction, 1);
        EXPECT_EQ(brush->GetFlags() & kBF_HasSubResults, 0);

        // Grown again, its faces open: it is cut, and shown once the
        // subtraction goes.
        brush->Scale(vec3f(1 / c.factors.x, 1 / c.factors.y, 1 / c.factors.z), vec3f(), 0);
        EXPECT_EQ(brush->GetFlags() & kBF_InvalidGeom, 0);
        EXPECT_NE(brush->GetFlags() & kBF_HasSubResults, 0);
        WR()->DestroyBrush(subtraction);
        for (int face = 0; face < vertices->GetNumFaces(); ++face) {
            cAutoIPtr<IBrushMeshMapping> mapping(solid->GetFaceMeshMapping(face));
            EXPECT_NE(mapping, nullptr) << face;
        }
        WR()->DestroyBrush(brush);
    }
}

}  // namespace
