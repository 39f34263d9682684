/*
 * Checks the vector and matrix maths against cases worked out by hand and against identities that
 * must hold for arbitrary input. Tables carry the cases with known results, while a generator with
 * a fixed seed supplies matrices and rotations for the algebraic checks, so a failure repeats from
 * run to run. A tolerance of zero marks results that must match exactly, such as a product written
 * over one of its own operands.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "cpptools/apis/vecinl.h"
#include "quillon/vecmath.h"

namespace {

constexpr float kPi = 3.14159265358979f;

void ExpectNear(const sVec3f& actual, const sVec3f& expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

void ExpectNear(const sMat3f& actual, const sMat3f& expected, float tolerance = 1e-5f) {
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(actual.el[i], expected.el[i], tolerance) << "element " << i;
}

// Random rotations and vectors from a fixed seed.
class cRandomFrames {
public:
    // The three draws may fill x, y and z in a different order under another compiler, since
    // function arguments have no fixed order of evaluation. Tests can rely on the range, not on
    // particular values.
    vec3f Vector(float range = 10.0f) {
        std::uniform_real_distribution<float> d(-range, range);
        return vec3f(d(m_Engine), d(m_Engine), d(m_Engine));
    }
    mat3f Rotation() {
        vec3f axis = Vector(1.0f);
        // An axis this short has no dependable direction, so the z axis takes its place and the
        // result stays a rotation.
        if (Mag(axis) < 1e-3f)
            axis = vec3f(0, 0, 1);
        std::uniform_real_distribution<float> angle(-kPi, kPi);
        return mat3f(axis, angle(m_Engine));
    }
    // Three independent vectors are in general no rotation, so the product tests cover scaling and
    // shearing as well.
    mat3f Matrix() { return mat3f(Vector(), Vector(), Vector()); }

private:
    std::mt19937 m_Engine{12345};
};

}  // namespace

TEST(VecMath, MagnitudeAndNormalisation) {
    struct sCase {
        vec3f v;
        float length;
        vec3f unit;
    };
    const sCase cases[] = {
        {vec3f(3, 4, 0), 5, vec3f(0.6f, 0.8f, 0)},
        {vec3f(0, -2, 0), 2, vec3f(0, -1, 0)},
        {vec3f(1, 1, 1), std::sqrt(3.0f), vec3f(1, 1, 1) * (1 / std::sqrt(3.0f))},
        {vec3f(0, 0, 0), 0, vec3f(0, 0, 0)},
    };
    // Both forms of Normalize return the length from before the change: (3, 4, 0) gives 5 and
    // becomes (0.6, 0.8, 0). The zero vector gives 0 and stays zero, so it must not be divided by
    // its length.
    for (const sCase& c : cases) {
        EXPECT_FLOAT_EQ(Mag(c.v), c.length);
        ExpectNear(Norm(c.v), c.unit, 1e-6f);
        vec3f member = c.v;
        EXPECT_FLOAT_EQ(member.Normalize(), c.length);
        ExpectNear(member, c.unit, 1e-6f);
        sVec3f plain = c.v;
        EXPECT_FLOAT_EQ(Normalize(&plain), c.length);
        ExpectNear(plain, c.unit, 1e-6f);
    }
    // Starts from a full matrix, so an element that Identity left alone would show.
    sMat3f m = mat3f(vec3f(1, 2, 3), vec3f(4, 5, 6), vec3f(7, 8, 9));
    Identity(&m);
    ExpectNear(m, mat3f(), 0.0f);
}

TEST(VecMath, AxisAngleTurnsRightHanded) {
    struct sCase {
        vec3f axis;
        float angle;
        vec3f in, out;
    };
    // A third of a turn about (1, 1, 1) permutes the axes, which is why x lands exactly on y
    // there.
    const sCase cases[] = {
        {vec3f(0, 0, 1), kPi / 2, vec3f(1, 0, 0), vec3f(0, 1, 0)},
        {vec3f(1, 0, 0), kPi / 2, vec3f(0, 1, 0), vec3f(0, 0, 1)},
        {vec3f(0, 1, 0), kPi / 2, vec3f(0, 0, 1), vec3f(1, 0, 0)},
        {vec3f(0, 0, 5), kPi / 2, vec3f(1, 0, 0), vec3f(0, 1, 0)},  // the axis is normalised
        {vec3f(0, 0, 1), -kPi / 2, vec3f(1, 0, 0), vec3f(0, -1, 0)},
        {vec3f(1, 1, 1), 2 * kPi / 3, vec3f(1, 0, 0), vec3f(0, 1, 0)},
        {vec3f(0, 0, 0), 1.0f, vec3f(1, 2, 3), vec3f(1, 2, 3)},  // no axis: identity
    };
    for (const sCase& c : cases) {
        const mat3f m(c.axis, c.angle);
        ExpectNear(m * c.in, c.out);
        // A rotation leaves its own axis in place; the zero axis names no direction to check.
        if (Mag(c.axis) > 0)
            ExpectNear(m * c.axis, c.axis);
    }
}

TEST(VecMath, AnglesTurnAboutFixedXThenYThenZ) {
    const mat3f bank(vec3f(1, 0, 0), 0.3f);
    const mat3f pitch(vec3f(0, 1, 0), -0.7f);
    const mat3f heading(vec3f(0, 0, 1), 2.1f);
    mat3f expected;
    // Builds heading * (pitch * bank), so the bank acts on a vector first. The second product
    // writes over its own right operand.
    Mult(pitch, bank, &expected);
    Mult(heading, expected, &expected);
    ExpectNear(mat3f(ang3f(0.3f, -0.7f, 2.1f)), expected);
    // Rows are the frame's axes: a heading of 90 degrees points the x axis along y.
    const mat3f facing(ang3f(0, 0, kPi / 2));
    ExpectNear(facing.Row(0), vec3f(0, 1, 0));
    ExpectNear(facing.Row(2), vec3f(0, 0, 1));
}

TEST(VecMath, AnglesRoundTripThroughTheFrame) {
    const int steps = 12;
    for (int i = 0; i <= steps; ++i) {
        for (int j = 1; j < steps; ++j) {
            for (int k = 0; k <= steps; ++k) {
                // The first and third angles stop at 0.999 pi, because pi and -pi are the same
                // turn and could come back with the other sign. The middle one runs from -75 to 75
                // degrees, as j goes from 1 to 11, which keeps it off the poles, where the other
                // two are not unique.
                const ang3f a(-kPi * 0.999f + 2 * kPi * 0.999f * i / steps, -kPi / 2 + kPi * j / steps,
                              -kPi * 0.999f + 2 * kPi * 0.999f * k / steps);
                // Without the cast this line would declare a function named back instead of a
                // variable.
                const ang3f back(mat3f(static_cast<const sAng3f&>(a)));
                EXPECT_NEAR(back.tx, a.tx, 2e-5f);
                EXPECT_NEAR(back.ty, a.ty, 2e-5f);
                EXPECT_NEAR(back.tz, a.tz, 2e-5f);
            }
        }
    }
}

TEST(VecMath, FramesRoundTripThroughTheAnglesAlsoNearGimbalLock) {
    cRandomFrames random;
    std::vector<mat3f> frames;
    for (int i = 0; i < 500; ++i)
        frames.push_back(random.Rotation());
    // Exact poles and pitches just beside them, where the conversion back to angles is most
    // sensitive to rounding.
    const float pitches[] = {kPi / 2, -kPi / 2, kPi / 2 - 1e-3f, -kPi / 2 + 1e-4f, kPi / 2 - 1e-6f};
    for (const float pitch : pitches) {
        for (const float other : {0.0f, 0.4f, -2.5f, 3.1f})
            frames.push_back(mat3f(ang3f(other, pitch, 1.0f - other)));
    }
    // At a pole different angles describe the same frame, so the angles themselves are not
    // compared. They must lie in their ranges, and the frame rebuilt from them must match the
    // first one.
    for (const mat3f& m : frames) {
        const ang3f a(m);
        EXPECT_LE(std::fabs(a.tx), kPi + 1e-6f);
        EXPECT_LE(std::fabs(a.ty), kPi / 2 + 1e-6f);
        EXPECT_LE(std::fabs(a.tz), kPi + 1e-6f);
        ExpectNear(mat3f(static_cast<const sAng3f&>(a)), m, 1e-5f);
    }
}

TEST(VecMath, FramesThatAreNoRotationGiveFiniteAngles) {
    sMat3f zero = {};
    // The camera's frame when looking straight up: the other rows vanish.
    const mat3f straightUp(vec3f(0, 0, 1), vec3f(0, 0, 0), vec3f(0, 0, 0));
    for (const sMat3f& m : {zero, static_cast<const sMat3f&>(straightUp)}) {
        const ang3f a(m);
        EXPECT_TRUE(std::isfinite(a.tx) && std::isfinite(a.ty) && std::isfinite(a.tz));
    }
    // Row 0 is the x axis, here pointing along +z. A positive turn about y takes x towards -z,
    // hence the negative angle.
    EXPECT_NEAR(ang3f(straightUp).ty, -kPi / 2, 1e-6f);
}

TEST(VecMath, MultAppliesTheSecondFrameFirst) {
    cRandomFrames random;
    for (int n = 0; n < 200; ++n) {
        const mat3f a = random.Matrix();
        const mat3f b = random.Matrix();
        const vec3f v = random.Vector();
        mat3f product;
        Mult(a, b, &product);
        // Components reach 10, so an element of the product can reach 300 and the vector 9000.
        // Float steps near 9000 are about 0.001, which is why the tolerances here are wider than
        // the default.
        ExpectNear(product * v, a * (b * v), 1e-2f);
        // Row i of the product is row i of b carried through a, in keeping with rows being a
        // frame's axes.
        for (int i = 0; i < 3; ++i)
            ExpectNear(product.Row(i), a * b.Row(i), 1e-3f);
        // Each operand in turn is also the output. Mult must therefore not overwrite an element
        // that it still has to read.
        mat3f intoA = a;
        Mult(intoA, b, &intoA);
        ExpectNear(intoA, product, 0.0f);
        mat3f intoB = b;
        Mult(a, intoB, &intoB);
        ExpectNear(intoB, product, 0.0f);
    }
    const mat3f m = random.Matrix();
    mat3f same;
    Mult(mat3f(), m, &same);
    ExpectNear(same, m, 0.0f);
    Mult(m, mat3f(), &same);
    ExpectNear(same, m, 0.0f);
}

TEST(VecMath, MultTransDotsTheRowsOfYWithTheRowsOfX) {
    cRandomFrames random;
    for (int n = 0; n < 100; ++n) {
        const mat3f x = random.Matrix();
        const mat3f y = random.Matrix();
        mat3f out;
        MultTrans(x, y, &out);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(out[i][j], Dot(y.Row(i), x.Row(j)), 1e-3f);
        // The output may again be either operand, with exactly the same result.
        mat3f intoX = x;
        MultTrans(intoX, y, &intoX);
        ExpectNear(intoX, out, 0.0f);
        mat3f intoY = y;
        MultTrans(x, intoY, &intoY);
        ExpectNear(intoY, out, 0.0f);
    }
    // The rows of a rotation are orthonormal, so their dot products with one another form the
    // identity.
    const mat3f r = random.Rotation();
    mat3f out;
    MultTrans(r, r, &out);
    ExpectNear(out, mat3f());
}

TEST(VecMath, PolygonNormalOfLoopsClockwiseFromOutsidePointsOutward) {
    struct sCase {
        std::vector<vec3f> loop;
        vec3f normal;
    };
    // The faces of the cube [-1,1]^3, each listed clockwise as seen from outside.
    const sCase cube[] = {
        {{vec3f(-1, -1, 1), vec3f(-1, 1, 1), vec3f(1, 1, 1), vec3f(1, -1, 1)}, vec3f(0, 0, 1)},
        {{vec3f(-1, -1, -1), vec3f(1, -1, -1), vec3f(1, 1, -1), vec3f(-1, 1, -1)}, vec3f(0, 0, -1)},
        {{vec3f(1, -1, -1), vec3f(1, -1, 1), vec3f(1, 1, 1), vec3f(1, 1, -1)}, vec3f(1, 0, 0)},
        {{vec3f(-1, -1, -1), vec3f(-1, 1, -1), vec3f(-1, 1, 1), vec3f(-1, -1, 1)}, vec3f(-1, 0, 0)},
        {{vec3f(-1, 1, -1), vec3f(1, 1, -1), vec3f(1, 1, 1), vec3f(-1, 1, 1)}, vec3f(0, 1, 0)},
        {{vec3f(-1, -1, -1), vec3f(-1, -1, 1), vec3f(1, -1, 1), vec3f(1, -1, -1)}, vec3f(0, -1, 0)},
        // A triangle far from the origin and an irregular pentagon, top faces.
        {{vec3f(1000, 1000, 5), vec3f(1000, 1001, 5), vec3f(1001, 1000, 5)}, vec3f(0, 0, 1)},
        {{vec3f(0, 0, 2), vec3f(-1, 2, 2), vec3f(1, 3, 2), vec3f(3, 2, 2), vec3f(2, -1, 2)}, vec3f(0, 0, 1)},
    };
    // The third argument sets the length of the result: 1 gives the unit normal, 2.5 the same
    // direction at that length. The fourth is a lower bound on the raw normal and is 0 here, so it
    // rejects none of these loops.
    for (const sCase& c : cube) {
        ExpectNear(PolygonNormal(static_cast<int>(c.loop.size()), c.loop.data(), 1.0f, 0.0f), c.normal);
        ExpectNear(PolygonNormal(static_cast<int>(c.loop.size()), c.loop.data(), 2.5f, 0.0f), c.normal * 2.5f);
    }
}

TEST(VecMath, PolygonNormalIsZeroForLoopsWithoutArea) {
    const vec3f square[] = {vec3f(-1, -1, 1), vec3f(-1, 1, 1), vec3f(1, 1, 1), vec3f(1, -1, 1)};
    const vec3f line[] = {vec3f(0, 0, 0), vec3f(1, 1, 1), vec3f(2, 2, 2)};
    const vec3f point[] = {vec3f(3, 3, 3), vec3f(3, 3, 3), vec3f(3, 3, 3)};
    // Fewer than three points enclose no area; with a count of 0 even a null array is accepted.
    ExpectNear(PolygonNormal(2, square, 1.0f, 0.0f), vec3f(), 0.0f);
    ExpectNear(PolygonNormal(0, nullptr, 1.0f, 0.0f), vec3f(), 0.0f);
    ExpectNear(PolygonNormal(3, line, 1.0f, 0.0f), vec3f(), 0.0f);
    ExpectNear(PolygonNormal(3, point, 1.0f, 0.0f), vec3f(), 0.0f);
    // Newell's length for the square is twice its area, 8.
    ExpectNear(PolygonNormal(4, square, 1.0f, 8.5f), vec3f(), 0.0f);
    // The raw length 8 lies below the bound 8.5 above and gave zero; it passes 7.5 and is scaled
    // to 1 as usual.
    ExpectNear(PolygonNormal(4, square, 1.0f, 7.5f), vec3f(0, 0, 1));
}
