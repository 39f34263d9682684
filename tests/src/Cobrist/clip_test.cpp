// Plane clipping of face brushes: the worked cuts of the start box, the
// vertex merge, cap ordering and intersections of rotated boxes.
#include <cmath>

#include "Cobrist/FBrushConv.h"
#include "cpptools/apis/vecinl.h"
#include "geomtest.h"
#include "solid_check.h"

namespace {

using cRecordingFaceBrush = cRecordingBrush<cEditFaceBrush>;
using Loops = std::vector<std::vector<int>>;

Loops LoopsOf(cEditFaceBrush& brush) {
    Loops loops;
    for (int i = 0; i < brush.GetNumFaces(); ++i)
        loops.push_back(LoopOf(brush.GetFace(i).loop));
    return loops;
}

class ClipTest : public ::testing::Test {
protected:
    cConfigAppEnv m_Env;
    cBrushPtr<cRecordingFaceBrush> m_Box{new cRecordingFaceBrush};
};

TEST_F(ClipTest, CutThroughTheMiddle) {
    EXPECT_EQ(m_Box->Clip(vec3f(0, 0, 1), 0), S_OK);
    EXPECT_EQ(m_Box->m_Bits, (std::vector<int32_t>{kBM_PreGeometry, kBM_Geometry}));
    const float expected[8][3] = {{1, -1, -1}, {1, 1, -1},  {-1, 1, -1}, {-1, -1, -1},
                                  {1, -1, 0},  {-1, -1, 0}, {1, 1, 0},   {-1, 1, 0}};
    ASSERT_EQ(m_Box->GetNumVertices(), 8);
    for (int i = 0; i < 8; ++i)
        ExpectVecExact(m_Box->GetVertex(i), expected[i][0], expected[i][1], expected[i][2]);
    EXPECT_EQ(LoopsOf(*m_Box.Get()),
              (Loops{{0, 1, 2, 3}, {4, 0, 3, 5}, {6, 1, 0, 4}, {7, 2, 1, 6}, {5, 3, 2, 7}, {4, 5, 7, 6}}));
    ExpectVecExact(m_Box->GetFace(5).normal, 0, 0, 1);
    EXPECT_EQ(m_Box->GetFace(5).d, 0.0f);
    EXPECT_EQ(m_Box->GetFlags() & kBF_InvalidGeom, 0);
    ExpectVecExact(m_Box->GetScale(), 2, 2, 1);
}

TEST_F(ClipTest, PlaneBeyondTheBrushOnlyRenumbers) {
    m_Box->Clip(vec3f(0, 0, 1), 2);
    const int oldOrder[8] = {0, 1, 2, 3, 7, 6, 5, 4};
    cBrushPtr<cEditFaceBrush> original(new cEditFaceBrush);
    ASSERT_EQ(m_Box->GetNumVertices(), 8);
    for (int i = 0; i < 8; ++i) {
        const vec3f& v = original->GetVertex(oldOrder[i]);
        ExpectVecExact(m_Box->GetVertex(i), v.x, v.y, v.z);
    }
    EXPECT_EQ(m_Box->GetNumFaces(), 6);
    EXPECT_EQ(LoopsOf(*m_Box.Get())[1], (std::vector<int>{4, 5, 6, 7}));
}

TEST_F(ClipTest, PlaneBehindTheBrushEmptiesIt) {
    EXPECT_EQ(m_Box->Clip(vec3f(0, 0, 1), -2), S_OK);
    EXPECT_EQ(m_Box->GetNumVertices(), 0);
    EXPECT_EQ(m_Box->GetNumFaces(), 0);
    EXPECT_EQ(m_Box->GetFlags() & kBF_InvalidGeom, 0);
}

// The top vertices lie on the plane: dropped as points, they come back as
// the crossing points of the side faces, and the cap is the old top again.
TEST_F(ClipTest, PlaneThroughTheTopFace) {
    m_Box->Clip(vec3f(0, 0, 1), 1);
    ASSERT_EQ(m_Box->GetNumVertices(), 8);
    ASSERT_EQ(m_Box->GetNumFaces(), 6);
    const sBrushFace& cap = m_Box->GetFace(5);
    ExpectVecExact(cap.normal, 0, 0, 1);
    EXPECT_EQ(cap.d, 1.0f);
    ASSERT_EQ(cap.loop.Size(), 4u);
    // Clockwise seen from above: (1,-1), (-1,-1), (-1,1), (1,1) from its start.
    const float square[4][2] = {{1, -1}, {-1, -1}, {-1, 1}, {1, 1}};
    for (int k = 0; k < 4; ++k)
        ExpectVecExact(m_Box->GetVertex(cap.loop[k]), square[k][0], square[k][1], 1);
    EXPECT_EQ(m_Box->GetFlags() & kBF_InvalidGeom, 0);
    ExpectVecExact(m_Box->GetScale(), 2, 2, 2);
}

// A plane through one corner only touches the brush: the corner comes back
// as the crossing point of its edges, and one crossing point makes no cap.
TEST_F(ClipTest, PlaneTouchingACornerMakesNoCap) {
    const vec3f n = Norm(vec3f(1, 1, 1));
    m_Box->Clip(n, Dot(n, vec3f(1, 1, 1)));
    EXPECT_EQ(m_Box->GetNumFaces(), 6);
    EXPECT_EQ(m_Box->GetNumVertices(), 8);
    EXPECT_EQ(m_Box->GetFlags() & kBF_InvalidGeom, 0);
}

// A corner cut off yields a triangular cap whose normal, recalculated from
// its loop, is the cutting normal: the cap is ordered clockwise from outside.
TEST_F(ClipTest, CapLoopIsClockwiseSeenFromOutside) {
    const vec3f normals[] = {Norm(vec3f(1, 1, 1)), Norm(vec3f(-1, 2, 0.5f)), Norm(vec3f(0.2f, -1, -3)),
                             vec3f(0, -1, 0)};
    for (const vec3f& n : normals) {
        cBrushPtr<cEditFaceBrush> brush(new cEditFaceBrush);
        brush->Clip(n, 0.4f);
        const sBrushFace& cap = brush->GetFace(brush->GetNumFaces() - 1);
        EXPECT_GE(cap.loop.Size(), 3u);
        EXPECT_NEAR(Dot(cap.normal, n), 1.0f, 1e-5f);
        EXPECT_EQ(brush->GetFlags() & kBF_InvalidGeom, 0);
    }
}

// A plane that holds a face, an edge or a corner of the box, up to
// rounding, leaves the box whole: each vertex within the tolerance of the
// plane is kept once, where it was.
TEST_F(ClipTest, PlanesThroughTheSurfaceKeepTheBoxWhole) {
    const float r = std::sqrt(0.5f);
    const std::pair<vec3f, float> planes[] = {
        {vec3f(0, 0, 1), 1.0f},
        {vec3f(0, 0, 1), 1.0000001f},
        {vec3f(0, 0, 1), 0.9999999f},
        {vec3f(r, 0, r), 2 * r},
        {Norm(vec3f(1, 1, 1)), Dot(Norm(vec3f(1, 1, 1)), vec3f(1, 1, 1))},
        {vec3f(-1, 0, 0), 1.0000002f},
    };
    for (const auto& [n, d] : planes) {
        cBrushPtr<cEditFaceBrush> brush(new cEditFaceBrush);
        brush->Clip(n, d);
        ASSERT_EQ(brush->GetNumVertices(), 8) << d;
        EXPECT_EQ(brush->GetNumFaces(), 6) << d;
        EXPECT_EQ(brush->GetFlags() & kBF_InvalidGeom, 0) << d;
        for (int i = 0; i < 8; ++i)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(std::fabs(brush->GetVertex(i)[k]), 1.0f) << d << " vertex " << i;
    }
}

// A box whose whole inside lies beyond the plane, touching it with a face,
// keeps nothing: the face in the plane bounds nothing that is kept.
TEST_F(ClipTest, FaceTouchingFromOutsideLeavesNothing) {
    m_Box->Clip(vec3f(0, 0, -1), -1.0000001f);
    EXPECT_EQ(m_Box->GetNumVertices(), 0);
    EXPECT_EQ(m_Box->GetNumFaces(), 0);
}

// A plane 0.005 inside the x = -1 face, tilted a little: each crossing
// point lies closer than 0.01 to the kept vertex of its edge, yet stays a
// point of its own on the plane, and the thin slab left is closed.
TEST_F(ClipTest, CrossingPointsNearAKeptVertexStayOnThePlane) {
    const vec3f n = Norm(vec3f(1, 0.001f, 0.002f));
    const float d = Dot(n, vec3f(-0.995f, 0, 0));
    const cRefSolid whole = RefSolidOf(m_Box.Get());
    m_Box->Clip(n, d);
    ASSERT_EQ(m_Box->GetNumVertices(), 8);
    EXPECT_EQ(m_Box->GetNumFaces(), 6);
    const sSolidReport report = CheckSolid(m_Box.Get());
    EXPECT_TRUE(report.closed) << report.Describe();
    EXPECT_EQ(m_Box->GetFlags() & kBF_InvalidGeom, 0);
    EXPECT_NEAR(report.volume, RefVolumeInside(whole, n, d), 1e-5);
    for (int v = 0; v < 8; ++v)
        EXPECT_TRUE(m_Box->GetVertex(v).x == -1.0f || std::fabs(Dot(n, m_Box->GetVertex(v)) - d) < 1e-6f) << v;
}

TEST_F(ClipTest, FacesWithoutVerticesAreSkipped) {
    m_Box->SetNumFaces(8);
    m_Box->Clip(vec3f(0, 0, 1), 0);
    EXPECT_EQ(m_Box->GetNumFaces(), 6);
    EXPECT_EQ(m_Box->GetFlags() & kBF_InvalidGeom, 0);
}

TEST_F(ClipTest, CountSettersSendNothing) {
    EXPECT_EQ(m_Box->SetNumFaces(3), S_OK);
    EXPECT_EQ(m_Box->GetNumFaces(), 3);
    EXPECT_EQ(LoopOf(m_Box->GetFace(2).loop), (std::vector<int>{0, 3, 7, 4}));
    EXPECT_EQ(m_Box->SetNumVertices(10), S_OK);
    EXPECT_EQ(m_Box->GetNumVertices(), 10);
    ExpectVecExact(m_Box->GetVertex(9), 0, 0, 0);
    EXPECT_TRUE(m_Box->m_Bits.empty());
}

TEST(ClipIntersectTest, EndpointsOnThePlaneComeBackExactly) {
    const vec3f n(0, 0, 1);
    ExpectVecExact(ClipIntersect(n, 1, vec3f(1, 2, 1), vec3f(0, 0, -1)), 1, 2, 1);
    ExpectVecExact(ClipIntersect(n, 1, vec3f(1, 2, 3), vec3f(4, 5, 1)), 4, 5, 1);
    ExpectVec(ClipIntersect(n, 0, vec3f(2, 0, 1), vec3f(0, 0, -1)), 1, 0, 0);
}

// An edge of an axis-aligned box cut across keeps its other coordinates
// exactly: interpolated, 16 and -240 would come back as 16.000008 and
// -239.999985.
TEST(ClipIntersectTest, CoordinatesBothEndsShareStayExact) {
    const vec3f x = ClipIntersect(vec3f(0, 1, 0), -384, vec3f(-240, -128, 16), vec3f(-240, -480, 16));
    EXPECT_EQ(x.x, -240.0f);
    EXPECT_EQ(x.z, 16.0f);
    EXPECT_NEAR(x.y, -384.0f, 1e-4f);
}

// Clipping one brush by every face plane of another gives their
// intersection: the result lies inside both, is valid, and keeps every
// vertex of either brush that lies well inside the other.
class IntersectionTest : public ::testing::Test {
protected:
    struct sFrame {
        vec3f axis;
        float angle;
        vec3f scale;
        vec3f offset;
    };

    static void Place(cEditFaceBrush& brush, const sFrame& frame) {
        brush.Scale(frame.scale, vec3f(0, 0, 0), 1);
        brush.RotateAxis(Norm(frame.axis), frame.angle, vec3f(0, 0, 0));
        brush.Translate(frame.offset);
    }

    // How far v lies in front of the brush's faces (negative: inside all).
    static float Outside(cEditFaceBrush& brush, const vec3f& v) {
        float worst = -1e30f;
        for (int i = 0; i < brush.GetNumFaces(); ++i)
            worst = std::max(worst, Dot(brush.GetFace(i).normal, v) - brush.GetFace(i).d);
        return worst;
    }

    static bool HasVertex(cEditFaceBrush& brush, const vec3f& p) {
        for (int i = 0; i < brush.GetNumVertices(); ++i)
            if (Dist(brush.GetVertex(i), p) < 0.02f)
                return true;
        return false;
    }

    cConfigAppEnv m_Env;
};

TEST_F(IntersectionTest, RotatedBoxes) {
    const std::pair<sFrame, sFrame> cases[] = {
        {{vec3f(0, 0, 1), 0.3f, vec3f(1, 1, 1), vec3f(0, 0, 0)},
         {vec3f(1, 1, 0), 0.8f, vec3f(1, 1, 1), vec3f(0.5f, 0.2f, 0.1f)}},
        {{vec3f(1, 2, 3), 1.1f, vec3f(2, 1, 0.5f), vec3f(0, 0, 0)},
         {vec3f(-3, 1, 1), 2.0f, vec3f(1.5f, 1.5f, 1.5f), vec3f(1, -0.5f, 0.3f)}},
        {{vec3f(0, 1, 0), 0.785398f, vec3f(3, 0.5f, 1), vec3f(0, 0, 0)},
         {vec3f(0, 0, 1), 0.785398f, vec3f(0.5f, 3, 1), vec3f(0, 0, 0.5f)}},
        {{vec3f(1, 0, 0), 0.1f, vec3f(1, 1, 1), vec3f(0, 0, 0)},
         {vec3f(0, 1, 1), 0.5f, vec3f(0.7f, 0.7f, 0.7f), vec3f(0.2f, 0.2f, 0.2f)}},
    };
    for (const auto& [frameA, frameB] : cases) {
        cBrushPtr<cEditFaceBrush> a(new cEditFaceBrush), b(new cEditFaceBrush), result(new cEditFaceBrush);
        Place(*a.Get(), frameA);
        Place(*b.Get(), frameB);
        result->CopyFrom(a.Get());
        for (int i = 0; i < b->GetNumFaces(); ++i)
            result->Clip(b->GetFace(i).normal, b->GetFace(i).d);

        ASSERT_GT(result->GetNumVertices(), 3);
        EXPECT_EQ(result->GetFlags() & kBF_InvalidGeom, 0);
        for (int i = 0; i < result->GetNumVertices(); ++i) {
            const vec3f& v = result->GetVertex(i);
            EXPECT_LE(Outside(*a.Get(), v), 0.05f);
            EXPECT_LE(Outside(*b.Get(), v), 0.05f);
        }
        for (int i = 0; i < a->GetNumVertices(); ++i) {
            if (Outside(*b.Get(), a->GetVertex(i)) < -0.05f) {
                EXPECT_TRUE(HasVertex(*result.Get(), a->GetVertex(i))) << "vertex of a " << i;
            }
        }
        for (int i = 0; i < b->GetNumVertices(); ++i) {
            if (Outside(*a.Get(), b->GetVertex(i)) < -0.05f) {
                EXPECT_TRUE(HasVertex(*result.Get(), b->GetVertex(i))) << "vertex of b " << i;
            }
        }
        // Every face of the result lies in a plane of a or of b.
        for (int i = 0; i < result->GetNumFaces(); ++i) {
            const sBrushFace& face = result->GetFace(i);
            bool found = false;
            for (cEditFaceBrush* source : {a.Get(), b.Get()})
                for (int k = 0; k < source->GetNumFaces(); ++k)
                    found = found || (Dot(face.normal, source->GetFace(k).normal) > 0.9999f &&
                                      std::fabs(face.d - source->GetFace(k).d) < 1e-3f);
            EXPECT_TRUE(found) << "face " << i;
        }
    }
}

TEST_F(IntersectionTest, DisjointBoxesLeaveNothing) {
    cBrushPtr<cEditFaceBrush> a(new cEditFaceBrush), b(new cEditFaceBrush);
    b->Translate(vec3f(3, 0, 0));
    for (int i = 0; i < b->GetNumFaces(); ++i)
        a->Clip(b->GetFace(i).normal, b->GetFace(i).d);
    EXPECT_EQ(a->GetNumVertices(), 0);
    EXPECT_EQ(a->GetNumFaces(), 0);
}

}  // namespace
