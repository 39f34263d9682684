/*
 * Checks that SplitCommandLine breaks a line at its spaces inside the caller's own buffer and
 * fills argv with pointers into that buffer. Parameterized cases give the entries that count and
 * the one at index argc, and two plain tests cover the text behind the last entry and a null line.
 * Each argv has kMaxAppArgs + 1 slots and starts zeroed, because the slot at index argc is read
 * too.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "appcore/appcore.h"

namespace {

// Tokens(1, 3) gives "t1 t2 t3"; a range with first above last gives an empty line.
std::string Tokens(int first, int last) {
    std::string line;
    for (int i = first; i <= last; ++i)
        line += (i > first ? " t" : "t") + std::to_string(i);
    return line;
}

std::vector<std::string> TokenList(int first, int last) {
    std::vector<std::string> list;
    for (int i = first; i <= last; ++i)
        list.push_back("t" + std::to_string(i));
    return list;
}

struct sSplitCase {
    const char* name;
    std::string line;
    std::vector<std::string> counted;  // entries 1 to argc - 1
    const char* atCount;               // the entry at index argc, NULL if none
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in place of
// the struct's raw bytes.
void PrintTo(const sSplitCase& c, std::ostream* os) { *os << c.name; }

class SplitCommandLineTest : public testing::TestWithParam<sSplitCase> {};

TEST_P(SplitCommandLineTest, SplitsInPlace) {
    const sSplitCase& c = GetParam();
    // The split writes into the line, so it gets a writable copy; the iterators leave out the
    // terminating zero, which is added by hand.
    std::vector<char> buffer(c.line.begin(), c.line.end());
    buffer.push_back('\0');
    char* argv[kMaxAppArgs + 1] = {};

    const int argc = SplitCommandLine(buffer.data(), argv);

    // The extra one is argv[0], the empty string. A wrong count has to stop the test here, or the
    // loop would index past c.counted.
    ASSERT_EQ(argc, static_cast<int>(c.counted.size()) + 1);
    EXPECT_STREQ(argv[0], "");
    for (int i = 1; i < argc; ++i) {
        EXPECT_EQ(argv[i], c.counted[i - 1]) << "entry " << i;
        EXPECT_TRUE(argv[i] >= buffer.data() && argv[i] < buffer.data() + buffer.size())
            << "entry " << i << " does not point into the line";
    }
    // With 31 tokens argc is 31, argv[0] and t1 to t30, yet argv[31] still points at "t31": stored
    // but not counted.
    if (c.atCount)
        EXPECT_STREQ(argv[argc], c.atCount);
    else
        EXPECT_EQ(argv[argc], nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SplitCommandLineTest,
    testing::Values(
        sSplitCase{"Empty", "", {}, nullptr}, sSplitCase{"OnlySpaces", "    ", {}, nullptr},
        sSplitCase{"OneWord", "editor", {"editor"}, nullptr},
        sSplitCase{"RunsOfSpaces", "  alpha   beta  ", {"alpha", "beta"}, nullptr},
        sSplitCase{"TabsQuotesBackslashesAreOrdinary", "a\tb \"c d\" e\\f", {"a\tb", "\"c", "d\"", "e\\f"}, nullptr},
        sSplitCase{"ThirtyTokensFill", Tokens(1, 30), TokenList(1, 30), nullptr},
        sSplitCase{"ThirtyOneTokensCutOffTheLast", Tokens(1, 31), TokenList(1, 30), "t31"},
        sSplitCase{"ThirtyFiveTokens", Tokens(1, 35), TokenList(1, 30), "t31"}),
    [](const testing::TestParamInfo<sSplitCase>& info) { return std::string(info.param.name); });

TEST(SplitCommandLine, LeavesTheRestOfALongLineUnsplit) {
    std::string line = Tokens(1, 35);
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back('\0');
    char* argv[kMaxAppArgs + 1] = {};

    ASSERT_EQ(SplitCommandLine(buffer.data(), argv), kMaxAppArgs);
    // Steps over "t31" and the zero that ended it, 3 + 1 characters, to reach the text that must
    // still hold its spaces.
    const char* rest = argv[31] + std::string("t31").size() + 1;
    EXPECT_STREQ(rest, "t32 t33 t34 t35");
}

TEST(SplitCommandLine, NoTextSplitsLikeAnEmptyLine) {
    char* argv[kMaxAppArgs + 1] = {};
    EXPECT_EQ(SplitCommandLine(nullptr, argv), 1);
    EXPECT_STREQ(argv[0], "");
    EXPECT_EQ(argv[1], nullptr);
}

}  // namespace
