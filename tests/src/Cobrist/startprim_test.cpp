// Start primitives: the shapes every vertex brush begins with, chosen by the
// editor configuration.
#include <climits>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "Cobrist/VBrushConv.h"
#include "Cobrist/VBrushPrim.h"
#include "comtools/apis/ipointer.h"
#include "cpptools/apis/vecinl.h"
#include "geomtest.h"
#include "quillon/critmsg.h"

namespace {

// Calls the shape builder on two bare arrays without a brush, so that vertices and loops can be
// checked before any recalculation touches them. The environment member provides the configuration
// from which the builder takes its mode and side count.
class StartPrimitiveTest : public ::testing::Test {
protected:
    void Build() { BuildStartPrimitive(m_Vertices, m_Faces); }
    // Copies the loops into plain vectors, so that a whole shape can be compared in one statement.
    std::vector<std::vector<int>> Loops() const {
        std::vector<std::vector<int>> loops;
        for (unsigned i = 0; i < m_Faces.Size(); ++i)
            loops.push_back(LoopOf(m_Faces[i].loop));
        return loops;
    }

    cConfigAppEnv m_Env;
    cDynClassArray<vec3f> m_Vertices;
    cDynClassArray<sBrushFace> m_Faces;
};

// The point of the ring at index i of n, as the builders compute it.
vec3f Ring(int i, int n, float z) {
    // The angle is rounded to float before the cosine and sine are taken. This must match the
    // builders, because the results are compared exactly: for i = 1 of n = 4 the cosine comes out
    // near -4.4e-8 and not as 0.
    const double a = static_cast<float>(i * 6.283185307 / n);
    return vec3f(static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)), z);
}

TEST_F(StartPrimitiveTest, DefaultConfigurationBuildsTheBox) {
    Build();
    ASSERT_EQ(m_Vertices.Size(), 8u);
    // Vertices 0 to 3 go round the top and 4 to 7 round the bottom, with vertex i + 4 straight
    // below vertex i.
    const float expected[8][3] = {{-1, -1, 1},  {-1, 1, 1},  {1, 1, 1},  {1, -1, 1},
                                  {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}};
    for (int i = 0; i < 8; ++i)
        ExpectVecExact(m_Vertices[i], expected[i][0], expected[i][1], expected[i][2]);
    // Loops run clockwise as seen from outside the solid. The top 0, 1, 2, 3 goes from (-1, -1) to
    // (-1, 1), (1, 1) and (1, -1), and its normal points up. A loop turned round would turn its
    // normal inward.
    EXPECT_EQ(Loops(), (std::vector<std::vector<int>>{
                           {0, 1, 2, 3}, {7, 6, 5, 4}, {0, 3, 7, 4}, {3, 2, 6, 7}, {2, 1, 5, 6}, {1, 0, 4, 5}}));
}

TEST_F(StartPrimitiveTest, WedgeDropsTheTopEdgeAtPositiveX) {
    m_Env.SetKey("solid_create_mode", kSCM_Wedge);
    Build();
    ASSERT_EQ(m_Vertices.Size(), 6u);
    const float expected[6][3] = {{-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}};
    for (int i = 0; i < 6; ++i)
        ExpectVecExact(m_Vertices[i], expected[i][0], expected[i][1], expected[i][2]);
    // Face 1, made of vertices 5, 2, 3 and 4, is the slope from the top edge at x = -1 down to the
    // bottom edge at x = 1; the triangles close the two ends.
    EXPECT_EQ(Loops(), (std::vector<std::vector<int>>{{0, 3, 2, 1}, {5, 2, 3, 4}, {0, 4, 3}, {1, 2, 5}, {0, 1, 5, 4}}));
}

TEST_F(StartPrimitiveTest, CylinderOfFourSides) {
    m_Env.SetKey("solid_create_mode", kSCM_Cylinder);
    m_Env.SetKey("solid_side_count", 4);
    Build();
    ASSERT_EQ(m_Vertices.Size(), 8u);
    // Checked against plain numbers once, so that the test does not rest on the Ring helper alone.
    ExpectVecExact(m_Vertices[0], 1.0f, 0.0f, -1.0f);
    for (int i = 0; i < 4; ++i) {
        const vec3f low = Ring(i, 4, -1.0f), high = Ring(i, 4, 1.0f);
        ExpectVecExact(m_Vertices[i], low.x, low.y, low.z);
        ExpectVecExact(m_Vertices[i + 4], high.x, high.y, high.z);
    }
    // The lower ring has numbers 0 to 3 and the upper ring 4 to 7. Side i is i, i + 4, then the
    // next upper and the next lower vertex; the last side wraps round to 4 and 0. The two ends
    // follow after the sides.
    EXPECT_EQ(Loops(), (std::vector<std::vector<int>>{
                           {0, 4, 5, 1}, {1, 5, 6, 2}, {2, 6, 7, 3}, {3, 7, 4, 0}, {0, 1, 2, 3}, {7, 6, 5, 4}}));
}

TEST_F(StartPrimitiveTest, ConeOfThreeSides) {
    m_Env.SetKey("solid_create_mode", kSCM_Cone);
    m_Env.SetKey("solid_side_count", 3);
    Build();
    ASSERT_EQ(m_Vertices.Size(), 4u);
    for (int i = 0; i < 3; ++i) {
        const vec3f p = Ring(i, 3, -1.0f);
        ExpectVecExact(m_Vertices[i], p.x, p.y, p.z);
    }
    ExpectVecExact(m_Vertices[3], 0.0f, 0.0f, 1.0f);
    // The tip comes after the ring, so its number equals the side count, here 3. Each side is a
    // triangle over it, and the bottom is the last face.
    EXPECT_EQ(Loops(), (std::vector<std::vector<int>>{{0, 3, 1}, {1, 3, 2}, {2, 3, 0}, {0, 1, 2}}));
}

TEST_F(StartPrimitiveTest, DefaultSideCountIsEight) {
    m_Env.SetKey("solid_create_mode", kSCM_Cylinder);
    Build();
    // Two rings of 8 vertices, and 8 sides with a top and a bottom.
    EXPECT_EQ(m_Vertices.Size(), 16u);
    EXPECT_EQ(m_Faces.Size(), 10u);
}

TEST_F(StartPrimitiveTest, UnknownModeRaisesTheMessageAndBuildsNothing) {
    for (int mode : {4, -1}) {
        m_Env.SetKey("solid_create_mode", mode);
        cCritMsgCapture capture;
        Build();
        EXPECT_EQ(capture.CountOf(cFmtStr("Unknown SolidCreateMode: %d", mode)), 1u) << mode;
        // The total is checked as well as the text, so that no second message can go unnoticed.
        EXPECT_EQ(capture.Count(), 1u);
        EXPECT_EQ(m_Vertices.Size(), 0u);
        EXPECT_EQ(m_Faces.Size(), 0u);
    }
}

// A side count outside 3..256 is reported and nothing is built, so that the
// brush never holds a degenerate shape nor one of millions of faces; the
// counts at the limits build.
struct sSideCountCase {
    int sides;
    const char* message;  // nullptr: built
};

// Joins the fixture with the table of side counts below, so that each count runs as a test of its
// own.
class SideCountTest : public StartPrimitiveTest, public ::testing::WithParamInterface<sSideCountCase> {};

TEST_P(SideCountTest, OnlyCountsInRangeBuild) {
    const sSideCountCase& c = GetParam();
    for (int mode : {kSCM_Cylinder, kSCM_Cone}) {
        m_Env.SetKey("solid_create_mode", mode);
        m_Env.SetKey("solid_side_count", c.sides);
        cCritMsgCapture capture;
        Build();
        if (c.message == nullptr) {
            EXPECT_EQ(capture.Count(), 0u);
            // The cone is built into the arrays that still hold the cylinder, so the builder has
            // to replace their contents and not add to them. For 256 sides the counts are 258 and
            // then 257.
            EXPECT_EQ(m_Faces.Size(), static_cast<unsigned>(mode == kSCM_Cylinder ? c.sides + 2 : c.sides + 1));
            continue;
        }
        EXPECT_EQ(capture.Count(), 1u) << mode;
        EXPECT_EQ(capture.CountOf(c.message), 1u) << mode;
        EXPECT_EQ(m_Vertices.Size(), 0u);
        EXPECT_EQ(m_Faces.Size(), 0u);
    }
}

// The counts 3 and 256 are the limits that still build, and 2 and 257 lie just outside them. Twice
// 1073741824 no longer fits into a 32-bit int, and a cylinder needs two vertices per side, so the
// range must be checked before a size is worked out from the count.
INSTANTIATE_TEST_SUITE_P(
    Counts, SideCountTest,
    ::testing::Values(sSideCountCase{3, nullptr}, sSideCountCase{256, nullptr},
                      sSideCountCase{2, "Side count 2 is too small for a solid"},
                      sSideCountCase{0, "Side count 0 is too small for a solid"},
                      sSideCountCase{-1, "Side count -1 is too small for a solid"},
                      sSideCountCase{INT_MIN, "Side count -2147483648 is too small for a solid"},
                      sSideCountCase{257, "Side count 257 is too large for a solid (at most 256)"},
                      sSideCountCase{1073741824, "Side count 1073741824 is too large for a solid (at most 256)"},
                      sSideCountCase{INT_MAX, "Side count 2147483647 is too large for a solid (at most 256)"}));

TEST_F(StartPrimitiveTest, ConfigurationDefaultsAndKeys) {
    cAutoIPtr<IEditConfig> config(AppGetObj<IEditConfig>(IID_IEditConfig));
    ASSERT_TRUE(config != nullptr);
    EXPECT_EQ(config->GetSolidCreateMode(), kSCM_Box);
    EXPECT_EQ(config->GetSideCount(), 8);
    EXPECT_EQ(config->GetDefaultMaterial(), 1);
    // The keys change after the configuration object was fetched; its getters must look the values
    // up on each call and not keep the earlier ones.
    m_Env.SetKey("solid_create_mode", kSCM_Cone);
    m_Env.SetKey("solid_side_count", 12);
    m_Env.SetKey("default_material", 7);
    EXPECT_EQ(config->GetSolidCreateMode(), kSCM_Cone);
    EXPECT_EQ(config->GetSideCount(), 12);
    EXPECT_EQ(config->GetDefaultMaterial(), 7);
}

// The shapes as a brush sees them after its constructor's recalculation.
class StartBrushTest : public ::testing::Test {
protected:
    cConfigAppEnv m_Env;
};

TEST_F(StartBrushTest, BoxAfterRecalculate) {
    cBrushPtr<cEditVertexBrush> brush(new cEditVertexBrush);
    ExpectVecExact(brush->GetFace(0).normal, 0, 0, 1);
    // The plane is kept as normal and distance with dot(normal, point) = d: points of the top face
    // have z = 1, which gives 1.
    EXPECT_EQ(brush->GetFace(0).d, 1.0f);
    // The scale is the full extent along each axis, from -1 to 1, and not half of it.
    ExpectVecExact(brush->GetScale(), 2, 2, 2);
    ExpectVecExact(brush->GetCenter(), 0, 0, 0);
    // The radius reaches from the centre to a corner such as (1, 1, 1).
    EXPECT_FLOAT_EQ(brush->GetRadius(), std::sqrt(3.0f));
    EXPECT_EQ(brush->GetFlags() & kBF_InvalidGeom, 0);
    const float normals[6][3] = {{0, 0, 1}, {0, 0, -1}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}};
    for (int i = 0; i < 6; ++i) {
        ExpectVec(brush->GetFace(i).normal, normals[i][0], normals[i][1], normals[i][2]);
        EXPECT_FLOAT_EQ(brush->GetFace(i).d, 1.0f);
    }
    // Six faces with four edges each name 24, and each edge is shared by two faces.
    EXPECT_EQ(brush->GetNumEdges(), 12);
}

TEST_F(StartBrushTest, WedgeSlantedNormal) {
    m_Env.SetKey("solid_create_mode", kSCM_Wedge);
    cBrushPtr<cEditVertexBrush> brush(new cEditVertexBrush);
    const float h = 1.0f / std::sqrt(2.0f);
    // The slope contains the points (-1, 0, 1) and (1, 0, -1) and so passes through the origin.
    // Its normal leans equally towards x and z, and its distance is 0, compared with an absolute
    // tolerance because a relative one means little at zero.
    ExpectVec(brush->GetFace(1).normal, h, 0, h);
    EXPECT_NEAR(brush->GetFace(1).d, 0.0f, 1e-6f);
    EXPECT_EQ(brush->GetFlags() & kBF_InvalidGeom, 0);
}

// Every primitive is a valid solid whose face normals point outward.
TEST_F(StartBrushTest, EveryPrimitiveIsValidAndFacesOutward) {
    for (int mode : {kSCM_Box, kSCM_Wedge, kSCM_Cylinder, kSCM_Cone}) {
        for (int sides : {3, 4, 7, 8, 16}) {
            m_Env.SetKey("solid_create_mode", mode);
            m_Env.SetKey("solid_side_count", sides);
            cBrushPtr<cEditVertexBrush> brush(new cEditVertexBrush);
            EXPECT_EQ(brush->GetFlags() & kBF_InvalidGeom, 0) << mode << " " << sides;
            cDynClassArray<vec3f> centers;
            brush->GetFaceCenters(centers);
            for (int i = 0; i < brush->GetNumFaces(); ++i) {
                const sBrushFace& face = brush->GetFace(i);
                EXPECT_NEAR(Mag(face.normal), 1.0f, 1e-5f);
                // A normal points outward when it forms an acute angle with the line from the
                // brush centre to the face centre, that is, when their dot product is positive.
                EXPECT_GT(Dot(face.normal, centers[i] - brush->GetCenter()), 0.0f) << mode << " face " << i;
            }
        }
    }
}

// Edges appear once each, in order of first use, also on the largest
// primitive: the first side face gives its four edges, every later one the
// edges it does not share with the faces before it.
TEST_F(StartBrushTest, LargestCylinderHasEveryEdgeOnceInOrderOfFirstUse) {
    constexpr int n = 256;
    m_Env.SetKey("solid_create_mode", kSCM_Cylinder);
    m_Env.SetKey("solid_side_count", n);
    cBrushPtr<cEditVertexBrush> brush(new cEditVertexBrush);
    // One edge per side in the lower ring, one in the upper ring and one upright between them, 768
    // in all.
    ASSERT_EQ(brush->GetNumEdges(), 3 * n);
    std::vector<std::pair<int, int>> edges;
    for (int i = 0; i < brush->GetNumEdges(); ++i)
        edges.emplace_back(brush->GetEdge(i).a, brush->GetEdge(i).b);
    // Side 0 has the loop 0, n, n + 1, 1 and gives four edges. Side 1 begins with the upright from
    // 1 to n + 1, already listed as n + 1 to 1, and therefore adds just three.
    const std::vector<std::pair<int, int>> firstFaces = {{0, n},         {n, n + 1}, {n + 1, 1}, {1, 0},
                                                         {n + 1, n + 2}, {n + 2, 2}, {2, 1}};
    const std::vector<std::pair<int, int>> first(edges.begin(), edges.begin() + 7);
    EXPECT_EQ(first, firstFaces);
    // The last side shares both uprights with its neighbours. Its lower edge from 0 back to n - 1
    // closes the ring, and the two ends, which come later, add no edge.
    EXPECT_EQ(edges.back(), std::make_pair(0, n - 1));
    std::set<std::pair<int, int>> unordered;
    // The smaller number goes first, so an edge listed in both directions would fall together in
    // the set and make it smaller than the list.
    for (const auto& [a, b] : edges)
        unordered.emplace(std::min(a, b), std::max(a, b));
    EXPECT_EQ(unordered.size(), edges.size());
}

}  // namespace
