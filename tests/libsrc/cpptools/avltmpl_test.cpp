/*
 * Tests a balanced tree whose nodes live inside the elements, so that it links the caller's
 * objects instead of storing copies. cItemTree supplies what the tree needs to know about an
 * element: how it compares with a key and where its own key lies. An element must stay at its
 * address for as long as it is linked.
 */
#include "cpptools/apis/avltmpl.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace {

// An element with something before its node, so that the node does not sit
// at the element's start and the conversion must really use its position.
class cItem {
public:
    explicit cItem(int key) : m_Key(key) {}
    virtual ~cItem() = default;

    int Key() const { return m_Key; }
    int* KeyAddress() { return &m_Key; }

    double m_Padding = 0.0;
    cAvlNode<cItem> m_TreeNode;

private:
    int m_Key;
};

class cItemTree : public cAvlTree<cItem, int> {
public:
    // The sign tells how the node stands to the key: node 50 against key 60 gives -1. The key must
    // point to an int, as the address from GetKey does.
    int CompareNode(cAvlNodeBase& node, void* key) const override {
        const int nodeKey = cAvlNode<cItem>::ToElement(&node)->Key();
        const int wanted = *static_cast<const int*>(key);
        return nodeKey < wanted ? -1 : (nodeKey > wanted ? 1 : 0);
    }
    void* GetKey(cAvlNodeBase& node) const override { return cAvlNode<cItem>::ToElement(&node)->KeyAddress(); }
};

std::vector<int> InOrder(const cItemTree& tree) {
    std::vector<int> keys;
    for (cItem* item = tree.GetFirst(); item != nullptr; item = item->m_TreeNode.GetNext())
        keys.push_back(item->Key());
    return keys;
}

TEST(AvlTree, ElementAndNodeConvertByTheMemberPosition) {
    cItem item(3);
    cAvlNode<cItem>* node = cAvlNode<cItem>::FromElement(&item);
    EXPECT_EQ(node, &item.m_TreeNode);
    EXPECT_EQ(cAvlNode<cItem>::ToElement(node), &item);
    // The node lies at an offset within the element, so plain address arithmetic would turn null
    // into a non-null pointer; both directions have to treat null apart.
    EXPECT_EQ(cAvlNode<cItem>::FromElement(nullptr), nullptr);
    EXPECT_EQ(cAvlNode<cItem>::ToElement(nullptr), nullptr);
}

TEST(AvlTree, EmptyTreeFindsNothing) {
    cItemTree tree;
    EXPECT_EQ(tree.GetFirst(), nullptr);
    EXPECT_EQ(tree.Search(1), nullptr);
}

TEST(AvlTree, WalksInKeyOrderAndSearchesByKey) {
    // A deque does not move its elements when it grows at the end, so addresses stay valid. Key 60
    // is the seventh added and is found as items[6].
    std::deque<cItem> items;
    for (int key : {50, 10, 70, 30, 90, 20, 60, 40, 80, 0})
        items.emplace_back(key);
    cItemTree tree;
    for (cItem& item : items)
        tree.Insert(item);
    EXPECT_EQ(InOrder(tree), (std::vector<int>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90}));
    EXPECT_EQ(tree.Search(60), &items[6]);
    EXPECT_EQ(tree.Search(65), nullptr);
    cItem* last = tree.Search(90);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->m_TreeNode.GetNext(), nullptr);
    tree.Clear();
}

TEST(AvlTree, RemoveReturnsTheRemovedElement) {
    cItem a(1), b(2), c(3);
    cItemTree tree;
    tree.Insert(b);
    tree.Insert(a);
    tree.Insert(c);
    EXPECT_EQ(tree.Remove(b), &b);
    EXPECT_EQ(InOrder(tree), (std::vector<int>{1, 3}));
    EXPECT_EQ(tree.Search(2), nullptr);
    // An element no longer in the tree gives null, so the result tells whether anything was
    // removed.
    EXPECT_EQ(tree.Remove(b), nullptr);
    EXPECT_EQ(tree.Remove(a), &a);
    EXPECT_EQ(tree.Remove(c), &c);
    EXPECT_EQ(tree.GetFirst(), nullptr);
}

}  // namespace
