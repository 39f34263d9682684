/*
 * Tests the dynamic arrays and the string formatter used for their messages. The arrays are
 * watched from two sides: m_Recorder lists storage requests with the creation and destruction
 * reports, and cTracked logs the construction and destruction of single elements. Both also record
 * the preparation of a test, so they are cleared right before the step to be measured. The
 * parameterised tests near the end pass bad indexes to the checked operations and compare the
 * message each one raises.
 */
#include "cpptools/apis/dynarray.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "da_recorder.h"
#include "quillon/critmsg.h"

namespace {

using Strings = std::vector<std::string>;
using Caps = std::vector<unsigned>;

class DynArray : public ::testing::Test {
protected:
    // The element log and live count are static and would otherwise carry over from the test
    // before.
    void SetUp() override { cTracked::Reset(); }
    // Registers as the observer when built and withdraws when destroyed. As a fixture member it
    // outlives the arrays of the test body, so their last reports still reach it.
    cDARecorder m_Recorder;
};

// Returning by value may copy the array, so tests that compare storage requests clear the recorder
// after this call.
cDynArray<int> MakeInts(std::initializer_list<int> values) {
    cDynArray<int> a;
    for (int v : values)
        a.Append(v);
    return a;
}

std::vector<int> Contents(cDynArray<int>& a) {
    std::vector<int> out;
    for (unsigned i = 0; i < a.Size(); ++i)
        out.push_back(a[i]);
    return out;
}

TEST_F(DynArray, NewArrayIsEmptyAndOnlyReportsItsCreation) {
    {
        cDynArray<int> a;
        cDynArray<double> counted(0);
        EXPECT_EQ(a.Size(), 0u);
        EXPECT_EQ(a.AsPointer(), nullptr);
        EXPECT_EQ(counted.Size(), 0u);
        // A count of zero asks for no storage: there are two "create" entries and no "resize".
        EXPECT_EQ(m_Recorder.Events(), (Strings{"create 4", "create 8"}));
    }
    EXPECT_EQ(m_Recorder.Events(), (Strings{"create 4", "create 8", "destroy", "destroy"}));
}

// Small arrays grow in steps of 4, larger ones by half of their capacity.
TEST_F(DynArray, AppendGrowsByHalfTheCapacity) {
    cDynArray<int> a;
    m_Recorder.Clear();
    for (int i = 0; i < 49; ++i)
        EXPECT_EQ(a.Append(i * 10), static_cast<unsigned>(i));
    // The figures fit half the capacity added and rounded up to a multiple of 4: 12 + 6 = 18
    // becomes 20, and 20 + 10 = 30 becomes 32. The 49th element no longer fits in 48 and brings
    // the step to 72.
    EXPECT_EQ(m_Recorder.Capacities(), (Caps{4, 8, 12, 20, 32, 48, 72}));
    for (int i = 0; i < 49; ++i)
        ASSERT_EQ(a[i], i * 10) << i;
}

// Appending n elements, then deleting them again, asks for storage a number
// of times that grows with the logarithm of n, not with n.
TEST_F(DynArray, LongRunsOfAppendsAndDeletionsResizeRarely) {
    struct sCase {
        unsigned n;
        size_t maxGrowths;
    };
    for (const sCase& c : {sCase{1000, 20}, sCase{100000, 30}}) {
        cDynArray<unsigned> a;
        m_Recorder.Clear();
        for (unsigned i = 0; i < c.n; ++i)
            a.Append(i);
        const size_t growths = m_Recorder.Capacities().size();
        EXPECT_LE(growths, c.maxGrowths) << c.n;
        unsigned sum = 0;
        while (a.Size() > 0) {
            // The last element is read before it is deleted, and deleting at the end leaves no
            // hole to fill.
            sum += a[a.Size() - 1];
            a.FastDeleteItem(a.Size() - 1);
        }
        // For 100000 both sides wrap at 2^32 and still agree. The true sum 4999950000 leaves
        // 704982704; the product 9999900000 leaves 1409965408, and half of that is 704982704.
        // Another n needs checking first, since halving after a wrap does not always give the
        // wrapped half.
        EXPECT_EQ(sum, c.n * (c.n - 1) / 2) << c.n;
        // The recorder was not cleared after the appends, so this limit covers growths and
        // shrinkages together.
        EXPECT_LE(m_Recorder.Capacities().size(), 2 * c.maxGrowths) << c.n;
        EXPECT_EQ(m_Recorder.Capacities().back(), 0u) << c.n;
        EXPECT_EQ(a.AsPointer(), nullptr) << c.n;
    }
}

TEST_F(DynArray, CountedConstructorSetsTheSize) {
    cDynArray<float> a(5);
    EXPECT_EQ(a.Size(), 5u);
    // Room for 5 elements is rounded up to 8, asked for in a single request.
    EXPECT_EQ(m_Recorder.Events(), (Strings{"create 4", "resize 4 8"}));
}

// The storage halves once the count falls to a quarter of it; the last
// element takes the storage with it.
TEST_F(DynArray, StorageShrinksByHalfAtAQuarterAndGoesWithTheLastElement) {
    cDynArray<int> a;
    for (int i = 0; i < 32; ++i)
        a.Append(i);
    m_Recorder.Clear();
    while (a.Size() > 9)
        a.DeleteItem(0u);
    // With a capacity of 32 the quarter is 8, so going down to 9 elements asks for nothing. The
    // next deletion reaches 8 and halves the storage to 16.
    EXPECT_TRUE(m_Recorder.Events().empty());
    a.DeleteItem(0u);
    EXPECT_EQ(m_Recorder.Capacities(), (Caps{16}));
    // Four is a quarter of 16, so the storage halves once more, to 8.
    a.SetSize(4);
    EXPECT_EQ(m_Recorder.Capacities(), (Caps{16, 8}));
    EXPECT_EQ(a.BlockBytes(), 8 * sizeof(int));
    // In all 24 elements were deleted from the front, leaving 24 to 31, and SetSize kept the first
    // four of those.
    EXPECT_EQ(Contents(a), (std::vector<int>{24, 25, 26, 27}));

    cDynArray<int> single = MakeInts({7});
    m_Recorder.Clear();
    single.DeleteItem(0u);
    EXPECT_EQ(m_Recorder.Capacities(), (Caps{0}));
    EXPECT_EQ(single.AsPointer(), nullptr);
    EXPECT_EQ(single.Size(), 0u);
    EXPECT_EQ(single.BlockBytes(), 0u);
}

// A count that goes back and forth, across a step or at any size, keeps its
// storage: only the first append beyond the capacity asks for more.
TEST_F(DynArray, CountGoingBackAndForthKeepsItsStorage) {
    // Starting at 4 the storage is full, so the first append asks for 8. Falling back to 4 of 8
    // stays above a quarter, and the remaining rounds reuse that room.
    for (const int start : {4, 12, 1000}) {
        cDynArray<int> a;
        for (int i = 0; i < start; ++i)
            a.Append(i);
        m_Recorder.Clear();
        for (int round = 0; round < 8; ++round) {
            a.Append(-1);
            a.FastDeleteItem(a.Size() - 1);
        }
        EXPECT_LE(m_Recorder.Capacities().size(), 1u) << start;
        EXPECT_EQ(a.Size(), static_cast<unsigned>(start));
    }
}

TEST_F(DynArray, DeleteItemKeepsTheOrder) {
    struct sCase {
        unsigned index;
        std::vector<int> expected;
    };
    for (const sCase& c : {sCase{0, {2, 3}}, sCase{1, {1, 3}}, sCase{2, {1, 2}}}) {
        cDynArray<int> a = MakeInts({1, 2, 3});
        a.DeleteItem(c.index);
        EXPECT_EQ(Contents(a), c.expected) << "index " << c.index;
    }
}

TEST_F(DynArray, FastDeleteItemMovesTheLastElementIntoTheHole) {
    struct sCase {
        unsigned index;
        std::vector<int> expected;
    };
    // Deleting index 0 of [1, 2, 3] puts 3 in its place and gives [3, 2]. Deleting the last index
    // only drops it.
    for (const sCase& c : {sCase{0, {3, 2}}, sCase{1, {1, 3}}, sCase{2, {1, 2}}}) {
        cDynArray<int> a = MakeInts({1, 2, 3});
        a.FastDeleteItem(c.index);
        EXPECT_EQ(Contents(a), c.expected) << "index " << c.index;
    }
}

TEST_F(DynArray, SetSizeToThePresentCountDoesNothing) {
    cDynClassArray<cTracked> a;
    a.SetSize(3);
    cTracked::Reset();
    m_Recorder.Clear();
    // The result is 1 when the size changed and 0 when it did not, which includes a count that was
    // refused.
    EXPECT_EQ(a.SetSize(3), 0);
    EXPECT_TRUE(cTracked::s_Log.empty());
    EXPECT_TRUE(m_Recorder.Events().empty());
}

TEST_F(DynArray, ShrinkingWithinAStepAsksForNoStorage) {
    cDynArray<int> a = MakeInts({1, 2, 3});
    m_Recorder.Clear();
    // Three elements have storage for 4, so going down to 1 and back to 3 stays within it.
    EXPECT_EQ(a.SetSize(1), 1);
    EXPECT_EQ(a.Size(), 1u);
    EXPECT_TRUE(m_Recorder.Events().empty());
    EXPECT_EQ(a.SetSize(3), 1);
    EXPECT_TRUE(m_Recorder.Events().empty());
    EXPECT_EQ(a[0], 1);
}

// A count just below 2^32 (such as Size () - 1 of an empty array) has no
// capacity that fits in 32 bits: the array refuses it and keeps what it has.
TEST_F(DynArray, ACountBeyondTheLargestCapacityIsRefused) {
    // Rounded up to a multiple of 4, even the smallest of these, 0xFFFFFFFD, becomes 2^32, which
    // wraps to 0 in 32 bits.
    for (unsigned n : {0xFFFFFFFDu, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
        cDynArray<int> a = MakeInts({1, 2});
        EXPECT_EQ(a.SetSize(n), 0) << n;
        ASSERT_EQ(a.Size(), 2u) << n;
        EXPECT_EQ(Contents(a), (std::vector<int>{1, 2})) << n;
    }
    // As an unsigned count -1 is 4294967295. The constructor refuses it too and leaves an empty
    // array.
    cDynArray<int> counted(-1);
    EXPECT_EQ(counted.Size(), 0u);
    EXPECT_EQ(counted.AsPointer(), nullptr);
}

// Elements of a megabyte, so that two billion of them (two petabytes, more
// than a process can address) cannot be had; under AddressSanitizer the
// refused request is noted with a warning line.
struct sMegabyte {
    char bytes[1 << 20];
};

TEST_F(DynArray, StorageThatCannotBeHadThrowsAndLeavesTheArrayAsItWas) {
    cDynArray<sMegabyte> a;
    sMegabyte item;
    item.bytes[0] = 'a';
    a.Append(item);
    // The count 2^31 fits in 32 bits, so it is not refused with a 0 like the counts above; it is
    // the allocation that fails, and that throws.
    EXPECT_THROW(a.SetSize(1u << 31), std::bad_alloc);
    ASSERT_EQ(a.Size(), 1u);
    EXPECT_EQ(a[0].bytes[0], 'a');
    item.bytes[0] = 'b';
    // A further append shows that the old storage and count are still usable after the exception.
    EXPECT_EQ(a.Append(item), 1u);
    EXPECT_EQ(a[1].bytes[0], 'b');
}

struct sPair {
    int a, b;
};

TEST_F(DynArray, ZeroArrayFillsNewSlotsWithZeroBytes) {
    cDynZeroArray<sPair> a;
    a.SetSize(1);
    a[0] = {5, 6};
    a.SetSize(3);
    // Slot 1 gets non-zero bytes and is then cut off and regained. The zeros expected below must
    // therefore be written when the array grows, not just when storage is new.
    a[1] = {7, 8};
    a.SetSize(1);
    a.SetSize(3);
    EXPECT_EQ(a[0].a, 5);
    for (unsigned i = 1; i < 3; ++i) {
        EXPECT_EQ(a[i].a, 0);
        EXPECT_EQ(a[i].b, 0);
    }
    EXPECT_EQ(a.IsValidIndex(2), 1);
    EXPECT_EQ(a.IsValidIndex(3), 0);
}

TEST_F(DynArray, ClassArrayDestroysFromTheEndAndConstructsFreshElements) {
    cDynClassArray<cTracked> a;
    a.Append(cTracked(0));
    a.Append(cTracked(1));
    a.Append(cTracked(2));
    // Filling the array logged temporaries and copies as well, so the log restarts here. The live
    // count restarts with it and no longer matches the elements in the array.
    cTracked::Reset();
    a.SetSize(1);
    EXPECT_EQ(cTracked::s_Log, (Strings{"dtor 2", "dtor 1"}));
    cTracked::Reset();
    a.SetSize(3);
    // Regained slots get the default constructor, whose value is -1; the old values 1 and 2 do not
    // return.
    EXPECT_EQ(cTracked::s_Log, (Strings{"ctor -1", "ctor -1"}));
    EXPECT_EQ(a[0].Value(), 0);
    EXPECT_EQ(a[1].Value(), -1);
    EXPECT_EQ(a[2].Value(), -1);
}

TEST_F(DynArray, ClassArrayDestructorDestroysLastToFirstThenFreesTheBlock) {
    {
        cDynClassArray<cTracked> a;
        for (int i = 0; i < 3; ++i)
            a.Append(cTracked(i));
        cTracked::Reset();
        m_Recorder.Clear();
    }
    EXPECT_EQ(cTracked::s_Log, (Strings{"dtor 2", "dtor 1", "dtor 0"}));
    // The array reports its end before it gives the block back, which shows as a request for
    // capacity 0.
    EXPECT_EQ(m_Recorder.Events(), (Strings{"destroy", "resize " + std::to_string(sizeof(cTracked)) + " 0"}));
}

TEST_F(DynArray, ClassElementsAreMadeAndDestroyedExactlyOnce) {
    {
        cDynClassArray<cTracked> a;
        for (int i = 0; i < 10; ++i)
            a.Append(cTracked(i));
        a.SetSize(13);
        a.SetSize(2);
        cDynClassArray<cTracked> b;
        b = a;
        // The second assignment has to destroy the two elements of b before copying again;
        // otherwise the live count would be too high.
        b = a;
        cDynClassArray<cTracked> c(b);
        // The argument refers to an element of the array being appended to, so its value has to
        // survive whatever the append does to the storage.
        a.Append(a[1]);
        EXPECT_EQ(a[2].Value(), 1);
        // The array a holds the 2 left by SetSize and 1 appended, and b and c hold 2 each, 7 in
        // all.
        EXPECT_EQ(cTracked::s_Live, 2 + 1 + 2 + 2);
    }
    EXPECT_EQ(cTracked::s_Live, 0);
    int made = 0, destroyed = 0;
    // Entries beginning with "dtor" count as destroyed, and "ctor" and "copy" both count as made.
    for (const std::string& entry : cTracked::s_Log)
        (entry.rfind("dtor", 0) == 0 ? destroyed : made)++;
    EXPECT_EQ(made, destroyed);
}

TEST_F(DynArray, AssignmentCopiesEachElementOnceWithoutDefaultConstruction) {
    cDynClassArray<cTracked> source;
    for (int i = 0; i < 6; ++i)
        source.Append(cTracked(i));
    cDynClassArray<cTracked> target;
    target.Append(cTracked(99));
    cTracked::Reset();
    m_Recorder.Clear();
    target = source;
    // The old element goes first, and then each new one is copied straight into its slot. A "ctor"
    // entry here would mean that slots were built and then overwritten.
    EXPECT_EQ(cTracked::s_Log, (Strings{"dtor 99", "copy 0", "copy 1", "copy 2", "copy 3", "copy 4", "copy 5"}));
    // The old storage is given up with a request for 0 before room for 6, rounded up to 8, is
    // asked for.
    EXPECT_EQ(m_Recorder.Capacities(), (Caps{0, 8}));
    EXPECT_EQ(target.Size(), 6u);
    EXPECT_EQ(target[5].Value(), 5);
}

TEST_F(DynArray, AssignmentFromAnEmptyArrayLeavesNoStorage) {
    cDynArray<int> target = MakeInts({1, 2});
    cDynArray<int> empty;
    target = empty;
    EXPECT_EQ(target.Size(), 0u);
    EXPECT_EQ(target.AsPointer(), nullptr);
}

TEST_F(DynArray, SelfAssignmentKeepsTheElements) {
    cDynArray<int> a = MakeInts({1, 2, 3});
    cDynArray<int>& alias = a;
    // Assignment from another array first destroys the target's elements. Done here, that would
    // destroy the source as well, so the array must recognise itself.
    a = alias;
    EXPECT_EQ(Contents(a), (std::vector<int>{1, 2, 3}));
}

TEST_F(DynArray, CopyConstructionMakesAnIndependentArray) {
    cDynArray<int> a = MakeInts({1, 2, 3});
    m_Recorder.Clear();
    cDynArray<int> b(a);
    b[0] = 9;
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(Contents(b), (std::vector<int>{9, 2, 3}));
    // The copy asks once for room for three elements, rounded up to 4, and does not grow step by
    // step.
    EXPECT_EQ(m_Recorder.Events(), (Strings{"create 4", "resize 4 4"}));
}

// Swapped arrays take each other's storage whole: no element is copied and
// each grows on from the other's capacity.
TEST_F(DynArray, SwapExchangesTheStorage) {
    cDynClassArray<cTracked> a, b;
    for (int i = 0; i < 5; ++i)
        a.Append(cTracked(i));
    b.Append(cTracked(9));
    cTracked::Reset();
    m_Recorder.Clear();
    a.Swap(b);
    EXPECT_TRUE(cTracked::s_Log.empty());
    EXPECT_TRUE(m_Recorder.Events().empty());
    ASSERT_EQ(a.Size(), 1u);
    ASSERT_EQ(b.Size(), 5u);
    EXPECT_EQ(a[0].Value(), 9);
    EXPECT_EQ(b[4].Value(), 4);
    for (int i = 5; i < 8; ++i)
        b.Append(cTracked(i));  // within the 8 the five had
    EXPECT_TRUE(m_Recorder.Events().empty());
    a.Append(cTracked(10));
    EXPECT_EQ(b[7].Value(), 7);
    EXPECT_EQ(a[1].Value(), 10);
}

TEST_F(DynArray, AppendOfAnOwnElementSurvivesTheGrowth) {
    // Four elements fill the capacity of 4, so the append has to move to new storage while its
    // argument still refers to the old block. The value must be kept until it is stored.
    cDynArray<int> a = MakeInts({1, 2, 3, 4});
    a.Append(a[2]);
    EXPECT_EQ(Contents(a), (std::vector<int>{1, 2, 3, 4, 3}));
}

// Takes the key first and the element second, with zero meaning equal. The difference has to fit
// in an int, as it does for the small values used here.
int CompareInt(const void* key, const int* element) { return *static_cast<const int*>(key) - *element; }

TEST_F(DynArray, LSearchFindsTheFirstMatch) {
    cDynArray<int> a = MakeInts({4, 7, 9, 7});
    int key = 7;
    EXPECT_EQ(a.LSearch(&key, CompareInt), 1u);
    key = 5;
    // No match gives 0xFFFFFFFF, which cannot be a valid index because the array refuses counts
    // that large.
    EXPECT_EQ(a.LSearch(&key, CompareInt), 0xFFFFFFFFu);
}

int s_Comparisons = 0;
// Calls every element a match, so a search that wrongly looked at one would also return an index.
// It reads neither argument, which lets the test pass a null key.
int CountingCompare(const void*, const int*) {
    ++s_Comparisons;
    return 0;
}

TEST_F(DynArray, LSearchOnAnEmptyArrayCallsNoComparison) {
    cDynArray<int> a;
    s_Comparisons = 0;
    EXPECT_EQ(a.LSearch(nullptr, CountingCompare), 0xFFFFFFFFu);
    EXPECT_EQ(s_Comparisons, 0);
}

TEST_F(DynArray, RawElementsArePlainBytesOfOneBlock) {
    cDynArray<int> a = MakeInts({1, 2, 3});
    int* p = a.AsPointer();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0] + p[1] + p[2], 6);
    cDynArray<int> copy;
    copy = a;
    EXPECT_EQ(std::memcmp(copy.AsPointer(), p, 3 * sizeof(int)), 0);
}

// One bad access: the index the message must name, the line it must carry and the operation to
// run. The line differs for each operation, so it also shows which one raised the message.
struct sRangeCase {
    const char* operation;
    unsigned index;
    int line;
    std::function<void(cDynArray<int>&, unsigned)> run;
};

class DynArrayRange : public ::testing::TestWithParam<sRangeCase> {};

TEST_P(DynArrayRange, OutOfRangeIndexRaisesTheCoreMessageAndChangesNothing) {
    const sRangeCase& c = GetParam();
    cDynArray<int> a = MakeInts({1, 2, 3});
    // Has to exist before the operation runs in order to receive its message.
    cCritMsgCapture capture;
    // The operation returns after raising the message: reads give 0 and deletions do nothing, so
    // the contents can still be compared.
    c.run(a, c.index);
    ASSERT_EQ(capture.Count(), 1u);
    const sCritMsgRecord& record = capture.Messages()[0];
    EXPECT_EQ(record.text, std::string(cFmtStr(cDABaseSrvFns::gm_pszOutOfRange, c.index)));
    EXPECT_EQ(record.file, "dynarray");
    EXPECT_EQ(record.line, c.line);
    EXPECT_EQ(Contents(a), (std::vector<int>{1, 2, 3}));
}

// The two int cases ignore the index passed in and use a literal, because an unsigned argument
// would select the other overload. For a[-1] the message must show 0xFFFFFFFF, the same bits read
// as unsigned. The last lambda makes each operation part of a test name, so the names must be
// unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Operations, DynArrayRange,
    ::testing::Values(
        sRangeCase{"IntIndex", 0xFFFFFFFFu, 381, [](cDynArray<int>& a, unsigned) { EXPECT_EQ(a[-1], 0); }},
        sRangeCase{"UnsignedIndex", 3, 402, [](cDynArray<int>& a, unsigned i) { EXPECT_EQ(a[i], 0); }},
        sRangeCase{"ConstIntIndex", 3, 427,
                   [](cDynArray<int>& a, unsigned) { EXPECT_EQ(static_cast<const cDynArray<int>&>(a)[3], 0); }},
        sRangeCase{"ConstUnsignedIndex", 7, 448,
                   [](cDynArray<int>& a, unsigned i) { EXPECT_EQ(static_cast<const cDynArray<int>&>(a)[i], 0); }},
        sRangeCase{"DeleteItem", 3, 651, [](cDynArray<int>& a, unsigned i) { a.DeleteItem(i); }},
        sRangeCase{"FastDeleteItem", 0x80000000u, 686, [](cDynArray<int>& a, unsigned i) { a.FastDeleteItem(i); }}),
    [](const ::testing::TestParamInfo<sRangeCase>& info) { return std::string(info.param.operation); });

TEST(FmtStr, FormatsIntoItsBuffer) {
    EXPECT_STREQ(cFmtStr("%s %d of %u", "brush", -3, 7u), "brush -3 of 7");
    // Ties the shared format to its exact wording, with the largest index printed as unsigned and
    // not as -1.
    EXPECT_STREQ(cFmtStr(cDABaseSrvFns::gm_pszOutOfRange, 4294967295u),
                 std::string(cFmtStr("Index %u out of range", 4294967295u)).c_str());
}

TEST(FmtStr, LongTextIsCutAt255Characters) {
    const std::string longText(400, 'x');
    const cFmtStr text("%s", longText.c_str());
    // The 255 characters kept and the closing zero make 256 bytes; longer text is cut without an
    // error.
    EXPECT_EQ(std::strlen(text), 255u);
}

}  // namespace
