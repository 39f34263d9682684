// Hash tables: open addressing with double hashing over a prime number of
// slots, a status byte per slot, deletion by marking and growth at 80 % load.
// cHashIter visits the used slots in slot order. The member bodies that
// allocate live in hshpptem.h, included at the end.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "quillon/critmsg.h"
#include "quillon/hashfns.h"
#include "quillon/types.h"

// Hash policy: Hash (key) and IsEqual (key, key).
template <class K>
class cHashTableFunctions;

template <>
class cHashTableFunctions<int> {
public:
    static unsigned Hash(const int& key) { return cHashFunctions::Hash(key); }
    static int IsEqual(const int& a, const int& b) { return cHashFunctions::IsEqual(a, b); }
};

// Game-object IDs of the object system hash to their 32-bit value and are
// equal when their values are.
enum class ObjID : int32_t;

template <>
class cHashTableFunctions<ObjID> {
public:
    static unsigned Hash(const ObjID& key) { return static_cast<uint32_t>(key); }
    static int IsEqual(const ObjID& a, const ObjID& b) { return a == b ? 1 : 0; }
};

// Objects by identity: a pointer hashes its address, past the low bits that
// alignment leaves empty.
template <class T>
class cHashTableFunctions<T*> {
public:
    static unsigned Hash(T* const& object) {
        const auto bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(object));
        return static_cast<unsigned>(bits >> 4) ^ static_cast<unsigned>(bits >> 32);
    }
    static int IsEqual(T* const& a, T* const& b) { return a == b ? 1 : 0; }
};

template <class K, class V>
struct sHashElem {
    K key;
    V value;
};

template <class K, class V, class F>
class cHashIter;

template <class K, class V, class F>
class cHashTable {
public:
    explicit cHashTable(int sizeHint);
    cHashTable(const cHashTable& source);
    cHashTable& operator=(const cHashTable& source);
    virtual ~cHashTable();

    // Stores the pair without looking for the key (callers that may meet a
    // present key use Set). Always 0.
    long Insert(const K& key, const V& value);
    // 1 when a present key's entry was replaced, 0 when the pair was inserted.
    int Set(const K& key, const V& value);
    // 0 when deleted, 1 when absent.
    long Delete(const K& key);

    // 1 with the value copied out when found, 0 (out value untouched) when
    // absent.
    int Lookup(const K& key, V* value) const {
        if (value == nullptr) {
            CriticalMsgAt("v != NULL", "hashpp", __LINE__);
            return 0;
        }
        return Lookup(key, *value);
    }
    int HasKey(const K& key) const {
        V scratch;
        return Lookup(key, scratch);
    }
    // The stored value, or the SomeValue dummy when the key is absent.
    V& Search(const K& key) {
        int index;
        if (find_elem(key, &index))
            return vec[index].value;
        return SomeValue();
    }
    int Count() const { return count; }
    // The bytes of the table's two blocks: the slots' states and the slots.
    size_t StateBlockBytes() const { return vec != nullptr ? static_cast<size_t>(size) : 0; }
    size_t SlotBlockBytes() const { return vec != nullptr ? static_cast<size_t>(size) * sizeof(tElem) : 0; }
    cHashIter<K, V, F> Iter() const { return cHashIter<K, V, F>(this); }

    // Empties the table and gives it the slot count of the hint.
    void Clear(int sizeHint);

protected:
    typedef sHashElem<K, V> tElem;
    enum { kEmpty = 0, kDeleted = 1, kUsed = 2 };

    void Init();
    long Grow(int n);
    // The first slot on the key's probe sequence that is not used, or -1.
    int find_index(const K& key) const;
    // 1 when found; *index is the last slot probed.
    int find_elem(const K& key, int* index) const;

    static V& SomeValue() {
        static V s_Value{};
        return s_Value;
    }
    static K& SomeKey() {
        static K s_Key{};
        return s_Key;
    }

    int size;
    int sizelog2;
    // 2^64 / size rounded up, kept with size, so that a probe finds the
    // first slot without a division.
    uint64_t sizeReciprocal;
    int count;
    int deleted;
    unsigned char* statvec;
    tElem* vec;

private:
    friend class cHashIter<K, V, F>;

    int Lookup(const K& key, V& value) const {
        int index;
        if (!find_elem(key, &index))
            return 0;
        value = vec[index].value;
        return 1;
    }

    static int PrimeAtOrAbove(int hint);
    // Walks the key's probe sequence; stops when visit answers true and
    // returns that slot, or -1 after `size` probes. Sets *last to the last
    // slot probed.
    template <class Visit>
    int Probe(const K& key, int* last, Visit visit) const;
    // Sets sizelog2 and sizeReciprocal from size.
    void SizeChanged();
    // Stores the pair in the slot that find_index gives.
    void Store(const K& key, const V& value);
    void CopyFrom(const cHashTable& source);
    void FreeVectors();
};

template <class K, class V, class F>
class cHashIter {
public:
    cHashIter() = default;
    explicit cHashIter(const cHashTable<K, V, F>* table) : index(-1), size(table->size), table(table) { Next(); }
    ~cHashIter() = default;

    const K& Key() const { return index < size ? table->vec[index].key : cHashTable<K, V, F>::SomeKey(); }
    const V& Value() const { return index < size ? table->vec[index].value : cHashTable<K, V, F>::SomeValue(); }
    int Done() const { return index >= size ? 1 : 0; }

    void Next() {
        ++index;
        while (index < size && table->statvec[index] != cHashTable<K, V, F>::kUsed)
            ++index;
    }

private:
    int index = 0;
    int size = -1;
    const cHashTable<K, V, F>* table = nullptr;
};

// The table's keys in ascending order, for output that must not depend on
// the order in which the keys came in (saved data).
template <class K, class V, class F>
std::vector<K> SortedKeys(const cHashTable<K, V, F>& table) {
    std::vector<K> keys;
    keys.reserve(static_cast<size_t>(table.Count()));
    for (auto it = table.Iter(); !it.Done(); it.Next())
        keys.push_back(it.Key());
    std::sort(keys.begin(), keys.end());
    return keys;
}

#include "cpptools/apis/hshpptem.h"
