/*
 * Tests how cMultiParm converts its stored types to text, int and float. Small builder functions
 * make a parameter of one type, and a table runs the three conversions on each case. Numbers and
 * vectors are written as text into one static buffer, which the next such conversion overwrites,
 * while a stored text gives back its own pointer.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "quillon/cmdman.h"

namespace {

struct sConversionCase {
    const char* name;
    cMultiParm parm;
    std::string text;
    int integer;
    float real;
};

cMultiParm Int(int v) {
    cMultiParm p;
    p.SetInt(v);
    return p;
}
cMultiParm Float(float v) {
    cMultiParm p;
    p.SetFloat(v);
    return p;
}
cMultiParm Text(const char* v) {
    cMultiParm p;
    p.SetString(v);
    return p;
}
cMultiParm Vector(float x, float y, float z) {
    cMultiParm p;
    p.SetVector(x, y, z);
    return p;
}

class MultiParmTest : public ::testing::TestWithParam<sConversionCase> {};

TEST_P(MultiParmTest, ConvertsToTextIntegerAndFloat) {
    const sConversionCase& c = GetParam();
    // The pointer may lead into the shared buffer, so the text is copied before another conversion
    // can replace it.
    EXPECT_EQ(std::string(static_cast<const char*>(c.parm)), c.text);
    EXPECT_EQ(static_cast<int>(c.parm), c.integer);
    EXPECT_EQ(static_cast<float>(c.parm), c.real);
}

// Float text is the exact decimal value, so 0.1f shows 27 decimals. Conversion to int drops the
// fraction, -2.75 giving -2, and is held to INT_MIN and INT_MAX. Text counts up to the first
// character that is not part of a number, and a vector counts as 0.
INSTANTIATE_TEST_SUITE_P(
    Types, MultiParmTest,
    ::testing::Values(sConversionCase{"None", cMultiParm(), "", 0, 0.0f},
                      sConversionCase{"Int", Int(12), "12", 12, 12.0f},
                      sConversionCase{"NegativeInt", Int(-7), "-7", -7, -7.0f},
                      sConversionCase{"Float", Float(1.5f), "1.5", 1, 1.5f},
                      sConversionCase{"NegativeFloatTruncatesTowardZero", Float(-2.75f), "-2.75", -2, -2.75f},
                      sConversionCase{"FloatWithAllDigits", Float(0.1f), "0.100000001490116119384765625", 0, 0.1f},
                      sConversionCase{"HugeFloatHeldToIntRange", Float(1e20f), "100000002004087734272", INT_MAX, 1e20f},
                      sConversionCase{"HugeNegativeFloat", Float(-1e20f), "-100000002004087734272", INT_MIN, -1e20f},
                      sConversionCase{"TextNumber", Text("12"), "12", 12, 12.0f},
                      sConversionCase{"TextWithTail", Text("3.75abc"), "3.75abc", 3, 3.75f},
                      sConversionCase{"TextWord", Text("abc"), "abc", 0, 0.0f},
                      sConversionCase{"TextBeyondInt", Text("99999999999"), "99999999999", INT_MAX, 99999999999.0f},
                      sConversionCase{"Vector", Vector(1.0f, 2.5f, -3.0f), "1 2.5 -3", 0, 0.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MultiParm, TextConversionOfATextIsItsOwnPointer) {
    const char* text = "hello";
    // Compares addresses, not characters. The text is not copied, so it must live as long as the
    // converted pointer is used.
    EXPECT_EQ(static_cast<const char*>(Text(text)), text);
}

TEST(MultiParm, NumbersAreWrittenIntoTheSharedScratchBuffer) {
    EXPECT_EQ(static_cast<const char*>(Int(5)), cMultiParm::gm_scratch);
    EXPECT_EQ(static_cast<const char*>(Float(5.0f)), cMultiParm::gm_scratch);
    // The float came last and replaced the text of the int. A whole number is written without a
    // decimal point.
    EXPECT_STREQ(cMultiParm::gm_scratch, "5");
    const float v[3] = {0.5f, 0.0f, 7.0f};
    EXPECT_EQ(cMultiParm::VecToTempString(v), cMultiParm::gm_scratch);
    EXPECT_STREQ(cMultiParm::gm_scratch, "0.5 0 7");
}

TEST(MultiParm, NotANumberGivesIntegerZero) {
    // C++ leaves the conversion of a NaN to int undefined, so it needs a fixed result. The text
    // nan is covered as well.
    EXPECT_EQ(static_cast<int>(Float(std::nanf(""))), 0);
    EXPECT_EQ(static_cast<int>(Text("nan")), 0);
}

TEST(MultiParm, TextBeyondFloatRangeGivesInfinity) {
    // 1e300 fits a double but not a float. Unlike the int conversion, this one does not stop at
    // the largest finite value, and it keeps the sign.
    EXPECT_EQ(static_cast<float>(Text("1e300")), HUGE_VALF);
    EXPECT_EQ(static_cast<float>(Text("-1e300")), -HUGE_VALF);
}

}  // namespace
