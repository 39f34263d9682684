/*
 * Exercises a balanced tree whose links sit inside the stored items, with integer keys supplied by
 * a small item type. The fixture makes items keyed 0, 10, 20 and so on, yields insertion orders as
 * item indices, and reads the tree forwards and backwards for comparison with plain vectors. The
 * larger tests check the balance after single insertions and removals, not just at the end. Items
 * stay in the fixture's array throughout, and one must leave its tree by removal or clearing
 * before a tree accepts it again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

#include "quillon/avltree.h"

namespace {

// Deriving from the node base is what makes the casts from cAvlNodeBase back to sItem valid, so
// nothing but sItem objects may go into a cItemTree.
struct sItem : cAvlNodeBase {
    int key = 0;
};

class cItemTree : public cAvlTreeBase {
public:
    // Returns a negative, zero or positive value as the node's key lies below, at or above the
    // given one; key must point to an int. Comparing instead of subtracting avoids signed overflow
    // for keys far apart.
    int CompareNode(cAvlNodeBase& node, void* key) const override {
        const int a = static_cast<sItem&>(node).key;
        const int b = *static_cast<int*>(key);
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    // Yields a pointer to the int inside the node, the same form that CompareNode reads through
    // its key parameter.
    void* GetKey(cAvlNodeBase& node) const override { return &static_cast<sItem&>(node).key; }
};

int KeyOf(const cAvlNodeBase* node) { return static_cast<const sItem*>(node)->key; }

class AvlTree : public ::testing::Test {
protected:
    // Items with keys 0, 10, 20, ... (n items).
    void MakeItems(int n) {
        // This frees any earlier array, so it has to run before items are linked into the tree.
        m_Items = std::make_unique<sItem[]>(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            m_Items[i].key = 10 * i;
        m_Size = n;
    }
    // The numbers are indices into m_Items, not keys: index 7 stands for key 70.
    std::vector<int> Order(bool shuffled) {
        std::vector<int> order(static_cast<size_t>(m_Size));
        std::iota(order.begin(), order.end(), 0);
        if (shuffled)
            std::shuffle(order.begin(), order.end(), m_Random);
        return order;
    }
    std::vector<int> KeysForward() const {
        std::vector<int> keys;
        for (cAvlNodeBase* node = m_Tree.GetFirst(); node; node = node->GetNext())
            keys.push_back(KeyOf(node));
        return keys;
    }
    std::vector<int> KeysBackward() const {
        std::vector<int> keys;
        for (cAvlNodeBase* node = m_Tree.GetLast(); node; node = node->GetPrev())
            keys.push_back(KeyOf(node));
        return keys;
    }

    cItemTree m_Tree;
    std::unique_ptr<sItem[]> m_Items;
    int m_Size = 0;
    // The fixed seed makes a failing shuffle come back on the next run.
    std::mt19937 m_Random{2024};
};

}  // namespace

TEST_F(AvlTree, EmptyTreeFindsNothing) {
    int key = 5;
    EXPECT_EQ(m_Tree.GetFirst(), nullptr);
    EXPECT_EQ(m_Tree.GetLast(), nullptr);
    EXPECT_EQ(m_Tree.Search(&key), nullptr);
    EXPECT_EQ(m_Tree.Count(), 0);
    EXPECT_EQ(m_Tree.CheckBalance(), 1);
    sItem loose;
    // A node that was never inserted is answered with null, as is a null pointer.
    EXPECT_EQ(m_Tree.Remove(&loose), nullptr);
    EXPECT_EQ(m_Tree.Remove(nullptr), nullptr);
    EXPECT_EQ(loose.GetNext(), nullptr);
    EXPECT_EQ(loose.GetPrev(), nullptr);
}

TEST_F(AvlTree, EqualKeyAndNodeAlreadyInATreeAreNotInserted) {
    MakeItems(3);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(m_Tree.Insert(&m_Items[i]), 1);
    sItem twin;
    twin.key = 10;
    EXPECT_EQ(m_Tree.Insert(&twin), 0);
    EXPECT_EQ(m_Tree.Insert(&m_Items[1]), 0);
    EXPECT_EQ(m_Tree.Insert(nullptr), 0);
    cItemTree other;
    // The other tree is empty and holds no equal key, so the refusal can only come from the node
    // still being linked in m_Tree.
    EXPECT_EQ(other.Insert(&m_Items[2]), 0);
    EXPECT_EQ(other.Count(), 0);
    EXPECT_EQ(m_Tree.Count(), 3);
    int key = 10;
    EXPECT_EQ(m_Tree.Search(&key), &m_Items[1]);
    // The twin has the key of a stored item but is not that item. Removal goes by the node, so key
    // 10 must still be present afterwards.
    EXPECT_EQ(m_Tree.Remove(&twin), nullptr);
    EXPECT_EQ(KeysForward(), (std::vector<int>{0, 10, 20}));
}

TEST_F(AvlTree, StaysBalancedAndOrderedInAscendingDescendingAndRandomOrder) {
    MakeItems(1000);
    for (int pass = 0; pass < 3; ++pass) {
        // Pass 0 inserts ascending, pass 1 descending and pass 2 shuffled. Sorted input is what
        // would turn a tree without rebalancing into a long list.
        std::vector<int> order = Order(pass == 2);
        if (pass == 1)
            std::reverse(order.begin(), order.end());
        for (const int i : order) {
            ASSERT_EQ(m_Tree.Insert(&m_Items[i]), 1);
            ASSERT_EQ(m_Tree.CheckBalance(), 1) << "pass " << pass << " after key " << m_Items[i].key;
        }
        EXPECT_EQ(m_Tree.Count(), m_Size);
        std::vector<int> expected(static_cast<size_t>(m_Size));
        for (int i = 0; i < m_Size; ++i)
            expected[i] = 10 * i;
        EXPECT_EQ(KeysForward(), expected);
        std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(KeysBackward(), expected);
        EXPECT_EQ(m_Tree.GetLast()->GetNext(), nullptr);
        EXPECT_EQ(m_Tree.GetFirst()->GetPrev(), nullptr);
        // Clearing unlinks the items; without it the next pass would have its insertions refused.
        m_Tree.Clear();
    }
}

TEST_F(AvlTree, SearchFindsEveryKeyAndNoneBetween) {
    MakeItems(500);
    for (const int i : Order(true))
        m_Tree.Insert(&m_Items[i]);
    for (int i = 0; i < m_Size; ++i) {
        int key = 10 * i;
        EXPECT_EQ(m_Tree.Search(&key), &m_Items[i]);
        // Keys are multiples of 10, so adding 5 lands in a gap, or above the largest key for the
        // last item: 4990 becomes 4995.
        key += 5;
        EXPECT_EQ(m_Tree.Search(&key), nullptr);
    }
    int below = -1;
    EXPECT_EQ(m_Tree.Search(&below), nullptr);
}

TEST_F(AvlTree, RemoveKeepsBalanceAndReturnsTheNode) {
    MakeItems(1500);
    for (const int pattern : {0, 1, 2}) {
        for (const int i : Order(true))
            ASSERT_EQ(m_Tree.Insert(&m_Items[i]), 1);
        // Ascending, descending or random removal of every other item, then the rest.
        std::vector<int> order = Order(pattern == 2);
        if (pattern == 1)
            std::reverse(order.begin(), order.end());
        // Even indices move to the front and both groups keep their order, so descending 5 4 3 2 1
        // 0 becomes 4 2 0 5 3 1.
        std::stable_partition(order.begin(), order.end(), [](int i) { return i % 2 == 0; });
        int left = m_Size;
        for (const int i : order) {
            ASSERT_EQ(m_Tree.Remove(&m_Items[i]), &m_Items[i]);
            --left;
            ASSERT_EQ(m_Tree.Count(), left);
            ASSERT_EQ(m_Tree.CheckBalance(), 1) << "pattern " << pattern << " after key " << m_Items[i].key;
            int key = m_Items[i].key;
            ASSERT_EQ(m_Tree.Search(&key), nullptr);
            ASSERT_EQ(m_Tree.Remove(&m_Items[i]), nullptr);
            // After 750 of the 1500 items are gone, the even indices are used up and exactly the
            // odd ones must remain, in key order.
            if (left == m_Size / 2) {
                std::vector<int> odd;
                for (int j = 1; j < m_Size; j += 2)
                    odd.push_back(10 * j);
                ASSERT_EQ(KeysForward(), odd);
            }
        }
        EXPECT_EQ(m_Tree.GetFirst(), nullptr);
    }
}

TEST_F(AvlTree, RemovedAndClearedNodesCanBeInsertedAgain) {
    MakeItems(100);
    for (const int i : Order(true))
        m_Tree.Insert(&m_Items[i]);
    ASSERT_EQ(m_Tree.Remove(&m_Items[40]), &m_Items[40]);
    EXPECT_EQ(m_Tree.Insert(&m_Items[40]), 1);
    EXPECT_EQ(m_Tree.CheckBalance(), 1);

    m_Tree.Clear();
    EXPECT_EQ(m_Tree.Count(), 0);
    EXPECT_EQ(m_Tree.GetFirst(), nullptr);
    cItemTree other;
    for (int i = 0; i < m_Size; ++i) {
        // Checked before the item is inserted again, so a link that Clear left behind would show
        // here.
        EXPECT_EQ(m_Items[i].GetNext(), nullptr);
        ASSERT_EQ(other.Insert(&m_Items[i]), 1);
    }
    EXPECT_EQ(other.Count(), m_Size);
    EXPECT_EQ(other.CheckBalance(), 1);
    // A node of another tree is not removed from this one.
    EXPECT_EQ(m_Tree.Remove(&m_Items[3]), nullptr);
    EXPECT_EQ(other.Count(), m_Size);
    other.Clear();
}
