// The intrusive AVL tree: nodes carry parent links and subtree heights (a leaf
// has height 1; 0 marks a node in no tree).

#include <algorithm>

#include "quillon/avltree.h"

// In-order successor, found through the links alone with no key comparison: the leftmost node of
// the right subtree if there is one, otherwise an ancestor. Remove and Clear null a node's links,
// so a loop that removes nodes must fetch the next one first.
cAvlNodeBase* cAvlNodeBase::GetNext() const {
    const cAvlNodeBase* node = this;
    if (node->m_pRight) {
        node = node->m_pRight;
        while (node->m_pLeft)
            node = node->m_pLeft;
        return const_cast<cAvlNodeBase*>(node);
    }
    // Climbs for as long as the node is a right child, since those ancestors sort before it. The
    // first parent reached from its left side is the answer; from the greatest node the climb ends
    // at the root and gives NULL.
    while (node->m_pParent && node->m_pParent->m_pRight == node)
        node = node->m_pParent;
    return node->m_pParent;
}

cAvlNodeBase* cAvlNodeBase::GetPrev() const {
    const cAvlNodeBase* node = this;
    if (node->m_pLeft) {
        node = node->m_pLeft;
        while (node->m_pRight)
            node = node->m_pRight;
        return const_cast<cAvlNodeBase*>(node);
    }
    while (node->m_pParent && node->m_pParent->m_pLeft == node)
        node = node->m_pParent;
    return node->m_pParent;
}

// Answers 1 when the node was linked in, and 0 for NULL, for a node already in a tree or for a key
// that is already present. A refused node is left unchanged.
int cAvlTreeBase::Insert(cAvlNodeBase* node) {
    if (!node || node->m_Height != 0)
        return 0;
    void* key = GetKey(*node);
    cAvlNodeBase* parent = nullptr;
    cAvlNodeBase** link = &m_pRoot;
    // A key above the greatest goes where the descent would take it: right
    // of the last node.
    if (m_pLast && CompareNode(*m_pLast, key) < 0) {
        parent = m_pLast;
        link = &parent->m_pRight;
    }
    // The greatest node has no right child, so after the shortcut above this loop ends at once and
    // ascending insertions cost one comparison plus the rebalancing.
    while (*link) {
        const int order = CompareNode(**link, key);
        if (order == 0)
            return 0;
        parent = *link;
        link = order > 0 ? &parent->m_pLeft : &parent->m_pRight;
    }
    node->m_pLeft = node->m_pRight = nullptr;
    node->m_pParent = parent;
    node->m_Height = 1;
    *link = node;
    if (!parent || (parent == m_pLast && link == &parent->m_pRight))
        m_pLast = node;
    ++m_Count;
    Rebalance(parent);
    return 1;
}

// Unlinks the node and returns it without freeing it. Its height goes back to 0, so it can be
// inserted again.
cAvlNodeBase* cAvlTreeBase::Remove(cAvlNodeBase* node) {
    if (!node || node->m_Height == 0)
        return nullptr;
    const cAvlNodeBase* top = node;
    while (top->m_pParent)
        top = top->m_pParent;
    if (top != m_pRoot)
        return nullptr;  // in another tree
    // This must come before the unlinking, because GetPrev follows the node's links.
    if (node == m_pLast)
        m_pLast = node->GetPrev();

    cAvlNodeBase* rebalanceFrom;
    if (!node->m_pLeft || !node->m_pRight) {
        // Rebalancing has to start at the lowest node whose subtree changed; everything above is
        // reached through the parent links.
        rebalanceFrom = node->m_pParent;
        ReplaceChild(node->m_pParent, node, node->m_pLeft ? node->m_pLeft : node->m_pRight);
    } else {
        // The successor takes the node's place.
        cAvlNodeBase* successor = node->m_pRight;
        while (successor->m_pLeft)
            successor = successor->m_pLeft;
        if (successor->m_pParent != node) {
            rebalanceFrom = successor->m_pParent;
            // The successor has no left child, so lifting its right subtree, possibly empty, into
            // its place loses nothing.
            ReplaceChild(successor->m_pParent, successor, successor->m_pRight);
            successor->m_pRight = node->m_pRight;
            successor->m_pRight->m_pParent = successor;
        } else {
            rebalanceFrom = successor;
        }
        ReplaceChild(node->m_pParent, node, successor);
        successor->m_pLeft = node->m_pLeft;
        successor->m_pLeft->m_pParent = successor;
        // Rebalance stops where a height is unchanged, so the successor must carry the height the
        // ancestors were computed from. Say the node had height 3, with a left leaf and a
        // successor of height 2 that has one right child. The successor's new height is 2; had it
        // kept its own 2, the walk would stop there and leave the ancestors counting 3.
        successor->m_Height = node->m_Height;
    }
    node->m_pLeft = node->m_pRight = node->m_pParent = nullptr;
    node->m_Height = 0;
    --m_Count;
    Rebalance(rebalanceFrom);
    return node;
}

// One comparison with the greatest node settles keys at or beyond it; only smaller keys need the
// descent from the root.
cAvlNodeBase* cAvlTreeBase::Search(void* key) const {
    if (m_pLast) {
        const int order = CompareNode(*m_pLast, key);
        if (order <= 0)
            return order == 0 ? m_pLast : nullptr;
    }
    cAvlNodeBase* node = m_pRoot;
    while (node) {
        const int order = CompareNode(*node, key);
        if (order == 0)
            return node;
        node = order > 0 ? node->m_pLeft : node->m_pRight;
    }
    return nullptr;
}

cAvlNodeBase* cAvlTreeBase::GetFirst() const {
    cAvlNodeBase* node = m_pRoot;
    while (node && node->m_pLeft)
        node = node->m_pLeft;
    return node;
}

cAvlNodeBase* cAvlTreeBase::GetLast() const { return m_pLast; }

// Detaches the nodes without freeing them, using the parent links instead of recursion. Every
// height returns to 0, so the nodes can be inserted again.
void cAvlTreeBase::Clear() {
    // Post-order walk: a node is detached once both its subtrees are.
    cAvlNodeBase* node = m_pRoot;
    while (node) {
        if (node->m_pLeft) {
            node = node->m_pLeft;
        } else if (node->m_pRight) {
            node = node->m_pRight;
        } else {
            cAvlNodeBase* parent = node->m_pParent;
            // Clearing the parent's link keeps the walk from descending here again, and lets the
            // parent pass for a leaf once both sides are gone.
            if (parent) {
                if (parent->m_pLeft == node)
                    parent->m_pLeft = nullptr;
                else
                    parent->m_pRight = nullptr;
            }
            node->m_pParent = nullptr;
            node->m_Height = 0;
            node = parent;
        }
    }
    m_pRoot = nullptr;
    m_pLast = nullptr;
    m_Count = 0;
}

int cAvlTreeBase::CheckBalance() const {
    if (m_pRoot && m_pRoot->m_pParent)
        return 0;
    // Checked before the in-order walk below, which relies on correct parent links.
    if (CheckSubtree(m_pRoot, nullptr) < 0)
        return 0;
    int count = 0;
    const cAvlNodeBase* previous = nullptr;
    for (cAvlNodeBase* node = GetFirst(); node; node = node->GetNext()) {
        if (previous && CompareNode(*const_cast<cAvlNodeBase*>(previous), GetKey(*node)) >= 0)
            return 0;
        previous = node;
        ++count;
    }
    // An empty tree passes when the count is 0 and the last node is NULL.
    return count == m_Count && previous == m_pLast ? 1 : 0;
}

// A NULL parent means that the old child was the root. The old child's own links are left for the
// caller to set.
void cAvlTreeBase::ReplaceChild(cAvlNodeBase* parent, cAvlNodeBase* oldChild, cAvlNodeBase* newChild) {
    if (!parent)
        m_pRoot = newChild;
    else if (parent->m_pLeft == oldChild)
        parent->m_pLeft = newChild;
    else
        parent->m_pRight = newChild;
    if (newChild)
        newChild->m_pParent = parent;
}

// Needs a right child, which rises into the node's place and hands over its left subtree; in-order
// sequence is kept. Returns the new top of the subtree.
cAvlNodeBase* cAvlTreeBase::RotateLeft(cAvlNodeBase* node) {
    cAvlNodeBase* pivot = node->m_pRight;
    ReplaceChild(node->m_pParent, node, pivot);
    node->m_pRight = pivot->m_pLeft;
    if (node->m_pRight)
        node->m_pRight->m_pParent = node;
    pivot->m_pLeft = node;
    node->m_pParent = pivot;
    // The node is now below the pivot, so its height must be computed first.
    node->m_Height = 1 + std::max(HeightOf(node->m_pLeft), HeightOf(node->m_pRight));
    pivot->m_Height = 1 + std::max(HeightOf(pivot->m_pLeft), HeightOf(pivot->m_pRight));
    return pivot;
}

cAvlNodeBase* cAvlTreeBase::RotateRight(cAvlNodeBase* node) {
    cAvlNodeBase* pivot = node->m_pLeft;
    ReplaceChild(node->m_pParent, node, pivot);
    node->m_pLeft = pivot->m_pRight;
    if (node->m_pLeft)
        node->m_pLeft->m_pParent = node;
    pivot->m_pRight = node;
    node->m_pParent = pivot;
    node->m_Height = 1 + std::max(HeightOf(node->m_pLeft), HeightOf(node->m_pRight));
    pivot->m_Height = 1 + std::max(HeightOf(pivot->m_pLeft), HeightOf(pivot->m_pRight));
    return pivot;
}

// Walks up from the given node, correcting heights and rotating where the two sides differ by more
// than 1. It goes on past a rotation, as a removal can unbalance several levels.
void cAvlTreeBase::Rebalance(cAvlNodeBase* node) {
    while (node) {
        const int balance = HeightOf(node->m_pLeft) - HeightOf(node->m_pRight);
        if (balance > 1) {
            // A left child that leans right is rotated first. Inserting 3, 1, 2 gives 3 with left
            // child 1, whose right child is 2: the first rotation puts 2 above 1, the second puts
            // 2 above 3. Equal heights, possible after a removal, need only the single rotation.
            if (HeightOf(node->m_pLeft->m_pLeft) < HeightOf(node->m_pLeft->m_pRight))
                RotateLeft(node->m_pLeft);
            node = RotateRight(node);
        } else if (balance < -1) {
            if (HeightOf(node->m_pRight->m_pRight) < HeightOf(node->m_pRight->m_pLeft))
                RotateRight(node->m_pRight);
            node = RotateLeft(node);
        } else {
            // A balanced node whose height stays as it was changes nothing
            // above it.
            const int height = 1 + std::max(HeightOf(node->m_pLeft), HeightOf(node->m_pRight));
            if (height == node->m_Height)
                return;
            node->m_Height = height;
        }
        node = node->m_pParent;
    }
}

// The subtree's height, or -1 when a link, height or balance is wrong.
int cAvlTreeBase::CheckSubtree(const cAvlNodeBase* node, const cAvlNodeBase* parent) const {
    if (!node)
        return 0;
    if (node->m_pParent != parent)
        return -1;
    const int left = CheckSubtree(node->m_pLeft, node);
    const int right = CheckSubtree(node->m_pRight, node);
    // The negative results need their own test: -1 beside an empty side's 0 would pass as a
    // difference of 1.
    if (left < 0 || right < 0 || left - right > 1 || right - left > 1)
        return -1;
    const int height = 1 + std::max(left, right);
    return node->m_Height == height ? height : -1;
}
