// Properties of the CSG operations built on plane cuts: intersections and
// subtractions of turned boxes that share face planes come out closed, with
// the volumes the boxes' overlap gives, and so do the fragments of touching
// subtractions on a level's axis-aligned boxes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Cobrist/ibrushcsg.h"
#include "Cobrist/ibrushset.h"
#include "Cobrist/ifbrush.h"
#include "comtools/apis/ipointer.h"
#include "cpptools/apis/vecinl.h"
#include "csg_support.h"
#include "solid_check.h"

namespace {

constexpr double kVolumeTolerance = 1e-4;
constexpr int kAngles = 40;

class CSGPropertyTest : public CSGWorldTest {
protected:
    // A box of the given size in no edit space (no snapping).
    IEditBrush* TurnedBox(const vec3f& center, const vec3f& size, const mat3f& orientation) {
        return Hold(MakeBox(WR(), kNoEditSpace, center, size, orientation));
    }

    // The k-th of the turns: about an oblique axis, by k / kAngles of a
    // full turn.
    static mat3f Turn(int k) { return mat3f(vec3f(1, 2, 3), static_cast<float>(k * 6.283185307 / kAngles) + 0.01f); }

    // Checks that the brush is a closed solid flagged valid, and no sliver
    // (the cuts here leave none smaller than `least`), and returns its
    // volume.
    static double CheckedVolume(IEditBrush* brush, double least, const std::string& what) {
        cAutoIPtr<IEditFaceBrush> faces(QueryInterfacePtr<IEditFaceBrush>(brush, IID_IEditFaceBrush));
        const sSolidReport report = CheckSolid(faces);
        EXPECT_TRUE(report.closed && report.euler == 2) << what << ": " << report.Describe();
        EXPECT_EQ(brush->GetFlags() & kBF_InvalidGeom, 0) << what;
        EXPECT_GE(report.volume, least) << what;
        return report.volume;
    }
};

// A turned box and its copy moved 1 along its own x axis share four face
// planes; their intersection is half the box.
TEST_F(CSGPropertyTest, IntersectionOfBoxesSharingFacePlanesIsClosedWithTheRightVolume) {
    for (int k = 0; k < kAngles; ++k) {
        const mat3f turn = Turn(k);
        const vec3f center(0.3f, -0.2f, 0.1f);
        IEditBrush* a = TurnedBox(center, vec3f(2, 2, 2), turn);
        IEditBrush* b = TurnedBox(center + turn.Row(0), vec3f(2, 2, 2), turn);
        IEditBrush* result = Hold(m_pCSG->Intersect(a, b, kEBT_Solid));
        ASSERT_NE(result, nullptr) << k;
        const std::string what = "angle " + std::to_string(k);
        EXPECT_NEAR(CheckedVolume(result, 0, what), 4.0, 4.0 * kVolumeTolerance) << what;
    }
}

// A turned box less its copy moved along one of its own axes: disjoint closed
// fragments whose volumes add up to the part of the box the copy leaves.
TEST_F(CSGPropertyTest, SubtractionOfAShiftedCopyGivesClosedDisjointFragments) {
    const float shifts[] = {0.5f, 1.0f, 1.5f};
    for (int k = 0; k < kAngles; ++k) {
        const mat3f turn = Turn(k);
        for (int axis = 0; axis < 3; ++axis) {
            const float shift = shifts[(k + axis) % 3];
            const std::string what =
                "angle " + std::to_string(k) + ", axis " + std::to_string(axis) + ", shift " + std::to_string(shift);
            const vec3f center(-0.4f, 0.7f, 0.2f);
            IEditBrush* t = TurnedBox(center, vec3f(2, 2, 2), turn);
            IEditBrush* s = TurnedBox(center + turn.Row(axis) * shift, vec3f(2, 2, 2), turn);
            IBrushSet* fragments = Hold(m_pCSG->Subtract(s, t, kEBT_Solid));
            ASSERT_NE(fragments, nullptr) << what;
            double sum = 0;
            for (int i = 0; i < fragments->GetNumBrushes(); ++i) {
                IEditBrush* fragment = fragments->AccessBrush(i);
                sum += CheckedVolume(fragment, 0.5, what + ", fragment " + std::to_string(i));
                for (int j = 0; j < i; ++j)
                    EXPECT_TRUE(Separated(fragment, fragments->AccessBrush(j), 1e-4)) << what << ", " << i << j;
            }
            EXPECT_NEAR(sum, 4.0 * shift, 8.0 * kVolumeTolerance) << what;
        }
    }
}

// A level's box with two subtractions that only touch it, one on top of the
// other: cutting by the first and then its fragments by the second leaves
// closed pieces that make up the whole box.
TEST_F(CSGPropertyTest, TouchingSubtractionsOnALevelBoxLeaveItClosedAndWhole) {
    const vec3f lo(-240, -480, -200), hi(-224, -128, 128);
    IEditBrush* box = TurnedBox((lo + hi) * 0.5f, hi - lo, mat3f());
    const vec3f cuts[2][2] = {{vec3f(-224, -384, 16), vec3f(-128, -368, 128)},
                              {vec3f(-224, -384, 0), vec3f(-128, -368, 16)}};
    std::vector<IEditBrush*> pieces{box};
    for (const auto& [cutLo, cutHi] : cuts) {
        IEditBrush* subtraction = TurnedBox((cutLo + cutHi) * 0.5f, cutHi - cutLo, mat3f());
        std::vector<IEditBrush*> next;
        for (IEditBrush* piece : pieces) {
            IBrushSet* fragments = Hold(m_pCSG->Subtract(subtraction, piece, kEBT_Solid));
            ASSERT_NE(fragments, nullptr);
            for (int i = 0; i < fragments->GetNumBrushes(); ++i)
                next.push_back(fragments->AccessBrush(i));
        }
        pieces = next;
    }
    const vec3f size = hi - lo;
    const double whole = static_cast<double>(size.x) * size.y * size.z;
    double sum = 0;
    for (size_t i = 0; i < pieces.size(); ++i)
        sum += CheckedVolume(pieces[i], 1000, "piece " + std::to_string(i));
    EXPECT_NEAR(sum, whole, whole * kVolumeTolerance);
}

}  // namespace
