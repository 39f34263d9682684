// The hash policy of game-object IDs: the ID's 32-bit value is its hash, and
// two IDs are equal when their values are.
#include <gtest/gtest.h>

#include "cpptools/apis/hashpp.h"

namespace {

using tObjTable = cHashTable<ObjID, int, cHashTableFunctions<ObjID>>;

// The slot count and the search are reached from inside a derived class, so this one passes them
// on. The hint of 10 gives 11 slots.
class cOpenObjTable : public tObjTable {
public:
    cOpenObjTable() : tObjTable(10) {}
    int Slots() const { return this->size; }
    int SlotOf(ObjID key) const {
        int index = -1;
        return this->find_elem(key, &index) ? index : -1;
    }
};

TEST(ObjIDHashPolicy, TheValueIsTheHashTakenUnsigned) {
    EXPECT_EQ(cHashTableFunctions<ObjID>::Hash(ObjID{-1}), 4294967295u);
    EXPECT_EQ(cHashTableFunctions<ObjID>::Hash(ObjID{42}), 42u);
    EXPECT_EQ(cHashTableFunctions<ObjID>::IsEqual(ObjID{7}, ObjID{7}), 1);
    EXPECT_EQ(cHashTableFunctions<ObjID>::IsEqual(ObjID{7}, ObjID{-7}), 0);
}

// As unsigned, -1 is 4294967295, which is 11 * 390451572 + 3, hence slot 3. The slot count is
// asserted first because the expected slot holds only for 11.
TEST(ObjIDHashPolicy, MinusOneStartsAtSlotThreeOfEleven) {
    cOpenObjTable table;
    ASSERT_EQ(table.Slots(), 11);
    table.Insert(ObjID{-1}, 1);
    EXPECT_EQ(table.SlotOf(ObjID{-1}), 3);
}

TEST(ObjIDHashPolicy, IDsAreFoundByValue) {
    tObjTable table(10);
    // 0, 11 and 22 all start at slot 0 of 11, so telling them apart takes the equality test as
    // well as the hash.
    const ObjID ids[] = {ObjID{0}, ObjID{-1}, ObjID{11}, ObjID{22}, ObjID{0x7FFFFFFF}};
    for (int i = 0; i < 5; ++i)
        table.Insert(ids[i], i);
    for (int i = 0; i < 5; ++i) {
        int value = -1;
        ASSERT_TRUE(table.Lookup(ids[i], &value));
        EXPECT_EQ(value, i);
    }
    EXPECT_EQ(table.Delete(ObjID{11}), 0);
    EXPECT_FALSE(table.HasKey(ObjID{11}));
    EXPECT_TRUE(table.HasKey(ObjID{22}));
}

}  // namespace
