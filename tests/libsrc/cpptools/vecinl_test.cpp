/*
 * Checks the inline vector and matrix arithmetic for exact float results, including the order in
 * which sums are formed and rounded. Most inputs are small values that binary floats hold exactly,
 * so plain equality can be used; others are picked so that a different order of operations would
 * change the answer. The last test covers a comparison of magnitudes done on bit patterns, whose
 * NaN results differ from those of an ordinary float comparison.
 */
#include "cpptools/apis/vecinl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Compares exactly, without tolerance. It cannot be used for a NaN component, since NaN equals
// nothing, but it accepts -0 for 0.
void ExpectVec(const sVec3f& v, float x, float y, float z) {
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
}

TEST(VecInl, ComponentwiseOperators) {
    const vec3f a(1.5f, -2.0f, 4.0f), b(0.5f, 4.0f, -8.0f);
    ExpectVec(a + b, 2.0f, 2.0f, -4.0f);
    ExpectVec(a - b, 1.0f, -6.0f, 12.0f);
    ExpectVec(a * b, 0.75f, -8.0f, -32.0f);
    ExpectVec(a * 2.0f, 3.0f, -4.0f, 8.0f);
    ExpectVec(a / 2.0f, 0.75f, -1.0f, 2.0f);
    ExpectVec(a / b, 3.0f, -0.5f, -0.5f);
}

TEST(VecInl, DivisionByZeroGivesTheIeeeResults) {
    const vec3f a(1.0f, -1.0f, 0.0f);
    const vec3f q = a / 0.0f;
    EXPECT_EQ(q.x, std::numeric_limits<float>::infinity());
    EXPECT_EQ(q.y, -std::numeric_limits<float>::infinity());
    // 0 / 0 is NaN, while the nonzero components become infinities with their own sign.
    EXPECT_TRUE(std::isnan(q.z));
    const vec3f c = a / vec3f(0.0f, 1.0f, 0.0f);
    EXPECT_EQ(c.x, std::numeric_limits<float>::infinity());
    EXPECT_EQ(c.y, -1.0f);
    EXPECT_TRUE(std::isnan(c.z));
}

TEST(VecInl, MatrixTimesVectorCombinesTheRows) {
    const mat3f m(vec3f(1, 2, 3), vec3f(4, 5, 6), vec3f(7, 8, 9));
    ExpectVec(m * vec3f(1, 0, 0), 1, 2, 3);
    ExpectVec(m * vec3f(0, 0, 1), 7, 8, 9);
    // The vector's components weight the rows, here 1, 1 and 2: the first result is 1 + 4 + 2 * 7
    // = 19.
    ExpectVec(m * vec3f(1, 1, 2), 19, 23, 27);
    // A default matrix acts as the identity.
    ExpectVec(mat3f() * vec3f(0.3f, -0.7f, 11.0f), 0.3f, -0.7f, 11.0f);
    const mat3f turn(vec3f(0, 1, 0), vec3f(-1, 0, 0), vec3f(0, 0, 1));
    ExpectVec(turn * vec3f(1, 0, 0), 0, 1, 0);
}

TEST(VecInl, TransposeSwapsRowsAndColumnsAndInvertsAFrame) {
    const mat3f m(vec3f(1, 2, 3), vec3f(4, 5, 6), vec3f(7, 8, 9));
    sMat3f t;
    Transpose(m, &t);
    const float expected[9] = {1, 4, 7, 2, 5, 8, 3, 6, 9};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(t.el[i], expected[i]) << "element " << i;

    const mat3f frame(vec3f(0, 0, 1), vec3f(1, 0, 0), vec3f(0, 1, 0));
    Transpose(frame, &t);
    // The frame's rows are orthogonal unit vectors, so its transpose undoes it: (2, -3, 5) becomes
    // (-3, 5, 2) and then returns.
    ExpectVec(t * (frame * vec3f(2, -3, 5)), 2, -3, 5);
}

TEST(VecInl, MidpointOfAPointWithItselfIsThePoint) {
    const vec3f a(0.1f, -7.3f, 1e-30f);
    ExpectVec(Midpoint(a, a), a.x, a.y, a.z);
    ExpectVec(Midpoint(vec3f(0, 2, -4), vec3f(1, 4, 4)), 0.5f, 3.0f, 0.0f);
}

TEST(VecInl, DotSumsInOrder) {
    EXPECT_EQ(Dot(vec3f(1, 2, 3), vec3f(4, -5, 6)), 12.0f);
    // (1e8 - 1e8) + 1 is 1; summed the other way round the 1 would be lost.
    EXPECT_EQ(Dot(vec3f(1e8f, 1.0f, 1.0f), vec3f(1.0f, -1e8f, 1.0f)), 1.0f);
}

TEST(VecInl, CrossProduct) {
    ExpectVec(Cross(vec3f(1, 0, 0), vec3f(0, 1, 0)), 0, 0, 1);
    ExpectVec(Cross(vec3f(0, 1, 0), vec3f(1, 0, 0)), 0, 0, -1);
    ExpectVec(Cross(vec3f(2, -3, 5), vec3f(2, -3, 5)), 0, 0, 0);
}

TEST(VecInl, MagSqRoundsTheFirstTwoSquaresToFloat) {
    EXPECT_EQ(Sq(-3.0f), 9.0f);
    EXPECT_EQ(MagSq(vec3f(1, 2, 2)), 9.0f);
    // 2^24 + 1 rounds to 2^24 before the third square is added, which rounds
    // away again: 2^24, where an exact sum would give 2^24 + 2.
    EXPECT_EQ(MagSq(vec3f(4096.0f, 1.0f, 1.0f)), 16777216.0f);
    // The difference is (4096, 1, 1), so the sum rounds just as above.
    EXPECT_EQ(DistSq(vec3f(4097.0f, 2.0f, 3.0f), vec3f(1.0f, 1.0f, 2.0f)), 16777216.0f);
}

TEST(VecInl, DistIsTheCoreMagnitudeOfTheDifference) {
    const vec3f a(1, 2, 3), b(4, 6, 3);
    EXPECT_EQ(Dist(a, b), 5.0f);
    EXPECT_EQ(Dist(a, b), Mag(a - b));
    EXPECT_EQ(Dist(a, a), 0.0f);
}

struct sAbsCase {
    float a, b;
    int expected;
};

// Clearing the sign bit leaves patterns that order like magnitudes, with NaN above infinity. A NaN
// on the left is therefore not less or equal to inf, yet 1 and inf both are to a NaN on the right.
TEST(VecInl, AbsLessEqualComparesMaskedBitPatterns) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const sAbsCase cases[] = {
        {0.0f, -0.0f, 1},
        {-0.0f, 0.0f, 1},
        {-3.0f, 3.0f, 1},
        {std::nextafter(3.0f, 4.0f), 3.0f, 0},
        {-std::nextafter(3.0f, 4.0f), -3.0f, 0},
        {2.0f, -3.0f, 1},
        {-inf, inf, 1},
        {inf, 1e38f, 0},
        {nan, inf, 0},
        {nan, 1.0f, 0},
        {-nan, 0.0f, 0},
        {1.0f, nan, 1},
        {inf, nan, 1},
        {-inf, -nan, 1},
    };
    for (const sAbsCase& c : cases)
        EXPECT_EQ(AbsLessEqual(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

}  // namespace
