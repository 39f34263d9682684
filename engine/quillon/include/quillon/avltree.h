// The intrusive ordered (AVL) tree. The elements embed a cAvlNodeBase; a
// subclass supplies the comparison and the key. Insert, Remove and Search take
// logarithmic time. The tree never frees its nodes, and its destructor does
// not touch them (they may be gone already); a node still linked when its
// tree goes cannot be inserted again.
#pragma once

class cAvlTreeBase;

class cAvlNodeBase {
public:
    cAvlNodeBase() = default;
    cAvlNodeBase(const cAvlNodeBase&) = delete;
    cAvlNodeBase& operator=(const cAvlNodeBase&) = delete;

    // The node with the next greater key, or NULL after the last (a walk
    // over the whole tree takes constant time per step on average).
    cAvlNodeBase* GetNext() const;
    // The node with the next smaller key, or NULL before the first.
    cAvlNodeBase* GetPrev() const;
    // Whether the node is in a tree.
    bool IsInTree() const { return m_Height != 0; }

private:
    friend class cAvlTreeBase;
    cAvlNodeBase* m_pLeft = nullptr;
    cAvlNodeBase* m_pRight = nullptr;
    cAvlNodeBase* m_pParent = nullptr;
    int m_Height = 0;  // 0 while the node is in no tree
};

class cAvlTreeBase {
public:
    cAvlTreeBase() = default;
    virtual ~cAvlTreeBase() = default;
    cAvlTreeBase(const cAvlTreeBase&) = delete;
    cAvlTreeBase& operator=(const cAvlTreeBase&) = delete;

    // 0 if the node's key equals the key, positive if the node's is greater,
    // negative if smaller.
    virtual int CompareNode(cAvlNodeBase& node, void* key) const = 0;
    virtual void* GetKey(cAvlNodeBase& node) const = 0;

    // Inserts the node. A node whose key is already present is not inserted;
    // the answer is then 0, else 1.
    int Insert(cAvlNodeBase* node);
    // Removes the node from the tree; returns it, or NULL when it is in none.
    cAvlNodeBase* Remove(cAvlNodeBase* node);
    cAvlNodeBase* Search(void* key) const;
    cAvlNodeBase* GetFirst() const;
    cAvlNodeBase* GetLast() const;
    // Detaches every node, so that each may be inserted again; the elements
    // themselves are untouched.
    void Clear();
    int Count() const { return m_Count; }

    // A self-check for tests: 1 when links, heights, balance, key order and
    // count are all consistent, else 0.
    int CheckBalance() const;

private:
    static int HeightOf(const cAvlNodeBase* node) { return node ? node->m_Height : 0; }
    void ReplaceChild(cAvlNodeBase* parent, cAvlNodeBase* oldChild, cAvlNodeBase* newChild);
    cAvlNodeBase* RotateLeft(cAvlNodeBase* node);
    cAvlNodeBase* RotateRight(cAvlNodeBase* node);
    // Restores heights and balance from the node up to the root.
    void Rebalance(cAvlNodeBase* node);
    int CheckSubtree(const cAvlNodeBase* node, const cAvlNodeBase* parent) const;

    cAvlNodeBase* m_pRoot = nullptr;
    // The node with the greatest key: keys that come in ascending order (the
    // brushes of a load) are placed, and found missing, by one comparison.
    cAvlNodeBase* m_pLast = nullptr;
    int m_Count = 0;
};
