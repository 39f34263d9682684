// Typed layer over the core library's intrusive AVL tree: the tree takes and
// returns elements instead of nodes; a subclass supplies the comparison and
// the key.
//
// An element embeds exactly one cAvlNode<T> as its member m_TreeNode (if the
// member is not public, the element befriends cAvlNode<T>). Element and node
// convert into each other by that member's position; NULL stays NULL.
#pragma once

#include <cstddef>

#include "quillon/avltree.h"

template <class T>
class cAvlNode : public cAvlNodeBase {
public:
    cAvlNode() = default;

    // The element with the next greater key, or NULL after the last.
    T* GetNext() const { return ToElement(cAvlNodeBase::GetNext()); }

    static cAvlNode* FromElement(T* element) { return element ? &element->m_TreeNode : nullptr; }

    static T* ToElement(cAvlNodeBase* node) {
        if (node == nullptr)
            return nullptr;
        return reinterpret_cast<T*>(reinterpret_cast<char*>(node) - NodeOffset());
    }

private:
    static std::size_t NodeOffset() {
        // The element need not be standard-layout; the compiler still knows
        // where the member lies (no virtual bases are involved).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
        return offsetof(T, m_TreeNode);
#pragma GCC diagnostic pop
    }
};

template <class T, class K>
class cAvlTree : public cAvlTreeBase {
public:
    cAvlTree() = default;
    ~cAvlTree() override = default;

    // 0 if the node's key equals the key, positive if the node's is greater,
    // negative if smaller.
    int CompareNode(cAvlNodeBase& node, void* key) const override = 0;
    // The address of the node's key.
    void* GetKey(cAvlNodeBase& node) const override = 0;

    // False, with nothing inserted, when the tree holds the key already or
    // the element is in a tree.
    bool Insert(T& element) { return cAvlTreeBase::Insert(cAvlNode<T>::FromElement(&element)) != 0; }

    // The removed element, or NULL when it was in no tree.
    T* Remove(T& element) { return cAvlNode<T>::ToElement(cAvlTreeBase::Remove(cAvlNode<T>::FromElement(&element))); }

    T* Search(const K& key) const { return cAvlNode<T>::ToElement(cAvlTreeBase::Search(const_cast<K*>(&key))); }

    // The element with the smallest key, or NULL for an empty tree.
    T* GetFirst() const { return cAvlNode<T>::ToElement(cAvlTreeBase::GetFirst()); }
};
