/*
 * Exercises an open-addressing hash table with a prime slot count: probing, deletion marks,
 * growth, copying, iteration and refused allocations. An identity hash lets a test choose a key's
 * first slot, and a derived table exposes the slot count, the status vector and the probe results,
 * so many checks compare slots worked out by hand. Those numbers rest on the 11 slots that the
 * default hint of 10 gives. One long run compares the table with a std::map, and the last two
 * tests use megabyte entries to make allocation fail.
 */
#include "cpptools/apis/hashpp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "quillon/critmsg.h"
#include "quillon/hashfns.h"

namespace {

// The key itself is the hash, so that tests can place keys on chosen slots.
class cIdentityHash {
public:
    // The cast wraps negative keys to large unsigned values, so -1 hashes to 4294967295 and the
    // slot is taken from that number, not from a signed remainder.
    static unsigned Hash(const int& key) { return static_cast<unsigned>(key); }
    static int IsEqual(const int& a, const int& b) { return a == b; }
};

// Opens the table's inner state to the tests.
template <class V, class F>
class cOpenTable : public cHashTable<int, V, F> {
    typedef cHashTable<int, V, F> tBase;

public:
    explicit cOpenTable(int hint = 10) : tBase(hint) {}

    int Slots() const { return this->size; }
    int SizeLog2() const { return this->sizelog2; }
    int Deleted() const { return this->deleted; }
    int Status(int slot) const { return this->statvec[slot]; }
    // Copies the status vector, so a snapshot stays comparable after the table changes. A slot
    // reads 0 when empty and 1 when its entry was deleted.
    std::vector<int> Statuses() const { return std::vector<int>(this->statvec, this->statvec + this->size); }
    long GrowTo(int n) { return this->Grow(n); }
    int FindIndex(int key) const { return this->find_index(key); }
    // The slot holding the key, or -1.
    int SlotOf(int key) const {
        int index = -1;
        return this->find_elem(key, &index) ? index : -1;
    }
    // find_elem writes the slot where probing ended even when it fails, so its result is ignored
    // here and the index shows where an absent key's search stopped.
    int LastProbed(int key) const {
        int index = -1;
        this->find_elem(key, &index);
        return index;
    }
};

typedef cOpenTable<int, cIdentityHash> tIdTable;

std::vector<int> KeysInIterationOrder(const cHashTable<int, int, cIdentityHash>& table) {
    std::vector<int> keys;
    for (cHashIter<int, int, cIdentityHash> it = table.Iter(); !it.Done(); it.Next())
        keys.push_back(it.Key());
    return keys;
}

TEST(HashTable, HintTenGivesElevenEmptySlots) {
    tIdTable table;
    EXPECT_EQ(table.Slots(), 11);
    EXPECT_EQ(table.SizeLog2(), cHashHelperFunctions::hashlog2(11));
    EXPECT_EQ(table.Count(), 0);
    EXPECT_EQ(table.Iter().Done(), 1);
    EXPECT_EQ((cHashIter<int, int, cIdentityHash>().Done()), 1);
}

TEST(HashTable, HintIsRaisedToThePrimeAtOrAboveIt) {
    struct sCase {
        int hint, slots;
    };
    // An exact prime is kept (11 stays 11), 12 goes to 13, and 24 passes over 25 to 28 to reach
    // 29. A hint of 0 still gives 2 slots, so the modulo has a divisor.
    for (const sCase& c : {sCase{10, 11}, sCase{11, 11}, sCase{12, 13}, sCase{24, 29}, sCase{0, 2}})
        EXPECT_EQ(tIdTable(c.hint).Slots(), c.slots) << "hint " << c.hint;
}

// With 11 slots and hashlog2 3, key k starts at k mod 11 and steps by
// 1 << (k mod 3), wrapping below 11.
TEST(HashTable, KeysFollowTheDoubleHashingProbeSequence) {
    struct sCase {
        int key, slot;
    };
    const sCase cases[] = {
        {0, 0},   // first slot free
        {11, 4},  // 0 used; step 1 << 2
        {22, 2},  // 0 used; step 1 << 1
        {33, 1},  // 0 used; step 1 << 0
        {44, 8},  // 0, 4 used; step 4
        {18, 7},  // first slot free
        {7, 9},   // 7 used; step 2
        {29, 3},  // 7 used, step 4: 11 wraps to 0 (used), then 4 (used), 8 (used), 12 wraps to 1 (used), 5
    };
    tIdTable table;
    // Insertion order matters, because a key's slot depends on which slots earlier keys took.
    // Eight keys also fit without growth: the load reaches at most 8 * 100 = 800 against 11 * 80 =
    // 880, so the slot count stays 11.
    for (const sCase& c : cases)
        table.Insert(c.key, c.key * 10);
    EXPECT_EQ(table.SlotOf(0), 0);
    EXPECT_EQ(table.SlotOf(11), 4);
    EXPECT_EQ(table.SlotOf(22), 2);
    EXPECT_EQ(table.SlotOf(33), 1);
    EXPECT_EQ(table.SlotOf(44), 8);
    EXPECT_EQ(table.SlotOf(18), 7);
    EXPECT_EQ(table.SlotOf(7), 9);
    EXPECT_EQ(table.SlotOf(29), 5);
    EXPECT_EQ(KeysInIterationOrder(table), (std::vector<int>{0, 33, 22, 11, 29, 18, 44, 7}));
    for (const sCase& c : cases) {
        int value = 0;
        EXPECT_EQ(table.Lookup(c.key, &value), 1);
        EXPECT_EQ(value, c.key * 10);
    }
}

TEST(HashTable, FirstSlotIsTheHashAsUnsignedModuloTheSlotCount) {
    {
        tIdTable table;
        table.Insert(-1, 5);  // 4294967295 mod 11 = 3
        EXPECT_EQ(table.SlotOf(-1), 3);
    }
    // Each key alone in a table of each size, hashes at the ends of the
    // range included, and in a copy and after a clear to another size.
    const unsigned hashes[] = {0u,     1u,          10u,         11u,         12u,         65535u,
                               65536u, 2147483647u, 2147483648u, 4294967294u, 4294967295u, 2654435769u};
    for (const int hint : {2, 3, 10, 97, 1000, 65536, 100003}) {
        for (const unsigned hash : hashes) {
            const int key = static_cast<int>(hash);
            tIdTable table(hint);
            table.Insert(key, 1);
            const unsigned slots = static_cast<unsigned>(table.Slots());
            // For hint 10 and hash 65536 the slot is 65536 mod 11 = 9. Clearing with hint 30 gives
            // 31 slots, and the same key must then go to 65536 mod 31 = 2, so whatever the table
            // keeps for its modulo has to follow the slot count.
            EXPECT_EQ(table.SlotOf(key), static_cast<int>(hash % slots)) << hint << " " << hash;
            const tIdTable copy(table);
            EXPECT_EQ(copy.SlotOf(key), static_cast<int>(hash % slots)) << hint << " " << hash;
            table.Clear(hint + 20);
            table.Insert(key, 1);
            const unsigned cleared = static_cast<unsigned>(table.Slots());
            EXPECT_EQ(table.SlotOf(key), static_cast<int>(hash % cleared)) << hint << " " << hash;
        }
    }
}

TEST(HashTable, IntPolicyUsesTheCoreHash) {
    for (int key : {1, 2, 1000, -7}) {
        cOpenTable<int, cHashTableFunctions<int>> fresh;
        fresh.Insert(key, 0);
        EXPECT_EQ(fresh.SlotOf(key), static_cast<int>(cHashFunctions::Hash(key) % 11u)) << "key " << key;
    }
}

// Neighbouring objects, whose addresses differ in the low bits only, are
// told apart; the blocks' sizes follow the slot count.
TEST(HashTable, PointersAreKeysByIdentity) {
    const int objects[40] = {};
    cHashTable<const int*, int, cHashTableFunctions<const int*>> table(10);
    // Forty entries exceed the load limit of 11 slots, so growth happens on the way and must
    // reinsert the pointers by the same hash.
    for (int i = 0; i < 40; ++i)
        table.Insert(&objects[i], i);
    for (int i = 0; i < 40; ++i) {
        int value = -1;
        EXPECT_EQ(table.Lookup(&objects[i], &value), 1);
        EXPECT_EQ(value, i);
    }
    EXPECT_EQ(table.HasKey(objects + 40), 0);
    EXPECT_EQ(table.SlotBlockBytes(), table.StateBlockBytes() * sizeof(sHashElem<const int*, int>));
}

TEST(HashTable, LookupPassesDeletedSlotsAndStopsAtTheFirstEmptyOne) {
    tIdTable table;
    table.Insert(0, 1);
    table.Insert(11, 2);  // slot 4, behind 0
    EXPECT_EQ(table.Delete(0), 0);
    // Emptying slot 0 instead of marking it would cut key 11 off, since its search starts at 0 and
    // stops at an empty slot.
    EXPECT_EQ(table.Status(0), 1);
    EXPECT_EQ(table.SlotOf(11), 4);
    EXPECT_EQ(table.LastProbed(22), 2);  // 0 deleted, 2 empty
    EXPECT_EQ(table.HasKey(22), 0);
}

TEST(HashTable, InsertReusesTheFirstMarkedSlotOnTheSequence) {
    tIdTable table;
    table.Insert(0, 1);
    table.Insert(11, 2);
    table.Delete(0);
    EXPECT_EQ(table.Deleted(), 1);
    EXPECT_EQ(table.FindIndex(22), 0);
    // Key 22 would otherwise lie on slot 2. Taking over the marked slot also removes the mark, so
    // the deleted count falls back to 0 while Count goes from 1 to 2.
    table.Insert(22, 3);
    EXPECT_EQ(table.SlotOf(22), 0);
    EXPECT_EQ(table.Deleted(), 0);
    EXPECT_EQ(table.Count(), 2);
}

struct sLoadCase {
    int used, deleted, slotsAfterInsert, deletedAfterInsert;
};

class HashTableLoad : public ::testing::TestWithParam<sLoadCase> {};

// Used and deleted slots are counted together before the insertion. Above 80 percent the table
// grows, or is rebuilt at its size when the marks are at least as many as the entries.
TEST_P(HashTableLoad, InsertGrowsOrRebuildsAtEightyPercent) {
    const sLoadCase& c = GetParam();
    tIdTable table;
    // Keys below 11 land on separate slots. Even 9 of them leave the table at 11 slots, since the
    // ninth insertion still sees 800 <= 880; the assertion below guards that.
    for (int key = 0; key < c.used + c.deleted; ++key)
        table.Insert(key, key);
    for (int key = 0; key < c.deleted; ++key)
        table.Delete(key);
    ASSERT_EQ(table.Slots(), 11);
    // Key 100 starts at slot 1 (100 mod 11). With 2 used and 6 deleted, slot 1 carries a mark and
    // is reused, so 5 of the 6 marks remain.
    table.Insert(100, 100);
    EXPECT_EQ(table.Slots(), c.slotsAfterInsert);
    EXPECT_EQ(table.Deleted(), c.deletedAfterInsert);
    EXPECT_EQ(table.Count(), c.used + 1);
    for (int key = c.deleted; key < c.used + c.deleted; ++key)
        EXPECT_EQ(table.HasKey(key), 1) << "key " << key;
    EXPECT_EQ(table.HasKey(100), 1);
    for (int key = 0; key < c.deleted; ++key)
        EXPECT_EQ(table.HasKey(key), 0) << "key " << key;
}

INSTANTIATE_TEST_SUITE_P(Cases, HashTableLoad,
                         ::testing::Values(sLoadCase{8, 0, 11, 0},    // 800 <= 880: no growth
                                           sLoadCase{9, 0, 23, 0},    // 11 + 9 * 100 / 80 = 22, prime 23
                                           sLoadCase{4, 5, 11, 0},    // deleted >= count: rebuild at 11
                                           sLoadCase{5, 4, 17, 0},    // 11 + 5 * 100 / 80 = 17
                                           sLoadCase{2, 6, 11, 5}));  // 800: no rebuild, marks stay

TEST(HashTable, GrowReinsertsInOldSlotOrder) {
    tIdTable table;
    // 47 goes in before 1 so that insertion order and slot order differ: had growth followed
    // insertion order, 47 would take slot 1 of 23 and key 1 would step on to slot 3.
    table.Insert(47, 1);  // slot 3 of 11
    table.Insert(1, 2);   // slot 1 of 11
    EXPECT_EQ(table.GrowTo(23), S_OK);
    EXPECT_EQ(table.Slots(), 23);
    EXPECT_EQ(table.Deleted(), 0);
    // Both start at slot 1 of 23; key 1 came from the lower old slot, so it
    // is reinserted first and keeps slot 1, and 47 steps on by 1 << 3.
    EXPECT_EQ(table.SlotOf(1), 1);
    EXPECT_EQ(table.SlotOf(47), 9);
    EXPECT_EQ(KeysInIterationOrder(table), (std::vector<int>{1, 47}));
}

TEST(HashTable, SetReplacesOrInserts) {
    tIdTable table;
    // Set answers 0 when it inserted the key and 1 when it replaced a value; only the insertion
    // raises the count.
    EXPECT_EQ(table.Set(5, 50), 0);
    EXPECT_EQ(table.Count(), 1);
    EXPECT_EQ(table.Set(5, 55), 1);
    EXPECT_EQ(table.Count(), 1);
    EXPECT_EQ(table.Search(5), 55);
}

TEST(HashTable, AbsentKeysChangeNothing) {
    tIdTable table;
    table.Insert(3, 30);
    const std::vector<int> statuses = table.Statuses();
    EXPECT_EQ(table.Delete(4), 1);
    int value = 77;
    EXPECT_EQ(table.Lookup(4, &value), 0);
    EXPECT_EQ(value, 77);
    EXPECT_EQ(table.HasKey(4), 0);
    // Search on an absent key gives a zero value and must not insert the key; the status snapshot
    // would show the slot it took.
    EXPECT_EQ(table.Search(4), 0);
    EXPECT_EQ(table.Count(), 1);
    EXPECT_EQ(table.Deleted(), 0);
    EXPECT_EQ(table.Statuses(), statuses);
}

TEST(HashTable, SearchGivesTheStoredValue) {
    tIdTable table;
    table.Insert(8, 80);
    table.Search(8) = 81;
    int value = 0;
    table.Lookup(8, &value);
    EXPECT_EQ(value, 81);
}

TEST(HashTable, LookupIntoNullIsReported) {
    tIdTable table;
    table.Insert(1, 10);
    cCritMsgCapture capture;
    // The key is present, but without a place for the value Lookup reports the null pointer and
    // answers 0, as if nothing was found.
    EXPECT_EQ(table.Lookup(1, nullptr), 0);
    ASSERT_EQ(capture.Count(), 1u);
    EXPECT_EQ(capture.Messages()[0].text, "v != NULL");
    EXPECT_EQ(capture.Messages()[0].file, "hashpp");
}

TEST(HashTable, ClearLeavesElevenEmptySlots) {
    tIdTable table;
    for (int key = 0; key < 30; ++key)
        table.Insert(key, key);
    table.Delete(3);
    ASSERT_GT(table.Slots(), 11);
    table.Clear(10);
    EXPECT_EQ(table.Slots(), 11);
    EXPECT_EQ(table.Count(), 0);
    EXPECT_EQ(table.Deleted(), 0);
    EXPECT_EQ(table.Statuses(), std::vector<int>(11, 0));
    EXPECT_EQ(table.HasKey(4), 0);
}

// A table cleared to the slot count it has keeps its vectors (what a key is
// stored into lies where it lay), every slot empty and no mark left.
TEST(HashTable, ClearToThePresentSizeEmptiesTheSlotsInPlace) {
    tIdTable table;
    table.Insert(5, 50);
    table.Insert(16, 160);
    table.Delete(16);
    // Key 16 also starts at slot 5, so it was put on slot 7, where its deletion left a mark. The
    // address is kept only for comparison: it matches the later one if both the entry vector and
    // the key's slot are unchanged.
    const int* stored = &table.Search(5);
    table.Clear(10);
    EXPECT_EQ(table.Slots(), 11);
    EXPECT_EQ(table.Count(), 0);
    EXPECT_EQ(table.Deleted(), 0);
    EXPECT_EQ(table.Statuses(), std::vector<int>(11, 0));
    EXPECT_EQ(table.HasKey(5), 0);
    table.Insert(5, 51);
    EXPECT_EQ(&table.Search(5), stored);
    EXPECT_EQ(table.Search(5), 51);
}

TEST(HashTable, CopyProbesExactlyLikeItsSource) {
    tIdTable source;
    for (int key : {0, 11, 22, 5})
        source.Insert(key, key + 1);
    // Deleting 0 leaves a mark on slot 0 that the probes for 11 and 22 must pass. A copy without
    // the marks would find slot 0 empty and lose both keys.
    source.Delete(0);
    tIdTable copy(source);
    EXPECT_EQ(copy.Slots(), source.Slots());
    EXPECT_EQ(copy.Count(), 3);
    EXPECT_EQ(copy.Deleted(), 1);
    EXPECT_EQ(copy.Statuses(), source.Statuses());
    for (int key : {11, 22, 5, 0, 33})
        EXPECT_EQ(copy.LastProbed(key), source.LastProbed(key)) << "key " << key;
    copy.Set(11, 99);
    EXPECT_EQ(source.Search(11), 12);
}

TEST(HashTable, AssignmentCopiesAndKeepsBothIndependent) {
    tIdTable source;
    source.Insert(1, 10);
    tIdTable target;
    for (int key = 0; key < 20; ++key)
        target.Insert(key + 100, key);
    target = source;
    EXPECT_EQ(target.Slots(), 11);
    EXPECT_EQ(target.Count(), 1);
    EXPECT_EQ(target.HasKey(100), 0);
    target.Insert(2, 20);
    EXPECT_EQ(source.HasKey(2), 0);
}

TEST(HashTable, IterationVisitsUsedSlotsAndAllowsDeletingTheCurrentEntry) {
    tIdTable table;
    for (int key : {3, 1, 7, 5})
        table.Insert(key, key * 2);
    std::vector<int> keys;
    for (cHashIter<int, int, cIdentityHash> it = table.Iter(); !it.Done(); it.Next()) {
        keys.push_back(it.Key());
        EXPECT_EQ(it.Value(), it.Key() * 2);
        // Deletion marks the slot and moves no entry, so the iterator can step on from it. Key and
        // value are read first.
        table.Delete(it.Key());
    }
    EXPECT_EQ(keys, (std::vector<int>{1, 3, 5, 7}));
    EXPECT_EQ(table.Count(), 0);
}

TEST(HashTable, FinishedIteratorGivesTheZeroDummies) {
    tIdTable table;
    table.Insert(4, 40);
    cHashIter<int, int, cIdentityHash> it = table.Iter();
    it.Next();
    EXPECT_EQ(it.Done(), 1);
    EXPECT_EQ(it.Key(), 0);
    EXPECT_EQ(it.Value(), 0);
}

// A long mixed run against a reference map catches slips in marking,
// counting and rebuilding.
TEST(HashTable, AgreesWithAReferenceMapOverAMixedRun) {
    cOpenTable<int, cHashTableFunctions<int>> table;
    std::map<int, int> model;
    unsigned state = 12345;
    auto next = [&state]() {
        // The seed is fixed, so a failing step can be repeated. The shift drops the low bits,
        // which repeat after short periods in this kind of generator, and keys stay within 0 to
        // 299 so that hits and misses both occur.
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 8) % 300u);
    };
    for (int step = 0; step < 5000; ++step) {
        const int key = next();
        switch (next() % 3) {
        case 0:
            EXPECT_EQ(table.Set(key, step), model.count(key) ? 1 : 0);
            model[key] = step;
            break;
        case 1:
            EXPECT_EQ(table.Delete(key), model.erase(key) ? 0 : 1);
            break;
        default: {
            int value = -1;
            const auto found = model.find(key);
            ASSERT_EQ(table.Lookup(key, &value), found != model.end() ? 1 : 0);
            if (found != model.end()) {
                EXPECT_EQ(value, found->second);
            }
        }
        }
        ASSERT_EQ(table.Count(), static_cast<int>(model.size()));
        // Load is checked before an insertion, so the table may end one entry past 80 percent: 11
        // slots can hold 9, and 900 <= 880 + 100.
        ASSERT_LE((table.Count() + table.Deleted()) * 100, table.Slots() * 80 + 100);
    }
    std::map<int, int> iterated;
    for (auto it = table.Iter(); !it.Done(); it.Next())
        iterated[it.Key()] = it.Value();
    EXPECT_EQ(iterated, model);
}

// An entry of about a megabyte, so that a table of two million slots cannot
// be allocated (under AddressSanitizer each refused request is noted with a
// warning line).
struct sHuge {
    char bytes[1 << 20];
};
typedef cOpenTable<sHuge, cIdentityHash> tHugeTable;

TEST(HashTable, FailedGrowthLeavesTheTableAsItWas) {
    tHugeTable table;
    sHuge value{};
    value.bytes[0] = 'a';
    table.Insert(3, value);
    // 2^21 slots of 2^20 bytes ask for at least 2^41 bytes. Growth has to obtain the new vectors
    // before it gives up the old ones, or the entry could not survive the refusal.
    EXPECT_EQ(table.GrowTo(1 << 21), E_FAIL);
    EXPECT_EQ(table.Slots(), 11);
    EXPECT_EQ(table.Count(), 1);
    EXPECT_EQ(table.Search(3).bytes[0], 'a');
}

TEST(HashTable, FailedAllocationOfTheEntriesIsReportedAndTheTableStaysUsable) {
    cCritMsgCapture capture;
    tHugeTable table(1 << 21);
    ASSERT_EQ(capture.Count(), 1u);
    EXPECT_EQ(capture.Messages()[0].text, "vec != NULL");
    EXPECT_EQ(capture.Messages()[0].file, "hshpptem");
    EXPECT_EQ(table.Count(), 0);
    EXPECT_EQ(table.Iter().Done(), 1);
    sHuge value{};
    value.bytes[1] = 'b';
    // The insertion succeeds although the constructor got no entry vector, so the table must be
    // left in a state from which it can still allocate.
    table.Insert(9, value);
    EXPECT_EQ(table.Count(), 1);
    EXPECT_EQ(table.Search(9).bytes[1], 'b');
}

}  // namespace
