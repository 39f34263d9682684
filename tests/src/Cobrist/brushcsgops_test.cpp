// The CSG component's geometric operations: intersection, subtraction into
// convex fragments with their face redirects, and the overlap pre-tests.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Cobrist/ibrushcsg.h"
#include "Cobrist/ibrushmat.h"
#include "Cobrist/ibrushset.h"
#include "Cobrist/ifbrush.h"
#include "Cobrist/isolid.h"
#include "Cobrist/ivbrush.h"
#include "cobrist_testbrush.h"
#include "cobrist_world.h"
#include "comtools/apis/ipointer.h"
#include "cpptools/apis/vecinl.h"
#include "csg_support.h"
#include "geomtest.h"
#include "quillon/appobj.h"
#include "quillon/critmsg.h"

namespace {

// Fixture that ties object lifetimes to the test. Box and Hold put what they get into m_Held, so a
// test can stop at a failed ASSERT and TearDown still releases the brushes and brush sets it made.
class BrushCSGOpsTest : public CobristWorldTest {
protected:
    void SetUp() override {
        CobristWorldTest::SetUp();
        m_pCSG = AppGetObj<IBrushCSG>(IID_IBrushCSG);
        ASSERT_NE(m_pCSG, nullptr);
    }
    // Brushes and sets go first, then the CSG component, then the base class tears down the world.
    // The brushes were made in that world, so this order keeps it in place until they have been
    // released.
    void TearDown() override {
        for (IUnknown* object : m_Held)
            object->Release();
        m_pCSG->Release();
        CobristWorldTest::TearDown();
    }

    // A box in no edit space (no snapping), released at the end of the test.
    IEditBrush* Box(const vec3f& center, const vec3f& size, const mat3f& orientation = mat3f(),
                    int32_t space = kNoEditSpace) {
        IEditBrush* box = MakeBox(WR(), space, center, size, orientation);
        m_Held.push_back(box);
        return box;
    }
    // Takes over the caller's reference and passes the pointer through. Null is passed through
    // too, so the result of an operation that may give nothing can be wrapped directly and checked
    // afterwards.
    template <class T>
    T* Hold(T* object) {
        if (object != nullptr)
            m_Held.push_back(object);
        return object;
    }

    IBrushCSG* m_pCSG = nullptr;
    std::vector<IUnknown*> m_Held;
};

// The returned reference is used after the face interface here has been released, so something
// else, such as m_Held or the brush set, must keep the brush alive meanwhile.
const sBrushFace& FaceOf(IEditBrush* brush, int i) {
    cAutoIPtr<IEditFaceBrush> faces(QueryInterfacePtr<IEditFaceBrush>(brush, IID_IEditFaceBrush));
    return faces->GetFace(i);
}

int NumFaces(IEditBrush* brush) {
    cAutoIPtr<IEditFaceBrush> faces(QueryInterfacePtr<IEditFaceBrush>(brush, IID_IEditFaceBrush));
    return faces->GetNumFaces();
}

// Compares planes written as Dot(normal, p) = d. A sign of -1 flips both normal and distance
// before comparing: the plane (0, 0, 1), d = 1 then matches (0, 0, -1), d = -1, the same plane
// seen from its other side.
bool SamePlane(const sBrushFace& a, const sBrushFace& b, float sign) {
    return Dist(a.normal, b.normal * sign) < 1e-3f && std::fabs(a.d - sign * b.d) < 1e-3f;
}

// The faces of s lie at distance 1 from the centre and those of t at 2, so each plane of s cuts
// off a piece that is not empty. Both boxes are in edit space 0, which shows that the fragments
// leave it for kNoEditSpace.
TEST_F(BrushCSGOpsTest, CubeFromTheMiddleOfALargerCubeGivesOneFragmentPerFaceWithRedirects) {
    IEditBrush* t = Box(vec3f(0, 0, 0), vec3f(4, 4, 4), mat3f(), 0);
    IEditBrush* s = Box(vec3f(0, 0, 0), vec3f(2, 2, 2), mat3f(), 0);
    IBrushSet* fragments = Hold(m_pCSG->Subtract(s, t, kEBT_Solid));
    ASSERT_NE(fragments, nullptr);
    ASSERT_EQ(fragments->GetNumBrushes(), NumFaces(s));

    for (int i = 0; i < fragments->GetNumBrushes(); ++i) {
        SCOPED_TRACE(i);
        IEditBrush* f = fragments->AccessBrush(i);
        EXPECT_EQ(f->GetEditSpaceID(), kNoEditSpace);
        // Fragment i lies outside face i of s and inside the faces before it.
        const vec3f centre = VertexCentre(f);
        // The mean of the vertices stands for the whole piece. For the +z face the fragment spans
        // z from 1 to 2, so its centre gives 1.5 against a plane distance of 1.
        EXPECT_GT(Dot(FaceOf(s, i).normal, centre), FaceOf(s, i).d);
        // Each cut works on what the cuts before it left inside, so fragment i must lie behind the
        // planes of all lower-numbered faces. This makes the order of the fragments part of what
        // is tested.
        for (int j = 0; j < i; ++j)
            EXPECT_LT(Dot(FaceOf(s, j).normal, centre), FaceOf(s, j).d);

        cAutoIPtr<ISolidBrush> solid(QueryInterfacePtr<ISolidBrush>(f, IID_ISolidBrush));
        int onCut = 0;
        for (int k = 0; k < NumFaces(f); ++k) {
            SCOPED_TRACE(k);
            IEditBrush* source = nullptr;
            int sourceFace = -1;
            // Here every fragment face lies on a plane of s or t, so each must have a redirect.
            // The loop stops if one is missing, since source and sourceFace would then mean
            // nothing.
            ASSERT_EQ(solid->GetFaceRedirect(k, &source, &sourceFace), 1);
            const sBrushFace& face = FaceOf(f, k);
            if (source == t) {
                EXPECT_TRUE(SamePlane(face, FaceOf(t, sourceFace), 1.0f));
            } else {
                ASSERT_EQ(source, s);
                // The cut faces itself the other way; faces on the planes
                // before it face the same way.
                if (sourceFace == i) {
                    // The fragment lies on the outer side of this plane, so its own outward normal
                    // points back into s. For the cut at z = 1 that is (0, 0, -1) with d = -1,
                    // against (0, 0, 1) with d = 1 on s.
                    EXPECT_TRUE(SamePlane(face, FaceOf(s, i), -1.0f));
                    ++onCut;
                } else {
                    // Planes after i have not yet been applied when fragment i is split off, so
                    // none of its faces can come from them.
                    EXPECT_LT(sourceFace, i);
                    EXPECT_TRUE(SamePlane(face, FaceOf(s, sourceFace), 1.0f));
                }
            }
        }
        // Without this count, a fragment whose faces all came from t or from earlier planes would
        // pass the checks above.
        EXPECT_EQ(onCut, 1);
    }
}

// The target spans 0 to 1 in x and -0.5 to 0.5 in y and z, well within the 4-unit box. The result
// is then a null pointer, not an empty set.
TEST_F(BrushCSGOpsTest, TargetInsideTheSubtractionGivesNothingAndLeavesNothing) {
    IEditBrush* s = Box(vec3f(0, 0, 0), vec3f(4, 4, 4));
    IEditBrush* t = Box(vec3f(0.5f, 0, 0), vec3f(1, 1, 1));
    auto* sink = new cLifeCountSink(false);
    // Connected after both boxes exist, so the sink counts just the temporaries of the
    // subtraction. Some must be created, and as nothing is handed out, as many must be destroyed.
    WR()->Connect(sink);
    EXPECT_EQ(m_pCSG->Subtract(s, t, kEBT_Solid), nullptr);
    EXPECT_GT(sink->m_Created, 0);
    EXPECT_EQ(sink->m_Created, sink->m_Destroyed);
    WR()->Disconnect(sink);
    sink->Release();
}

// The target starts at z = 4.5, beyond the plane z = 1 of face 0. The first cut therefore takes
// all of it and leaves nothing for the other five planes to split. The unchanged volume and centre
// show that it was not trimmed.
TEST_F(BrushCSGOpsTest, TargetOutsideTheFirstPlaneIsOneWholeFragment) {
    IEditBrush* s = Box(vec3f(0, 0, 0), vec3f(2, 2, 2));
    // Face 0 of a box is its +z face.
    ASSERT_GT(FaceOf(s, 0).normal.z, 0.99f);
    IEditBrush* t = Box(vec3f(0, 0, 5), vec3f(1, 1, 1));
    IBrushSet* fragments = Hold(m_pCSG->Subtract(s, t, kEBT_Solid));
    ASSERT_NE(fragments, nullptr);
    ASSERT_EQ(fragments->GetNumBrushes(), 1);
    EXPECT_NEAR(BrushVolume(fragments->AccessBrush(0)), 1.0, 1e-4);
    EXPECT_NEAR(Dist(VertexCentre(fragments->AccessBrush(0)), vec3f(0, 0, 5)), 0.0f, 1e-4f);
}

// A target whose faces are not flat gives fragment faces on neither brush's
// planes: they show no other face and have the default looks, whatever the
// target's face of the same number shows.
TEST_F(BrushCSGOpsTest, FragmentFacesOnNeitherBrushShowNothingAndLookAsDefault) {
    // Serves just as a face source that is neither s nor t, so a redirect copied from the target
    // would be recognised by its pointer.
    IEditBrush* other = Box(vec3f(20, 0, 0), vec3f(1, 1, 1));
    IEditBrush* t = Box(vec3f(0, 0, 0), vec3f(4, 4, 4));
    cAutoIPtr<ISolidBrush> looks(QueryInterfacePtr<ISolidBrush>(t, IID_ISolidBrush));
    for (int face = 0; face < NumFaces(t); ++face) {
        // Each face gets its own material and a redirect, so looks carried over by face number
        // would show up in the fragments.
        looks->SetFaceMaterial(face, 30 + face);
        looks->SetFaceRedirect(face, other, face);
    }
    cAutoIPtr<IEditVertexBrush> vertices(QueryInterfacePtr<IEditVertexBrush>(t, IID_IEditVertexBrush));
    // The offset has a part along each axis, so it moves the corner out of the plane of all three
    // faces that meet there and none of them stays flat.
    vertices->TranslateVertex(0, vec3f(0.3f, 0.2f, 0.6f));
    IEditBrush* s = Box(vec3f(0, 0, 1.5f), vec3f(2, 2, 2));
    IBrushSet* fragments = Hold(m_pCSG->Subtract(s, t, kEBT_Solid));
    ASSERT_NE(fragments, nullptr);
    int onNeither = 0;
    for (int i = 0; i < fragments->GetNumBrushes(); ++i) {
        IEditBrush* fragment = fragments->AccessBrush(i);
        cAutoIPtr<ISolidBrush> solid(QueryInterfacePtr<ISolidBrush>(fragment, IID_ISolidBrush));
        for (int face = 0; face < NumFaces(fragment); ++face) {
            IEditBrush* source = nullptr;
            int sourceFace = -1;
            // A redirect on a fragment may name just the two operands. One that named the other
            // box would mean the target's own redirects had been copied.
            if (solid->GetFaceRedirect(face, &source, &sourceFace) != 0) {
                EXPECT_TRUE(source == s || source == t) << i << " " << face;
                continue;
            }
            ++onNeither;
            int material = 0;
            solid->GetFaceMaterial(face, &material);
            EXPECT_EQ(material, kDefaultFaceMaterial) << i << " " << face;
        }
    }
    // Makes sure the material check above ran at least once; with flat faces throughout, the loop
    // would pass without testing it.
    EXPECT_GT(onNeither, 0);
    // The other box was held first and is released before t, so the redirects are removed while
    // both brushes are still alive.
    for (int face = 0; face < NumFaces(t); ++face)
        looks->ClearFaceRedirect(face);
}

// Redirects are set through ISolidBrush, which fragments of this type do not offer. The
// subtraction must still produce them, in the requested type, without relying on that interface.
TEST_F(BrushCSGOpsTest, FragmentsOfAnotherTypeGetNoRedirects) {
    IEditBrush* s = Box(vec3f(0, 0, 0), vec3f(2, 2, 2));
    IEditBrush* t = Box(vec3f(0, 0, 1), vec3f(3, 3, 3));
    IBrushSet* fragments = Hold(m_pCSG->Subtract(s, t, kEBT_Qmx));
    ASSERT_NE(fragments, nullptr);
    for (int i = 0; i < fragments->GetNumBrushes(); ++i) {
        EXPECT_EQ(fragments->AccessBrush(i)->GetType(), kEBT_Qmx);
        cAutoIPtr<ISolidBrush> solid(QueryInterfacePtr<ISolidBrush>(fragments->AccessBrush(i), IID_ISolidBrush));
        EXPECT_EQ(solid, nullptr);
    }
}

// The boxes share x and y from 0 to 1 and z from -1 to 1, which gives the volume 1 * 1 * 2 = 2.
TEST_F(BrushCSGOpsTest, IntersectGivesTheCommonPartOrNothing) {
    IEditBrush* a = Box(vec3f(0, 0, 0), vec3f(2, 2, 2));
    IEditBrush* b = Box(vec3f(1, 1, 0), vec3f(2, 2, 2));
    IEditBrush* common = Hold(m_pCSG->Intersect(a, b, kEBT_Solid));
    ASSERT_NE(common, nullptr);
    EXPECT_NEAR(BrushVolume(common), 2.0, 1e-4);
    EXPECT_EQ(common->GetEditSpaceID(), kNoEditSpace);

    IEditBrush* far = Box(vec3f(5, 0, 0), vec3f(1, 1, 1));
    auto* sink = new cLifeCountSink(false);
    WR()->Connect(sink);
    EXPECT_EQ(m_pCSG->Intersect(a, far, kEBT_Solid), nullptr);
    // The intersection builds its result brush before it knows whether anything is left, so even
    // boxes that lie apart cost one brush, which must be destroyed again.
    EXPECT_EQ(sink->m_Created, 1);
    EXPECT_EQ(sink->m_Destroyed, 1);
    WR()->Disconnect(sink);
    sink->Release();
}

// What a world sink hears of the temporary brushes: each is created and, unless
// it is handed out, destroyed, in the order the operation makes them.
TEST_F(BrushCSGOpsTest, SinksHearTheTemporariesComeAndGoInOrder) {
    IEditBrush* t = Box(vec3f(0, 0, 0), vec3f(4, 4, 4));
    IEditBrush* through = Box(vec3f(0, 0, 2), vec3f(2, 2, 2));
    IEditBrush* far = Box(vec3f(9, 0, 0), vec3f(2, 2, 2));
    // In the subtraction, brush 0 is the part inside. The top plane of the cutter is at z = 3,
    // above the target's top at 2, so the first piece is empty and its number 1 is used again. The
    // other five faces give pieces 1 to 5, which are handed out, and brush 0 goes last.
    const struct {
        const char* what;
        std::function<void()> run;
        std::vector<std::string> expected;
    } cases[] = {
        // The part inside, then one piece per face of the subtraction: the
        // piece above the target is empty and goes at once, and the next
        // piece takes its ID.
        {"subtract through a face", [&] { Hold(m_pCSG->Subtract(through, t, kEBT_Solid)); },
         Join({Made(0, "none"), Made(1, "none"), Gone(1, "none"), Made(1, "none"), Made(2, "none"), Made(3, "none"),
               Made(4, "none"), Made(5, "none"), Gone(0, "none")})},
        {"intersect", [&] { Hold(m_pCSG->Intersect(t, through, kEBT_Solid)); }, Made(0, "none")},
        {"intersect apart", [&] { m_pCSG->Intersect(t, far, kEBT_Solid); }, Join({Made(0, "none"), Gone(0, "none")})},
    };
    for (const auto& c : cases) {
        // A new sink for each case keeps the events of one operation out of the next one's list.
        // It is connected just around the run, after the operands were made.
        auto* sink = new cLifeSequenceSink;
        WR()->Connect(sink);
        c.run();
        WR()->Disconnect(sink);
        EXPECT_EQ(sink->m_Events, c.expected) << c.what;
        sink->Release();
    }
}

// The plain brush is the second operand in one call and the first in the other. Each refusal must
// return null and report its own message exactly once.
TEST_F(BrushCSGOpsTest, BrushesWithoutFaceGeometryAreRefused) {
    IEditBrush* box = Box(vec3f(0, 0, 0), vec3f(1, 1, 1));
    cTestBrush* plain = CreateTestBrush(WR(), kNoEditSpace);
    Hold(static_cast<IEditBrush*>(plain));
    cCritMsgCapture capture;
    EXPECT_EQ(m_pCSG->Intersect(box, plain, kEBT_Solid), nullptr);
    EXPECT_EQ(m_pCSG->Subtract(plain, box, kEBT_Solid), nullptr);
    EXPECT_EQ(capture.CountOf("Attempt to intersect invalid brush types"), 1u);
    EXPECT_EQ(capture.CountOf("Attempt to subtract invalid brush types"), 1u);
}

// --- random placements ------------------------------------------------------------

mat3f RandomRotation(std::mt19937& rng) {
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
    vec3f axis(unit(rng), unit(rng), unit(rng));
    if (MagSq(axis) < 1e-4f)
        axis = vec3f(0, 0, 1);
    return mat3f(axis, angle(rng));
}

vec3f RandomVec(std::mt19937& rng, float lo, float hi) {
    std::uniform_real_distribution<float> r(lo, hi);
    return vec3f(r(rng), r(rng), r(rng));
}

// Checks the subtraction against the intersection: the fragments' volumes must add up to the
// target's volume less the common part. Together with the pairwise separation this means the
// pieces neither overlap nor leave gaps. The fixed seed makes a failing round repeatable.
TEST_F(BrushCSGOpsTest, FragmentsOfRotatedBoxesAreConvexDisjointAndFillTheDifference) {
    std::mt19937 rng(20261218);
    int cuts = 0;
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE(round);
        IEditBrush* t = Box(RandomVec(rng, -0.5f, 0.5f), RandomVec(rng, 1.0f, 4.0f), RandomRotation(rng));
        IEditBrush* s = Box(RandomVec(rng, -1.5f, 1.5f), RandomVec(rng, 0.5f, 3.0f), RandomRotation(rng));
        const double target = BrushVolume(t);
        IEditBrush* common = Hold(m_pCSG->Intersect(t, s, kEBT_Solid));
        const double expected = target - (common != nullptr ? BrushVolume(common) : 0.0);
        IBrushSet* fragments = Hold(m_pCSG->Subtract(s, t, kEBT_Solid));
        if (fragments == nullptr) {
            // No fragments is right just when the target lies within the subtraction, so the
            // common part must then have the target's whole volume.
            EXPECT_NEAR(expected, 0.0, 1e-3 * target);
            continue;
        }
        // Counts rounds in which the boxes overlap and something remains. Rounds without overlap
        // return the whole target and test little, so the check after the loop demands more than 8
        // real cuts out of 24.
        if (common != nullptr)
            ++cuts;
        double sum = 0.0;
        const int n = fragments->GetNumBrushes();
        for (int i = 0; i < n; ++i) {
            IEditBrush* f = fragments->AccessBrush(i);
            EXPECT_LT(ConvexityError(f), 1e-3) << "fragment " << i;
            EXPECT_EQ(f->GetFlags() & kBF_InvalidGeom, 0) << "fragment " << i;
            sum += BrushVolume(f);
            for (int j = 0; j < i; ++j)
                EXPECT_TRUE(Separated(f, fragments->AccessBrush(j), 0.01)) << i << " and " << j;
        }
        EXPECT_NEAR(sum, expected, 2e-3 * target);
    }
    EXPECT_GT(cuts, 8) << "the placements should mostly overlap";
}

// The test runs one way: a real common volume demands a reported overlap. An overlap reported
// without any volume is accepted, since touching boxes count as overlapping. The answer must also
// not depend on the order of the arguments.
TEST_F(BrushCSGOpsTest, BoxesOverlapAgreesWithTheIntersection) {
    std::mt19937 rng(7);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        IEditBrush* a = Box(RandomVec(rng, -2, 2), RandomVec(rng, 0.5f, 3), RandomRotation(rng));
        IEditBrush* b = Box(RandomVec(rng, -2, 2), RandomVec(rng, 0.5f, 3), RandomRotation(rng));
        IEditBrush* common = Hold(m_pCSG->Intersect(a, b, kEBT_Solid));
        const double volume = common != nullptr ? BrushVolume(common) : 0.0;
        if (volume > 1e-3) {
            EXPECT_TRUE(m_pCSG->BoxesOverlap(a, b));
        }
        if (!m_pCSG->BoxesOverlap(a, b)) {
            EXPECT_LT(volume, 1e-3);
        }
        EXPECT_EQ(m_pCSG->BoxesOverlap(a, b), m_pCSG->BoxesOverlap(b, a));
    }
}

// Two unit boxes have half sizes that add up to 1. A centre distance of exactly 1 still overlaps,
// while 1.001 leaves a gap and does not.
TEST_F(BrushCSGOpsTest, TouchingBoxesOverlapAndSeparatedOnesDoNot) {
    IEditBrush* a = Box(vec3f(0, 0, 0), vec3f(1, 1, 1));
    const struct {
        vec3f position;
        BOOL overlap;
    } cases[] = {
        {vec3f(1, 0, 0), TRUE},  // faces touch: t equals r
        {vec3f(1.001f, 0, 0), FALSE},    {vec3f(0, -1.01f, 0), FALSE},
        {vec3f(0.5f, 0.5f, 0.5f), TRUE}, {vec3f(0, 0, 3), FALSE},
    };
    for (const auto& c : cases) {
        IEditBrush* b = Box(c.position, vec3f(1, 1, 1));
        EXPECT_EQ(m_pCSG->BoxesOverlap(a, b), c.overlap) << c.position.x << " " << c.position.y << " " << c.position.z;
    }
    // Rotated 45 degrees about z, a unit box reaches 0.707 along x.
    IEditBrush* turned = Box(vec3f(1.15f, 0, 0), vec3f(1, 1, 1), mat3f(vec3f(0, 0, 1), 0.7853982f));
    EXPECT_TRUE(m_pCSG->BoxesOverlap(a, turned));
    IEditBrush* away = Box(vec3f(1.25f, 0, 0), vec3f(1, 1, 1), mat3f(vec3f(0, 0, 1), 0.7853982f));
    EXPECT_FALSE(m_pCSG->BoxesOverlap(a, away));
}

// An axis that is off another box's by next to nothing (as a record may hold
// it) makes their edges' cross products as small as the rows' own rounding:
// such an axis tells nothing, and the boxes' faces decide.
TEST_F(BrushCSGOpsTest, NearlyParallelAxesDoNotSeparateOverlappingBoxes) {
    IEditBrush* big = Box(vec3f(0, 0, 0), vec3f(8, 8, 8));
    // The boxes share x from 1.75 to 4, far more than any rounding. The three offsets differ in
    // what their squares become in float: zero, a subnormal number and a normal one.
    for (const float off : {3.85e-34f, 1e-20f, 1e-12f}) {
        mat3f orientation;
        orientation.el[5] = off;  // the second row leans towards z
        IEditBrush* small = Box(vec3f(4.75f, 0, 0), vec3f(6, 4, 4), orientation);
        EXPECT_TRUE(m_pCSG->BoxesOverlap(big, small)) << off;
        EXPECT_TRUE(m_pCSG->BoxesOverlap(small, big)) << off;
    }
}

// A wedge's vertex mean lies below the middle of its height: a box near its
// top edge overlaps it all the same.
TEST_F(BrushCSGOpsTest, BoxesOverlapBoundsTheVerticesNotTheirMean) {
    cConfigKeys keys;
    // The mode is read when a brush is made, so it is set just for the wedge and put back before
    // the next Box call, which must give a real box.
    keys.SetKey("solid_create_mode", kSCM_Wedge);
    IEditBrush* wedge = Box(vec3f(0, 0, 0), vec3f(2, 2, 2));
    keys.SetKey("solid_create_mode", kSCM_Box);
    // Centred on its vertex mean, the wedge reaches from -2/3 to 4/3 along x
    // and z, under the slope x + z = 2/3.
    IEditBrush* nearTop = Box(vec3f(-0.6f, 0, 1.1f), vec3f(0.1f, 0.1f, 0.1f));
    ASSERT_GT(BrushVolume(wedge), 3.9);
    cAutoIPtr<IEditBrush> common(m_pCSG->Intersect(wedge, nearTop, kEBT_Solid));
    ASSERT_NE(common, nullptr);
    EXPECT_TRUE(m_pCSG->BoxesOverlap(wedge, nearTop));
    EXPECT_TRUE(m_pCSG->BoxesOverlap(nearTop, wedge));
    // Starts at z = 1.40, just above the wedge's top at 4/3, so the bounds must not be too
    // generous either.
    IEditBrush* above = Box(vec3f(-0.6f, 0, 1.45f), vec3f(0.1f, 0.1f, 0.1f));
    EXPECT_FALSE(m_pCSG->BoxesOverlap(wedge, above));
}

// Both boxes have the same size, so their radii add up to 2r. Placing them by multiples of the
// radius the brush itself reports puts the limit at 2, whatever that radius is.
TEST_F(BrushCSGOpsTest, SpheresOverlapWhenTheCentresAreCloserThanTheSummedRadii) {
    IEditBrush* a = Box(vec3f(0, 0, 0), vec3f(1, 1, 1));
    const float r = a->GetRadius();
    const struct {
        float distance;  // in radii
        BOOL overlap;
    } cases[] = {{0.0f, TRUE}, {1.5f, TRUE}, {1.99f, TRUE}, {2.01f, FALSE}, {3.0f, FALSE}};
    for (const auto& c : cases) {
        IEditBrush* b = Box(vec3f(c.distance * r, 0, 0), vec3f(1, 1, 1));
        EXPECT_EQ(m_pCSG->SpheresOverlap(a, b), c.overlap) << c.distance;
    }
}

}  // namespace
