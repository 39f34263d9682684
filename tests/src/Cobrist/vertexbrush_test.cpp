// Vertex brushes: operations and their notification pairs, the derived
// values of Recalculate, validity, copying and the vertex-brush record.
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "Cobrist/BBrushConv.h"
#include "Cobrist/FBrushConv.h"
#include "comtools/apis/ipointer.h"
#include "cpptools/apis/vecinl.h"
#include "geomtest.h"
#include "quillon/critmsg.h"

namespace {

using cRecordingVertexBrush = cRecordingBrush<cEditVertexBrush>;
using cRecordingFaceBrush = cRecordingBrush<cEditFaceBrush>;

// Lowest and highest vertex coordinate along one world axis.
std::pair<float, float> Extent(cEditVertexBrush& brush, int axis) {
    // The start values are swapped so the first vertex replaces both; a brush without vertices
    // gives 1e30 and -1e30, a negative width.
    float lo = 1e30f, hi = -1e30f;
    for (int i = 0; i < brush.GetNumVertices(); ++i) {
        lo = std::min(lo, brush.GetVertex(i)[axis]);
        hi = std::max(hi, brush.GetVertex(i)[axis]);
    }
    return {lo, hi};
}

class VertexBrushTest : public ::testing::Test {
protected:
    cConfigAppEnv m_Env;
};

TEST_F(VertexBrushTest, OperationsSendOnePairAndRecalculate) {
    struct sCase {
        const char* name;
        std::function<HRESULT(cEditVertexBrush&)> op;
        int pairs;
        vec3f center;
    };
    // Off the centre, so turning and scaling move the start box, which spans -1 to 1. The centre
    // lies at (-1, 0, 0) from the pivot: a quarter turn takes that to (0, -1, 0) and the centre to
    // (1, -1, 0), and doubling takes it to (-2, 0, 0) and the centre to (-1, 0, 0).
    const vec3f pivot(1, 0, 0);
    // Each row gives the pairs sent and the centre afterwards. SetOrientation sends two since it
    // turns twice. The SetVertex, TranslateVertex and SetFace rows write back what is already
    // there, which shows that an edit is announced even when it changes no value.
    const std::vector<sCase> cases = {
        {"Translate", [](cEditVertexBrush& b) { return b.Translate(vec3f(1, 2, 3)); }, 1, vec3f(1, 2, 3)},
        {"SetPosition", [](cEditVertexBrush& b) { return b.SetPosition(vec3f(0, 0, 5)); }, 1, vec3f(0, 0, 5)},
        {"Rotate", [&](cEditVertexBrush& b) { return b.Rotate(QuarterTurnZ(), pivot); }, 1, vec3f(1, -1, 0)},
        {"RotateAxis", [&](cEditVertexBrush& b) { return b.RotateAxis(vec3f(0, 0, 1), 3.14159265f / 2, pivot); }, 1,
         vec3f(1, -1, 0)},
        {"Scale", [&](cEditVertexBrush& b) { return b.Scale(vec3f(2, 2, 2), pivot, 0); }, 1, vec3f(-1, 0, 0)},
        {"Scale world", [&](cEditVertexBrush& b) { return b.Scale(vec3f(2, 2, 2), pivot, 1); }, 1, vec3f(-1, 0, 0)},
        {"SetScale", [](cEditVertexBrush& b) { return b.SetScale(vec3f(4, 2, 2)); }, 1, vec3f(0, 0, 0)},
        {"SetOrientation", [](cEditVertexBrush& b) { return b.SetOrientation(QuarterTurnZ()); }, 2, vec3f(0, 0, 0)},
        {"SetVertex", [](cEditVertexBrush& b) { return b.SetVertex(2, vec3f(1, 1, 1)); }, 1, vec3f(0, 0, 0)},
        {"TranslateVertex", [](cEditVertexBrush& b) { return b.TranslateVertex(0, vec3f(0, 0, 0)); }, 1,
         vec3f(0, 0, 0)},
        {"SetFace", [](cEditVertexBrush& b) { return b.SetFace(0, b.GetFace(0)); }, 1, vec3f(0, 0, 0)},
        {"HardSnap", [](cEditVertexBrush& b) { return b.HardSnap(); }, 1, vec3f(0, 0, 0)},
    };
    for (const sCase& c : cases) {
        cBrushPtr<cRecordingVertexBrush> brush(new cRecordingVertexBrush);
        EXPECT_EQ(c.op(*brush.Get()), S_OK) << c.name;
        EXPECT_EQ(brush->m_Bits, GeometryPairs(c.pairs)) << c.name;
        const vec3f& center = brush->GetCenter();
        EXPECT_NEAR(center.x, c.center.x, 1e-5f) << c.name;
        EXPECT_NEAR(center.y, c.center.y, 1e-5f) << c.name;
        EXPECT_NEAR(center.z, c.center.z, 1e-5f) << c.name;
        EXPECT_EQ(brush->GetFlags() & kBF_InvalidGeom, 0) << c.name;
    }
}

TEST_F(VertexBrushTest, SetRawVerticesSendsNothingAndLeavesTheRecalculationToTheNextChange) {
    cBrushPtr<cRecordingVertexBrush> brush(new cRecordingVertexBrush);
    std::vector<vec3f> moved;
    for (int i = 0; i < brush->GetNumVertices(); ++i)
        moved.push_back(brush->GetVertex(i) + vec3f(0, 0, 2));
    EXPECT_EQ(brush->SetRawVertices(moved.data(), 8), S_OK);
    EXPECT_TRUE(brush->m_Bits.empty());
    ExpectVecExact(brush->GetVertex(0), -1, -1, 3);
    // The vertices have moved up by 2 while the centre still has its old value, which the
    // Recalculate below brings to z = 2.
    ExpectVecExact(brush->GetCenter(), 0, 0, 0);
    brush->Recalculate();
    ExpectVecExact(brush->GetCenter(), 0, 0, 2);
}

TEST_F(VertexBrushTest, SetOrientationSetsTheOrientationAfterBothTurns) {
    cBrushPtr<cRecordingVertexBrush> brush(new cRecordingVertexBrush);
    brush->SetOrientation(QuarterTurnZ());
    // A reference into the brush, so the last loop reads the orientation as it is after the second
    // call.
    const mat3f& o = brush->GetOrientation();
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(o.el[i], QuarterTurnZ().el[i]);
    // The quarter turn takes (x, y) to (-y, x), so vertex 0 goes from (-1, -1, 1) to (1, -1, 1).
    ExpectVec(brush->GetVertex(0), 1, -1, 1);
    // Setting the orientation a brush already has changes no vertex.
    brush->SetOrientation(brush->GetOrientation());
    ExpectVec(brush->GetVertex(0), 1, -1, 1);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(o.el[i], QuarterTurnZ().el[i], 1e-6f);
}

TEST_F(VertexBrushTest, ScaleInOwnAndWorldAxes) {
    for (int worldAxes : {0, 1}) {
        cBrushPtr<cEditVertexBrush> brush(new cEditVertexBrush);
        brush->SetOrientation(QuarterTurnZ());
        // The factor 2 stretches the brush's own x, which lies along world y after the turn, or
        // with worldAxes the world x, which is the brush's own y axis. So the measured scale is
        // (4, 2, 2) in the first case and (2, 4, 2) in the second.
        brush->Scale(vec3f(2, 1, 1), brush->GetCenter(), worldAxes);
        const auto x = Extent(*brush.Get(), 0), y = Extent(*brush.Get(), 1);
        // Own x axis is world y.
        EXPECT_FLOAT_EQ(x.second - x.first, worldAxes ? 4.0f : 2.0f);
        EXPECT_FLOAT_EQ(y.second - y.first, worldAxes ? 2.0f : 4.0f);
        // The scale is measured again along the brush's own axes.
        ExpectVec(brush->GetScale(), worldAxes ? 2.0f : 4.0f, worldAxes ? 4.0f : 2.0f, 2.0f);
    }
}

// An axis without extent cannot be scaled to a size; it stays flat instead of
// filling the brush with NaN.
TEST_F(VertexBrushTest, SetScaleKeepsAFlatAxis) {
    cBrushPtr<cEditVertexBrush> brush(new cEditVertexBrush);
    // Flattens the box onto z = 0. SetScale then stretches x and y by 4 / 2 = 2, but on z the
    // factor would be 5 / 0, so the vertices must stay at 0.
    brush->Scale(vec3f(1, 1, 0), vec3f(0, 0, 0), 1);
    ExpectVec(brush->GetScale(), 2, 2, 0);
    brush->SetScale(vec3f(4, 4, 5));
    for (int i = 0; i < brush->GetNumVertices(); ++i) {
        const vec3f& v = brush->GetVertex(i);
        EXPECT_FLOAT_EQ(std::fabs(v.x), 2.0f);
        EXPECT_FLOAT_EQ(std::fabs(v.y), 2.0f);
        EXPECT_EQ(v.z, 0.0f);
    }
    ExpectVec(brush->GetScale(), 4, 4, 0);
}

TEST_F(VertexBrushTest, EmptyBrushIsValidWithZeroFrame) {
    // Set before the brush is made, because construction chooses the start shape by it; with 9 the
    // brush has no vertices and no faces.
    m_Env.SetKey("solid_create_mode", 9);
    cCritMsgCapture capture;
    cBrushPtr<cEditVertexBrush> brush(new cEditVertexBrush);
    EXPECT_EQ(brush->GetNumVertices(), 0);
    EXPECT_EQ(brush->GetNumFaces(), 0);
    ExpectVecExact(brush->GetCenter(), 0, 0, 0);
    ExpectVecExact(brush->GetScale(), 0, 0, 0);
    EXPECT_EQ(brush->GetRadius(), 0.0f);
    EXPECT_EQ(brush->GetFlags() & kBF_InvalidGeom, 0);
}

TEST_F(VertexBrushTest, DerivedListsOfTheBox) {
    cBrushPtr<cEditVertexBrush> brush(new cEditVertexBrush);
    // Edges in order of first use: the loop of face 0 first.
    ASSERT_EQ(brush->GetNumEdges(), 12);
    // Six loops of four indices use 24 edges and two faces share each, hence 12. The stored a and
    // b keep the direction of the first use.
    const int first[4][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(brush->GetEdge(i).a, first[i][0]);
        EXPECT_EQ(brush->GetEdge(i).b, first[i][1]);
    }
    cDynClassArray<vec3f> midpoints;
    brush->GetEdgeMidpoints(midpoints);
    ASSERT_EQ(midpoints.Size(), 12u);
    ExpectVecExact(midpoints[0], -1, 0, 1);
    cDynClassArray<vec3f> vertices;
    brush->GetVertices(vertices);
    ASSERT_EQ(vertices.Size(), 8u);
    ExpectVecExact(vertices[5], -1, 1, -1);
}

// A vertex may lie up to 0.05 in front of a face's plane; beyond that the
// brush is invalid, with the flag's own pair, until a recalculation passes.
TEST_F(VertexBrushTest, ConvexityLimit) {
    cBrushPtr<cRecordingFaceBrush> brush(new cRecordingFaceBrush);
    // Vertex 8 is in no face, so moving it leaves planes and edges alone and the convexity test
    // decides the result.
    brush->SetNumVertices(9);
    struct sCase {
        float z;
        bool invalid;
    };
    // The order matters: the flag has to turn on at the third case, stay on at the fourth without
    // a second pair, and turn off at the last. 1.05f is just under 1.05, and the next float up is
    // about 0.0500001 above the top face at z = 1.
    const sCase cases[] = {
        {0.0f, false},
        {1.05f, false},  // 0.0499999 in front of the top face
        {std::nextafter(1.05f, 2.0f), true},
        {1.2f, true},
        {1.0f, false},
    };
    bool wasInvalid = false;
    for (const sCase& c : cases) {
        brush->m_Bits.clear();
        brush->SetVertex(8, vec3f(0, 0, c.z));
        EXPECT_EQ((brush->GetFlags() & kBF_InvalidGeom) != 0, c.invalid) << c.z;
        // The flag changes inside the handler of the geometry notification.
        std::vector<int32_t> expected = {kBM_PreGeometry, kBM_Geometry};
        if (c.invalid != wasInvalid)
            expected.insert(expected.end(), {kBM_PreFlag, kBM_Flag});
        EXPECT_EQ(brush->m_Bits, expected) << c.z;
        wasInvalid = c.invalid;
    }
}

TEST_F(VertexBrushTest, NonPlanarFaceIsInvalid) {
    for (float dz : {0.01f, 0.3f}) {
        cBrushPtr<cEditVertexBrush> brush(new cEditVertexBrush);
        // Lowers the corner (1, 1, 1) straight down, within the planes of its two side faces, so
        // just the top face is bent. The 0.1 below merely parts the two tried values and is not
        // the tolerance itself.
        brush->TranslateVertex(2, vec3f(0, 0, -dz));
        EXPECT_EQ((brush->GetFlags() & kBF_InvalidGeom) != 0, dz > 0.1f) << dz;
    }
}

// Whether a brush's geometry is valid follows from the geometry: no flag word
// or mask a caller sets changes what its validity flag says.
TEST_F(VertexBrushTest, TheValidityFlagFollowsTheGeometry) {
    for (float dz : {0.0f, 0.3f}) {
        cBrushPtr<cEditVertexBrush> brush(new cEditVertexBrush);
        brush->TranslateVertex(2, vec3f(0, 0, -dz));
        const int32_t invalid = dz > 0 ? kBF_InvalidGeom : 0;
        ASSERT_EQ(brush->GetFlags() & kBF_InvalidGeom, invalid) << dz;
        brush->SetFlags(kBF_InvalidGeom ^ invalid);
        EXPECT_EQ(brush->GetFlags() & kBF_InvalidGeom, invalid) << dz;
        EXPECT_EQ(brush->SetFlag(kBF_InvalidGeom, invalid == 0 ? 1 : 0), S_FALSE) << dz;
        EXPECT_EQ(brush->GetFlags() & kBF_InvalidGeom, invalid) << dz;
    }
}

// Every edge must be used once in each direction: a cylinder whose first
// side is emptied is open, and one whose second side is replaced by a copy
// of its first covers that side twice; both are planar and convex. Small
// brushes (8 vertices) and large ones (80) are checked alike.
TEST_F(VertexBrushTest, OpenOrDoublyCoveredBrushIsInvalid) {
    m_Env.SetKey("solid_create_mode", kSCM_Cylinder);
    for (const int sides : {4, 40}) {
        m_Env.SetKey("solid_side_count", sides);
        for (const bool copyNeighbour : {false, true}) {
            cBrushPtr<cEditVertexBrush> brush(new cEditVertexBrush);
            ASSERT_EQ(brush->GetNumVertices(), 2 * sides);
            EXPECT_EQ(brush->GetFlags() & kBF_InvalidGeom, 0) << sides;
            sBrushFace face = brush->GetFace(0);
            if (!copyNeighbour)
                face.loop.SetSize(0);
            brush->SetFace(copyNeighbour ? 1 : 0, face);
            EXPECT_NE(brush->GetFlags() & kBF_InvalidGeom, 0) << sides << " " << copyNeighbour;
        }
    }
}

// A brush whose faces enclose nothing is invalid, though each face lies in
// its plane and no vertex in front of one: all vertices in one point, all in
// one plane, or a sheet of two faces back to back.
TEST_F(VertexBrushTest, ABrushWithoutVolumeIsInvalid) {
    const struct {
        const char* name;
        std::function<void(cEditFaceBrush*)> shape;
        bool invalid;
    } cases[] = {
        {"the box", [](cEditFaceBrush*) {}, false},
        {"one point",
         [](cEditFaceBrush* b) {
             for (int i = 0; i < b->GetNumVertices(); ++i)
                 b->SetVertex(i, vec3f(0.5f, 0.5f, 0.5f));
         },
         true},
        {"one plane",
         [](cEditFaceBrush* b) {
             for (int i = 0; i < b->GetNumVertices(); ++i)
                 b->SetVertex(i, vec3f(0, b->GetVertex(i).y, b->GetVertex(i).z));
         },
         true},
        {"a sheet",
         [](cEditFaceBrush* b) {
             b->SetNumVertices(4);
             b->SetNumFaces(2);
             const vec3f corners[] = {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}};
             for (int i = 0; i < 4; ++i)
                 b->SetVertex(i, corners[i]);
             sBrushFace up, down;
             for (int i = 0; i < 4; ++i) {
                 up.loop.Append(i);
                 down.loop.Append(3 - i);
             }
             b->SetFace(0, up);
             b->SetFace(1, down);
         },
         true},
    };
    for (const auto& c : cases) {
        cBrushPtr<cEditFaceBrush> brush(new cEditFaceBrush);
        c.shape(brush.Get());
        brush->Recalculate();
        EXPECT_EQ((brush->GetFlags() & kBF_InvalidGeom) != 0, c.invalid) << c.name;
    }
}

TEST_F(VertexBrushTest, FaceOfTwoIndicesGetsZeroNormalAndKeepsItsDistance) {
    cBrushPtr<cEditVertexBrush> brush(new cEditVertexBrush);
    sBrushFace face;
    // Two indices span no plane, so no normal can be worked out from them. With a zero normal the
    // kept 0.03 is the size of each vertex's distance, within the 0.05 convexity limit.
    face.loop.Append(1);
    face.loop.Append(0);
    face.normal = vec3f(1, 0, 0);
    face.d = 0.03f;
    brush->SetFace(5, face);
    ExpectVecExact(brush->GetFace(5).normal, 0, 0, 0);
    EXPECT_EQ(brush->GetFace(5).d, 0.03f);
    // The box has lost its x = -1 face: open, so it bounds no solid.
    EXPECT_NE(brush->GetFlags() & kBF_InvalidGeom, 0);
    bool found = false;
    for (int i = 0; i < brush->GetNumEdges(); ++i)
        found = found || (brush->GetEdge(i).a == 0 && brush->GetEdge(i).b == 1);
    EXPECT_TRUE(found);
}

// A face without vertices has no centre of its own and reports the brush's.
TEST_F(VertexBrushTest, FaceCentresOfEmptyLoopsAreTheBrushCentre) {
    cBrushPtr<cEditFaceBrush> brush(new cEditFaceBrush);
    // Moved away from the origin so the brush's centre cannot be mistaken for a zero default; the
    // seventh face, added next, has an empty loop.
    brush->Translate(vec3f(3, 0, 0));
    brush->SetNumFaces(7);
    cDynClassArray<vec3f> centres;
    brush->GetFaceCenters(centres);
    ASSERT_EQ(centres.Size(), 7u);
    ExpectVecExact(centres[0], 3, 0, 1);
    ExpectVecExact(centres[6], 3, 0, 0);
}

TEST_F(VertexBrushTest, BadIndicesAreRefusedWithoutNotification) {
    cBrushPtr<cRecordingFaceBrush> brush(new cRecordingFaceBrush);
    cCritMsgCapture capture;
    // Vertices run from 0 to 7 and faces from 0 to 5, so 8 and 6 are the first indices out of
    // range, and nine raw vertices are one too many. Each refusal reports once, hence 6 messages.
    EXPECT_EQ(brush->SetVertex(8, vec3f(0, 0, 0)), E_FAIL);
    EXPECT_EQ(brush->TranslateVertex(-1, vec3f(1, 0, 0)), E_FAIL);
    EXPECT_EQ(brush->SetFace(6, brush->GetFace(0)), E_FAIL);
    const vec3f nine[9] = {};
    EXPECT_EQ(brush->SetRawVertices(nine, 9), E_FAIL);
    EXPECT_EQ(brush->SetNumVertices(-1), E_FAIL);
    EXPECT_EQ(brush->SetNumFaces(-2), E_FAIL);
    EXPECT_EQ(capture.Count(), 6u);
    EXPECT_TRUE(brush->m_Bits.empty());
    EXPECT_EQ(brush->GetNumVertices(), 8);
    EXPECT_EQ(brush->GetNumFaces(), 6);
}

TEST_F(VertexBrushTest, CopyFromAVertexBrush) {
    cBrushPtr<cEditFaceBrush> source(new cEditFaceBrush);
    source->SetFlag(kBF_Grouped, 1);
    source->Rotate(QuarterTurnZ(), vec3f(0, 0, 0));
    // Keeps half of the box, 1 high, so the copied scale of (2, 2, 1) differs from the (2, 2, 2)
    // of a new brush.
    source->Clip(vec3f(0, 0, 1), 0);
    cBrushPtr<cRecordingVertexBrush> brush(new cRecordingVertexBrush);
    EXPECT_EQ(brush->CopyFrom(source.Get()), S_OK);
    EXPECT_EQ(brush->m_Bits, (std::vector<int32_t>{kBM_PreFlag, kBM_Flag, kBM_PreGeometry, kBM_Geometry}));
    EXPECT_EQ(brush->GetFlags(), kBF_Grouped);
    ASSERT_EQ(brush->GetNumVertices(), source->GetNumVertices());
    ASSERT_EQ(brush->GetNumFaces(), source->GetNumFaces());
    for (int i = 0; i < brush->GetNumVertices(); ++i)
        EXPECT_EQ(std::memcmp(&brush->GetVertex(i), &source->GetVertex(i), sizeof(sVec3f)), 0);
    for (int i = 0; i < brush->GetNumFaces(); ++i)
        EXPECT_EQ(LoopOf(brush->GetFace(i).loop), LoopOf(source->GetFace(i).loop));
    EXPECT_EQ(std::memcmp(&brush->GetOrientation(), &source->GetOrientation(), sizeof(sMat3f)), 0);
    ExpectVec(brush->GetScale(), 2, 2, 1);
}

TEST_F(VertexBrushTest, CopyFromABoxBrushFailsAfterTheFlags) {
    cBrushPtr<cEditBoxBrush> box(new cEditBoxBrush);
    box->SetFlag(kBF_Grouped, 1);
    box->SetPosition(vec3f(5, 5, 5));
    cBrushPtr<cRecordingVertexBrush> brush(new cRecordingVertexBrush);
    EXPECT_EQ(brush->CopyFrom(box.Get()), E_FAIL);
    // The flags are copied and announced before the copy fails on the geometry, so they stay
    // changed. No kBM_Geometry follows the kBM_PreGeometry, and the centre keeps its value.
    EXPECT_EQ(brush->m_Bits, (std::vector<int32_t>{kBM_PreFlag, kBM_Flag, kBM_PreGeometry}));
    EXPECT_EQ(brush->GetFlags(), kBF_Grouped);
    ExpectVecExact(brush->GetCenter(), 0, 0, 0);
}

TEST_F(VertexBrushTest, ConvertIsNotImplemented) {
    cBrushPtr<cEditVertexBrush> brush(new cEditVertexBrush);
    cCritMsgCapture capture;
    EXPECT_EQ(brush->Convert(0), E_FAIL);
    EXPECT_EQ(capture.CountOf("cEditVertexBrush::Convert() Not implemented"), 1u);
}

TEST_F(VertexBrushTest, InterfacesAnswerInTheirOrder) {
    cBrushPtr<cEditFaceBrush> brush(new cEditFaceBrush);
    IEditBrush* edit = brush.Get();
    cAutoIPtr<IEditVertexBrush> vertex(QueryInterfacePtr<IEditVertexBrush>(edit, IID_IEditVertexBrush));
    cAutoIPtr<IEditFaceBrush> face(QueryInterfacePtr<IEditFaceBrush>(vertex, IID_IEditFaceBrush));
    ASSERT_TRUE(vertex != nullptr);
    ASSERT_TRUE(face != nullptr);
    cAutoIPtr<IUnknown> unknown(QueryInterfacePtr(face, IID_IUnknown));
    // COM identity: asking for IUnknown through any interface of an object must give the same
    // pointer, so that two interface pointers can be tested for being one object.
    EXPECT_EQ(unknown.Get(), static_cast<IUnknown*>(edit));
    cAutoIPtr<IEditBasicBrush> basic(QueryInterfacePtr<IEditBasicBrush>(edit, IID_IEditBasicBrush));
    EXPECT_TRUE(basic == nullptr);
    // The operations both interfaces declare are one implementation.
    face->SetVertex(3, vec3f(1, -1, 1.01f));
    EXPECT_EQ(vertex->GetNumVertices(), face->GetNumVertices());
    // Equal addresses show that both interfaces reach the same stored vertex, not copies that
    // happen to agree.
    EXPECT_EQ(&vertex->GetVertex(3), &face->GetVertex(3));
    EXPECT_EQ(&vertex->GetFace(2), &face->GetFace(2));
    ExpectVecExact(vertex->GetVertex(3), 1, -1, 1.01f);

    cBrushPtr<cEditVertexBrush> plain(new cEditVertexBrush);
    cAutoIPtr<IEditFaceBrush> none(
        QueryInterfacePtr<IEditFaceBrush>(static_cast<IEditBrush*>(plain.Get()), IID_IEditFaceBrush));
    EXPECT_TRUE(none == nullptr);
}

TEST(GridSnapTest, RoundsToTheNearestMultipleWithHalvesUpward) {
    // -0.25 / 0.5 is -0.5, a half, and goes up to 0; in the next line -0.75 / 0.5 is -1.5 and goes
    // up to -1, giving -0.5. Rounding halves away from zero would give -0.5 and -1 instead.
    ExpectVecExact(GridSnap(vec3f(0.26f, -0.25f, 0.75f), 0.5f), 0.5f, 0.0f, 1.0f);
    ExpectVecExact(GridSnap(vec3f(-0.75f, 0.25f, -0.26f), 0.5f), -0.5f, 0.5f, -0.5f);
    ExpectVecExact(GridSnap(vec3f(3.3f, -7.9f, 12.0f), 4.0f), 4.0f, -8.0f, 12.0f);
}

// The quotient is taken in double precision: 0.25 / 0.1f is just below 2.5
// there, where in float it rounds to 2.5 and would snap upward.
TEST(GridSnapTest, QuotientIsTakenInDoublePrecision) {
    // 0.35f and 0.45f lie just below their decimal values and 0.1f just above, so the other two
    // quotients are just under 3.5 and 4.5 and drop to 3 and 4.
    ExpectVecExact(GridSnap(vec3f(0.25f, 0.35f, 0.45f), 0.1f), 0.2f, 0.3f, 0.4f);
}

// Every grid, a power of two or not, gives exactly floor(x / g + 0.5) * g
// in double precision, to the bit (the sign of a zero included), from tiny
// coordinates to the largest floats, for one point and for a brush's list.
TEST(GridSnapTest, EveryGridGivesTheDoublePrecisionRoundingToTheBit) {
    const float grids[] = {0.5f, 0.25f, 4.0f, 1024.0f, 0x1p-20f, -2.0f, 0.1f, 3.0f, 1e-3f, 7.5f};
    const float values[] = {0.0f,        -0.0f,       0.25f,        -0.25f,       0.75f,      -0.75f,     1.5f,
                            -1.5f,       0.2499999f,  -0.2500001f,  1e-30f,       -1e-30f,    12345.678f, -98765.43f,
                            4.5e15f,     -4.5e15f,    9.1e15f,      -9.1e15f,     3.3e38f,    -3.4e38f,   8388607.5f,
                            -8388608.5f, 2097151.75f, -2097151.75f, 1048575.875f, -4194303.5f};
    for (const float g : grids)
        for (const float x : values) {
            const float expected = static_cast<float>(std::floor(static_cast<double>(x) / g + 0.5) * g);
            const float snapped = GridSnap(vec3f(x, x, x), g).x;
            EXPECT_EQ(std::memcmp(&snapped, &expected, sizeof expected), 0)
                << "x " << x << " on a grid of " << g << ": " << snapped << " for " << expected;
            const vec3f points[3] = {vec3f(x, x, x), vec3f(x, x, x), vec3f(x, x, x)};
            vec3f listed[3];
            GridSnapAll(points, listed, 3, g);
            for (const vec3f& p : listed)
                for (int k = 0; k < 3; ++k)
                    EXPECT_EQ(std::memcmp(&p[k], &expected, sizeof expected), 0)
                        << "x " << x << " in a list on a grid of " << g << ": " << p[k] << " for " << expected;
        }
}

}  // namespace
