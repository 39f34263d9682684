/*
 * Checks that ExceptionDump writes an exception's message and the caller's text to standard error
 * and returns the value that selects the handler. The randomizer tests check that the number given
 * at creation or to Seed fixes the sequence. DumpOf and Draw collect the output that the tests
 * compare.
 */
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "quillon/misc.h"

namespace {

// Hands back both results, the captured text as return value and the dump's result through filter.
// Captures of standard error cannot be nested, so it must not run inside another one.
std::string DumpOf(const std::exception_ptr& exception, const char* text, int* filter) {
    ::testing::internal::CaptureStderr();
    *filter = ExceptionDump(exception, text);
    return ::testing::internal::GetCapturedStderr();
}

TEST(ExceptionDump, WritesWhatAndTextAndSelectsTheHandler) {
    int filter = -1;
    std::string out;
    try {
        throw std::runtime_error("disk on fire");
    } catch (...) {
        out = DumpOf(std::current_exception(), "Trapped by the test", &filter);
    }
    EXPECT_EQ(filter, kExceptionExecuteHandler);
    EXPECT_NE(out.find("disk on fire"), std::string::npos);
    EXPECT_NE(out.find("Trapped by the test"), std::string::npos);
}

TEST(ExceptionDump, ExceptionsWithoutWhatAreUnknown) {
    int filter = -1;
    std::string out;
    try {
        // An int carries no what() text, so the dump has only a general wording for it.
        throw 17;
    } catch (...) {
        out = DumpOf(std::current_exception(), "text", &filter);
    }
    EXPECT_EQ(filter, kExceptionExecuteHandler);
    EXPECT_NE(out.find("unknown exception"), std::string::npos);

    // A null exception and a null text are accepted too.
    out = DumpOf(std::exception_ptr(), nullptr, &filter);
    EXPECT_EQ(filter, kExceptionExecuteHandler);
    EXPECT_NE(out.find("unknown exception"), std::string::npos);
}

std::vector<int32_t> Draw(IRandomizer* rand, int n) {
    std::vector<int32_t> values;
    for (int i = 0; i < n; ++i)
        values.push_back(rand->Next());
    return values;
}

TEST(Randomizer, SameKindGivesSameSequenceAndSeedRestartsIt) {
    cAutoIPtr<IRandomizer> a(CreateRandomizer(1));
    cAutoIPtr<IRandomizer> b(CreateRandomizer(1));
    cAutoIPtr<IRandomizer> c(CreateRandomizer(2));
    const std::vector<int32_t> first = Draw(a, 64);
    EXPECT_EQ(first, Draw(b, 64));
    EXPECT_NE(first, Draw(c, 64));
    // Drawing moved the sequence on by 64 values. Seeding with the number used at creation goes
    // back to its start.
    a->Seed(1);
    EXPECT_EQ(first, Draw(a, 64));
}

TEST(Randomizer, ValuesAreNonNegativeAndSpread) {
    cAutoIPtr<IRandomizer> rand(CreateRandomizer(0));
    std::set<int32_t> distinct;
    bool high = false;
    for (int32_t v : Draw(rand, 1000)) {
        EXPECT_GE(v, 0);
        // 0x40000000 is the middle of the non-negative int32 range, so this shows that the upper
        // half is reached.
        high = high || v > 0x40000000;
        distinct.insert(v);
    }
    EXPECT_TRUE(high);
    // Leaves room for at most 9 repeats in the 1000 values.
    EXPECT_GT(distinct.size(), 990u);
}

TEST(Randomizer, GlobalPointerOwnsWhatIsAssignedUntilExit) {
    if (!!g_pRand)  // a repeated run: give back the one of the run before
        g_pRand->Release();
    g_pRand = CreateRandomizer(1);  // released by g_pRand's destructor at exit
    void* unknown = nullptr;
    EXPECT_EQ(g_pRand->QueryInterface(IID_IRandomizer, &unknown), S_OK);
    // Gives back the reference that QueryInterface added, while g_pRand keeps its own.
    static_cast<IUnknown*>(unknown)->Release();
}

}  // namespace
