// Member bodies of cHashTable that allocate, probe and rebuild.
#pragma once

#include <cstring>
#include <new>

#include "cpptools/apis/hashpp.h"

// Keeps key and value pairs in an open-addressed hash table whose slot count is prime, apart from
// size 0 when there are no vectors. Two parallel vectors share each slot number: statvec says
// whether a slot is empty, used or deleted, and vec holds the pair, which counts only while the
// slot is marked used. Lookups and stores both walk slots through Probe and differ only in the
// test that stops the walk. Insert checks the load first, may rebuild through Grow, and then
// leaves the writing to Store, which Grow also uses to place the old pairs again.
template <class K, class V, class F>
int cHashTable<K, V, F>::PrimeAtOrAbove(int hint) {
    // Hints below 2, negative ones included, start at 2; a hint of 8 passes over 9 and 10 and
    // gives 11.
    int n = hint < 2 ? 2 : hint;
    while (!cHashHelperFunctions::is_prime(n))
        ++n;
    return n;
}

template <class K, class V, class F>
cHashTable<K, V, F>::cHashTable(int sizeHint)
    : size(PrimeAtOrAbove(sizeHint)),
      sizelog2(0),
      sizeReciprocal(0),
      count(0),
      deleted(0),
      statvec(nullptr),
      vec(nullptr) {
    Init();
}

template <class K, class V, class F>
cHashTable<K, V, F>::cHashTable(const cHashTable& source)
    : size(0), sizelog2(0), sizeReciprocal(0), count(0), deleted(0), statvec(nullptr), vec(nullptr) {
    CopyFrom(source);
}

template <class K, class V, class F>
cHashTable<K, V, F>& cHashTable<K, V, F>::operator=(const cHashTable& source) {
    // Without this test a self-assignment would free the very vectors it is about to copy.
    if (this != &source) {
        FreeVectors();
        CopyFrom(source);
    }
    return *this;
}

template <class K, class V, class F>
cHashTable<K, V, F>::~cHashTable() {
    size = 0;
    count = 0;
    FreeVectors();
}

template <class K, class V, class F>
void cHashTable<K, V, F>::FreeVectors() {
    delete[] statvec;
    statvec = nullptr;
    delete[] vec;
    vec = nullptr;
}

// A table whose vectors could not be had keeps no slots (size 0): it stays
// empty and safe to use.
template <class K, class V, class F>
void cHashTable<K, V, F>::SizeChanged() {
    sizelog2 = cHashHelperFunctions::hashlog2(size);
    sizeReciprocal = size > 0 ? ~uint64_t{0} / static_cast<unsigned>(size) + 1 : 0;
}

template <class K, class V, class F>
void cHashTable<K, V, F>::Init() {
    SizeChanged();
    statvec = new (std::nothrow) unsigned char[size];
    if (statvec == nullptr) {
        CriticalMsgAt("statvec != NULL", "hshpptem", __LINE__);
        size = 0;
        return;
    }
    std::memset(statvec, kEmpty, static_cast<size_t>(size));
    vec = new (std::nothrow) tElem[size];
    if (vec == nullptr) {
        CriticalMsgAt("vec != NULL", "hshpptem", __LINE__);
        FreeVectors();
        size = 0;
    }
}

// Copies the vectors byte for byte, deleted marks included, so that the copy
// probes exactly like its source.
template <class K, class V, class F>
void cHashTable<K, V, F>::CopyFrom(const cHashTable& source) {
    size = source.size;
    sizelog2 = source.sizelog2;
    sizeReciprocal = source.sizeReciprocal;
    count = source.count;
    deleted = source.deleted;
    statvec = new (std::nothrow) unsigned char[size];
    if (statvec == nullptr)
        CriticalMsgAt("statvec != NULL", "hshpptem", __LINE__);
    vec = new (std::nothrow) tElem[size];
    if (vec == nullptr)
        CriticalMsgAt("vec != NULL", "hshpptem", __LINE__);
    if (statvec == nullptr || vec == nullptr) {
        FreeVectors();
        size = count = deleted = 0;
        return;
    }
    std::memcpy(statvec, source.statvec, static_cast<size_t>(size));
    std::memcpy(static_cast<void*>(vec), static_cast<const void*>(source.vec),
                sizeof(tElem) * static_cast<size_t>(size));
}

template <class K, class V, class F>
template <class Visit>
int cHashTable<K, V, F>::Probe(const K& key, int* last, Visit visit) const {
    *last = -1;
    if (size <= 0)
        return -1;
    const unsigned h = F::Hash(key);
    // h % size, exactly, for every 32-bit h: the fraction of h / size held
    // in 64 bits, times size, rounded down.
    __extension__ typedef unsigned __int128 tWide;
    const uint64_t fraction = sizeReciprocal * h;
    int slot = static_cast<int>(static_cast<tWide>(fraction) * static_cast<unsigned>(size) >> 64);
    int step = 0;  // worked out only when the first slot does not settle it
    for (int probes = 0; probes < size; ++probes) {
        *last = slot;
        if (visit(slot))
            return slot;
        if (step == 0)
            step = 1 << (h % static_cast<unsigned>(sizelog2));
        slot += step;
        while (slot >= size)
            slot -= size;
    }
    return -1;
}

// An empty slot ends the search, since a stored key never lies beyond one on its own path; a
// deleted slot is passed over. *index names the pair only when the result is 1.
template <class K, class V, class F>
int cHashTable<K, V, F>::find_elem(const K& key, int* index) const {
    bool found = false;
    Probe(key, index, [&](int slot) {
        if (statvec[slot] == kEmpty)
            return true;
        if (statvec[slot] == kUsed && F::IsEqual(vec[slot].key, key)) {
            found = true;
            return true;
        }
        return false;
    });
    return found ? 1 : 0;
}

// Takes the first slot that is not used, deleted ones included, and does not compare keys.
template <class K, class V, class F>
int cHashTable<K, V, F>::find_index(const K& key) const {
    int last;
    return Probe(key, &last, [&](int slot) { return statvec[slot] != kUsed; });
}

template <class K, class V, class F>
void cHashTable<K, V, F>::Store(const K& key, const V& value) {
    const int slot = find_index(key);
    if (slot < 0) {
        // Only after growth has failed again and again: the pair is dropped.
        CriticalMsgAt("Hash table full", "hshpptem", __LINE__);
        return;
    }
    vec[slot].key = key;
    vec[slot].value = value;
    // Reusing a deleted slot moves one unit from deleted to count, so the load that Insert
    // measures stays the same.
    if (statvec[slot] == kDeleted)
        --deleted;
    statvec[slot] = kUsed;
    ++count;
}

// Adds a pair without looking for the key, so a key already present gets a second slot; Set is the
// call that replaces.
template <class K, class V, class F>
long cHashTable<K, V, F>::Insert(const K& key, const V& value) {
    // Deleted marks count as load. When they are at least half of it, a
    // rebuild at the same size drops them instead of growing.
    const long long load = static_cast<long long>(count + deleted) * 100;
    // The load is tested before the new pair is added. With size 11, count 8 and deleted 1, 900
    // exceeds 880, and the new size is 11 + 10 = 21, raised to the prime 23.
    if (size <= 0 || load > static_cast<long long>(size) * 80) {
        if (deleted >= count && size > 0)
            Grow(size);
        else
            Grow(size + count * 100 / 80);
    }
    Store(key, value);
    return 0;
}

template <class K, class V, class F>
int cHashTable<K, V, F>::Set(const K& key, const V& value) {
    int index;
    if (find_elem(key, &index)) {
        vec[index].key = key;
        vec[index].value = value;
        return 1;
    }
    Insert(key, value);
    return 0;
}

template <class K, class V, class F>
long cHashTable<K, V, F>::Delete(const K& key) {
    int index;
    if (!find_elem(key, &index))
        return 1;
    // The slot may not go back to empty: find_elem would stop there and miss keys that were stored
    // further along the same path.
    statvec[index] = kDeleted;
    --count;
    ++deleted;
    return 0;
}

template <class K, class V, class F>
long cHashTable<K, V, F>::Grow(int n) {
    n = PrimeAtOrAbove(n);
    tElem* newVec = new (std::nothrow) tElem[n];
    if (newVec == nullptr)
        return E_FAIL;
    unsigned char* newStatvec = new (std::nothrow) unsigned char[n];
    if (newStatvec == nullptr) {
        delete[] newVec;
        return E_FAIL;
    }
    unsigned char* oldStatvec = statvec;
    tElem* oldVec = vec;
    const int oldSize = size;

    statvec = newStatvec;
    vec = newVec;
    size = n;
    SizeChanged();
    count = deleted = 0;
    std::memset(statvec, kEmpty, static_cast<size_t>(n));
    for (int i = 0; i < oldSize; ++i)
        if (oldStatvec[i] == kUsed)
            Store(oldVec[i].key, oldVec[i].value);

    delete[] oldStatvec;
    delete[] oldVec;
    return S_OK;
}

template <class K, class V, class F>
void cHashTable<K, V, F>::Clear(int sizeHint) {
    const int slots = PrimeAtOrAbove(sizeHint);
    count = 0;
    deleted = 0;
    // A table that already has that many slots keeps its vectors: marking
    // every slot empty leaves it as new ones would.
    if (slots == size && statvec != nullptr && vec != nullptr) {
        std::memset(statvec, kEmpty, static_cast<size_t>(size));
        return;
    }
    size = slots;
    FreeVectors();
    Init();
}
