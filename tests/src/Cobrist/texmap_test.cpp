/*
 * Pins down the arithmetic of ComputeFaceTexCoords and the order in which SolidTypeOfFlags weighs
 * its flags, with plain calls that need no world. The expected values follow one path: project the
 * position onto a plane chosen by the normal, translate, rotate, then divide by the scale after
 * taking off a base of whole repeats. That base comes from the first vertex and is shared by the
 * whole face, which is why several tests pass two positions and expect the second outside 0 to 1.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Cobrist/BrushSolid.h"

namespace {

// With 2 units to a repeat, x = 3 is 1.5 repeats and loses a base of 1, giving 0.5. The vertex at
// x = 7 is 3.5 repeats and loses the same 1, giving 2.5; a base of its own would give 0.5 and
// collapse the edge.
TEST(FaceTexCoords, FirstVertexLiesInTheFirstRepeat) {
    const vec3f positions[] = {{3, 5, 0}, {7, 5, 0}};
    vec2f uv[2];
    ComputeFaceTexCoords(kDefaultFaceAttribs, 2, positions, vec3f(0, 0, 1), uv);
    EXPECT_EQ(uv[0].x, 0.5f);
    EXPECT_EQ(uv[0].y, 0.5f);
    EXPECT_EQ(uv[1].x, 2.5f);
    EXPECT_EQ(uv[1].y, 0.5f);
}

TEST(FaceTexCoords, NegativeCoordinatesAreShiftedUpByWholeRepeats) {
    const vec3f positions[] = {{-1, -5, 0}, {-3, -5, 0}};
    vec2f uv[2];
    ComputeFaceTexCoords(kDefaultFaceAttribs, 2, positions, vec3f(0, 0, -1), uv);
    // -0.5 repeats: base -1; -2.5 repeats: base -3.
    EXPECT_EQ(uv[0].x, 0.5f);
    EXPECT_EQ(uv[0].y, 0.5f);
    // The base is still the first vertex's: -3 is -1.5 repeats, and taking off -1 leaves -0.5.
    EXPECT_EQ(uv[1].x, -0.5f);
    EXPECT_EQ(uv[1].y, 0.5f);
}

TEST(FaceTexCoords, ThePlaneOfTheDominantAxisIsProjected) {
    // With one repeat per 100 units the first coordinates are the projected
    // components divided by 100.
    const sBrushMaterialAttribs attribs = {vec2f(0.0f, 0.0f), 0.0f, vec2f(100.0f, 100.0f)};
    // Three different components, so each result tells which one was projected. All are below 100,
    // so the base is 0 and nothing is taken off.
    const vec3f position(10, 20, 30);
    struct sCase {
        vec3f normal;
        float u, v;
    };
    // On a tie x wins over y and z, and y wins over z. A dominant x leaves (y, z), y leaves (x, z)
    // and z leaves (x, y), whatever the sign.
    const sCase cases[] = {
        {{0.6f, 0.8f, 0.0f}, 10, 30},       {{0.8f, 0.6f, 0.0f}, 20, 30},  {{0.7071f, 0.7071f, 0.0f}, 20, 30},
        {{0.0f, 0.7071f, 0.7071f}, 10, 30}, {{0.0f, 0.0f, -1.0f}, 10, 20}, {{0.5f, 0.5f, 0.5f}, 20, 30},
        {{0.7071f, 0.0f, 0.7071f}, 20, 30},
    };
    for (const sCase& c : cases) {
        vec2f uv;
        ComputeFaceTexCoords(attribs, 1, &position, c.normal, &uv);
        EXPECT_EQ(uv.x, c.u / 100.0f) << c.normal.x << " " << c.normal.y << " " << c.normal.z;
        EXPECT_EQ(uv.y, c.v / 100.0f) << c.normal.x << " " << c.normal.y << " " << c.normal.z;
    }
}

TEST(FaceTexCoords, TranslationComesBeforeTheRotation) {
    // (1, 0) + (1, 1) turned a quarter gives (-1, 2); turning first and then
    // translating would give (1, 2).
    const sBrushMaterialAttribs attribs = {vec2f(1.0f, 1.0f), static_cast<float>(M_PI / 2), vec2f(4.0f, 4.0f)};
    const vec3f positions[] = {{1, 0, 0}, {3, 0, 0}};
    vec2f uv[2];
    ComputeFaceTexCoords(attribs, 2, positions, vec3f(0, 0, 1), uv);
    EXPECT_NEAR(uv[0].x, 0.75f, 1e-6f);
    EXPECT_NEAR(uv[0].y, 0.5f, 1e-6f);
    // (3, 0) + (1, 1) turns into (-1, 4). Over 4 that is (-0.25, 1), and the first vertex's base
    // of (-1, 0) makes it (0.75, 1).
    EXPECT_NEAR(uv[1].x, 0.75f, 1e-6f);
    EXPECT_NEAR(uv[1].y, 1.0f, 1e-6f);
}

// The coordinates are those of the formula as it stands (cosine, sine, the
// floor of a quotient, quotients), to the bit, whatever the scale, turn and
// position: zeros of either sign and large coordinates included.
TEST(FaceTexCoords, EveryScaleAndTurnGivesTheFormulasBits) {
    // The base is multiplied back and subtracted before the division. Subtracting it from the
    // quotient is the same on paper but may round differently.
    const auto reference = [](const sBrushMaterialAttribs& a, const vec3f& p) {
        const float pu = p.x + a.translation.x, pv = p.y + a.translation.y;
        const float cr = std::cos(a.rotation), sr = std::sin(a.rotation);
        const float u = cr * pu - sr * pv, v = sr * pu + cr * pv;
        const float bu = std::floor(u / a.scale.x), bv = std::floor(v / a.scale.y);
        return vec2f((u - bu * a.scale.x) / a.scale.x, (v - bv * a.scale.y) / a.scale.y);
    };
    const float scales[] = {2.0f, 0.5f, 64.0f, 3.0f, 1e-3f, -4.0f};
    const float turns[] = {0.0f, -0.0f, 0.3f, static_cast<float>(M_PI / 2)};
    const vec3f positions[] = {{0.0f, 0.0f, 0.0f},    {-0.0f, -0.0f, 0.0f},   {-1.0f, 3.0f, 0.0f},
                               {1e7f, -3.3e6f, 0.0f}, {-0.75f, 0.125f, 0.0f}, {4093.9f, -8190.1f, 0.0f}};
    const vec2f shifts[] = {{0.0f, 0.0f}, {0.25f, -0.5f}};
    for (const float scale : scales)
        for (const float turn : turns)
            for (const vec3f& position : positions)
                for (const vec2f& shift : shifts) {
                    const sBrushMaterialAttribs attribs = {shift, turn, vec2f(scale, scale * 2)};
                    vec2f uv;
                    ComputeFaceTexCoords(attribs, 1, &position, vec3f(0, 0, 1), &uv);
                    const vec2f expected = reference(attribs, position);
                    // Bytes are compared because == takes 0.0f and -0.0f as equal.
                    EXPECT_EQ(std::memcmp(&uv, &expected, sizeof uv), 0)
                        << "scale " << scale << ", turn " << turn << ", at " << position.x << " " << position.y << ": "
                        << uv.x << " " << uv.y << " for " << expected.x << " " << expected.y;
                }
}

TEST(SolidType, DerivedFromTheFlagsInOrder) {
    struct sCase {
        int32_t flags;
        eSolidType type;
    };
    // Subtraction with hollow comes first, then either of them alone, and cut counts only without
    // both: 0x6 is a subtraction and 0x44 is hollow.
    const sCase cases[] = {
        {0x42, kST_HollowSubtraction},
        {0x46, kST_HollowSubtraction},
        {0x2, kST_Subtraction},
        {0x6, kST_Subtraction},
        {0x40, kST_Hollow},
        {0x44, kST_Hollow},
        {0x4, kST_Cut},
        {0x0, kST_Plain},
        {0x8, kST_Plain},
        {0x80, kST_Plain},
        {0x10, kST_Plain},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(SolidTypeOfFlags(c.flags), c.type) << std::hex << c.flags;
}

}  // namespace
