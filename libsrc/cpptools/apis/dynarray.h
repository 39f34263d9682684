// Dynamic arrays: the elements lie in one block, obtained and resized through
// cDABaseSrvFns::DoResize, whose capacity is a multiple of the step (4). It
// grows geometrically, by half of itself or to what an explicit size needs,
// and shrinks by half once the count has fallen to a quarter of it, so that
// a long list of appends and deletions copies each element a bounded number
// of times. An empty array holds no block. A service-function class decides
// what happens to elements when the count changes (raw bytes, zero bytes or
// class objects). Also cFmtStr, the formatted text of critical messages.
#pragma once

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <functional>
#include <new>
#include <utility>

#include "quillon/critmsg.h"
#include "quillon/dabasesrv.h"

// A 256-character formatted text, made as a temporary in the expression that
// passes it on.
class cFmtStr {
public:
    __attribute__((format(printf, 2, 3))) cFmtStr(const char* format, ...) {
        va_list args;
        va_start(args, format);
        FmtStrVSNPrintf(m_Buf, sizeof(m_Buf), format, args);
        va_end(args);
    }

    operator const char*() const { return m_Buf; }

private:
    char m_Buf[256];
};

// Raw elements: copied byte for byte; new slots hold whatever the storage holds.
template <class T>
class cDARawSrvFns {
public:
    static void PreSetSize(T*, unsigned, unsigned) {}
    static void PostSetSize(T*, unsigned, unsigned) {}
    static void ConstructItem(T* dst, const T* src) { std::memcpy(static_cast<void*>(dst), src, sizeof(T)); }
    static void OnDeleteItem(T*) {}
    static void SwapDelete(T* hole, T* last) { std::memcpy(static_cast<void*>(hole), last, sizeof(T)); }
};

// Raw elements whose new slots are zero bytes.
template <class T>
class cDAZeroSrvFns : public cDARawSrvFns<T> {
public:
    static void PostSetSize(T* p, unsigned oldCount, unsigned newCount) {
        for (unsigned i = oldCount; i < newCount; ++i)
            std::memset(static_cast<void*>(&p[i]), 0, sizeof(T));
    }
};

// Class elements: constructed, copy-constructed and destroyed in place. They
// must stay valid when moved byte for byte, as the block may move.
template <class T>
class cDAClsSrvFns {
public:
    // Destroys the elements past newCount, from the last one down.
    static void PreSetSize(T* p, unsigned oldCount, unsigned newCount) {
        for (unsigned i = oldCount; i > newCount; --i)
            p[i - 1].~T();
    }
    static void PostSetSize(T* p, unsigned oldCount, unsigned newCount) {
        for (unsigned i = oldCount; i < newCount; ++i)
            ::new (static_cast<void*>(&p[i])) T;
    }
    static void ConstructItem(T* dst, const T* src) { ::new (static_cast<void*>(dst)) T(*src); }
    static void OnDeleteItem(T* p) { p->~T(); }
    static void SwapDelete(T* hole, T* last) {
        hole->~T();
        std::memcpy(static_cast<void*>(hole), static_cast<const void*>(last), sizeof(T));
    }
};

template <class T, int kStep, class SrvFns>
class cDABase {
    static_assert(kStep > 0 && (kStep & (kStep - 1)) == 0, "the capacity step is a power of two");

public:
    cDABase() { cDABaseSrvFns::TrackCreate(sizeof(T)); }
    explicit cDABase(int n) : cDABase() { SetSize(static_cast<unsigned>(n)); }
    cDABase(const cDABase& source) : cDABase() { CopyFrom(source); }
    ~cDABase() {
        cDABaseSrvFns::TrackDestroy();
        if (data != nullptr) {
            SrvFns::PreSetSize(data, count, 0);
            ResizeBlock(0);
        }
    }

    // The target's elements are released, then each of the source's copied.
    cDABase& operator=(const cDABase& source) {
        if (this != &source) {
            SetSize(0);
            CopyFrom(source);
        }
        return *this;
    }

    T& operator[](int index) { return At(static_cast<unsigned>(index), 381); }
    T& operator[](unsigned int index) { return At(index, 402); }
    const T& operator[](int index) const { return At(static_cast<unsigned>(index), 427); }
    const T& operator[](unsigned int index) const { return At(index, 448); }

    // Adds a copy of item at the end; returns its index (0xFFFFFFFF, with the
    // array unchanged, when the count is at its largest).
    unsigned Append(const T& item) {
        // With room left and the count above a quarter of the capacity, the
        // block neither grows nor shrinks: nothing moves, wherever the item
        // lies.
        if (count < capacity && count + 1 > capacity / 4) {
            SrvFns::ConstructItem(&data[count], &item);
            return count++;
        }
        const T* src = &item;
        const bool inside = !std::less<const T*>()(src, data) && std::less<const T*>()(src, data + count);
        const unsigned srcIndex = inside ? static_cast<unsigned>(src - data) : 0;
        if (!Resize(count + 1))
            return kNotFound;
        if (inside)
            src = data + srcIndex;
        const unsigned index = count++;
        SrvFns::ConstructItem(&data[index], src);
        return Size() - 1;
    }

    unsigned Size() const { return count; }
    // The bytes of the block that holds the elements (0 without one).
    size_t BlockBytes() const { return static_cast<size_t>(capacity) * sizeof(T); }

    // Makes the count n: 0 when n is the present count (nothing done), else 1.
    // Growing beyond the largest count fails with 0 and no change.
    int SetSize(unsigned n) {
        if (n == count)
            return 0;
        SrvFns::PreSetSize(data, count, n);
        if (!Resize(n) && n > count)
            return 0;
        SrvFns::PostSetSize(data, count, n);
        count = n;
        return 1;
    }

    // Removes the element, keeping the order of the others.
    void DeleteItem(unsigned index) {
        if (!InRange(index, 651))
            return;
        SrvFns::OnDeleteItem(&data[index]);
        const unsigned last = count - 1;
        if (index < last)
            std::memmove(static_cast<void*>(&data[index]), static_cast<const void*>(&data[index + 1]),
                         (last - index) * sizeof(T));
        Resize(last);
        --count;
    }

    // Removes the element by moving the last one into its place.
    void FastDeleteItem(unsigned index) {
        if (!InRange(index, 686))
            return;
        const unsigned last = count - 1;
        if (index != last)
            SrvFns::SwapDelete(&data[index], &data[last]);
        else
            SrvFns::OnDeleteItem(&data[last]);
        Resize(last);
        --count;
    }

    // The index of the first element for which compare answers 0, else
    // 0xFFFFFFFF.
    unsigned LSearch(const void* key, int (*compare)(const void* key, const T* element)) const {
        if (data == nullptr)
            return kNotFound;
        for (unsigned i = 0; i < count; ++i)
            if (compare(key, &data[i]) == 0)
                return i;
        return kNotFound;
    }

    // Exchanges the elements of the two arrays without copying any.
    void Swap(cDABase& other) {
        std::swap(data, other.data);
        std::swap(count, other.count);
        std::swap(capacity, other.capacity);
    }

    T* AsPointer() { return data; }
    const T* AsPointer() const { return data; }
    int IsValidIndex(unsigned int index) const { return index < count ? 1 : 0; }

protected:
    // Makes the storage fit n elements; never changes the count. A count
    // whose capacity would not fit in 32 bits (an underflowed count, say) gets
    // no storage. Storage for more elements is never done without: see
    // GrowBlock.
    int Resize(unsigned n) {
        if (n > kMaxCount)
            return 0;
        if (n > capacity)
            return GrowBlock(std::max(Capacity(n), Grown(capacity)));
        if (n == 0)
            return capacity == 0 ? 1 : ResizeBlock(0);
        const unsigned halved = std::max(Capacity(n), Capacity(capacity / 2));
        return n <= capacity / 4 && halved < capacity ? ResizeBlock(halved) : 1;
    }

private:
    static constexpr unsigned kNotFound = 0xFFFFFFFFu;
    // The largest count whose capacity is representable.
    static constexpr unsigned kMaxCount = ~static_cast<unsigned>(kStep - 1);

    static constexpr unsigned Capacity(unsigned n) { return (n + kStep - 1) & ~static_cast<unsigned>(kStep - 1); }
    // The capacity one growth step beyond c: half as much again.
    static constexpr unsigned Grown(unsigned c) { return c / 2 < kMaxCount - c ? Capacity(c + c / 2) : kMaxCount; }

    // When the storage cannot be had, runs the program's new handler (which
    // may free memory or end the program) and asks again, as operator new
    // does; without a handler, throws std::bad_alloc with the array as it
    // was. Going on without the storage would lose the elements.
    int GrowBlock(unsigned newCapacity) {
        while (ResizeBlock(newCapacity) == 0) {
            const std::new_handler handler = std::get_new_handler();
            if (handler == nullptr)
                throw std::bad_alloc();
            handler();
        }
        return 1;
    }

    int ResizeBlock(unsigned newCapacity) {
        void* block = data;
        const int result = cDABaseSrvFns::DoResize(&block, sizeof(T), newCapacity);
        data = static_cast<T*>(block);
        if (result != 0 || newCapacity == 0)
            capacity = newCapacity;
        return result;
    }

    // Expects an empty array without storage.
    void CopyFrom(const cDABase& source) {
        if (!Resize(source.count))
            return;
        count = source.count;
        for (unsigned i = 0; i < count; ++i)
            SrvFns::ConstructItem(&data[i], &source.data[i]);
    }

    bool InRange(unsigned index, int line) const {
        if (index < count)
            return true;
        CriticalMsgAt(cFmtStr(cDABaseSrvFns::gm_pszOutOfRange, index), "dynarray", line);
        return false;
    }

    // An index out of range yields a zero-filled scratch element, so that the
    // caller's mistake touches no memory outside the array.
    T& At(unsigned index, int line) const {
        if (InRange(index, line))
            return data[index];
        alignas(T) static unsigned char s_Scratch[sizeof(T)];
        std::memset(s_Scratch, 0, sizeof(T));
        return *reinterpret_cast<T*>(s_Scratch);
    }

    T* data = nullptr;
    unsigned count = 0;
    // Elements the block holds; it shares the word of the count with its
    // padding on 64-bit machines, so an array is no larger than a pointer
    // and a count.
    unsigned capacity = 0;
};

template <class T, int kStep>
class cDynArray_ : public cDABase<T, kStep, cDARawSrvFns<T>> {
public:
    cDynArray_() = default;
    explicit cDynArray_(int n) : cDABase<T, kStep, cDARawSrvFns<T>>(n) {}
};

template <class T>
class cDynArray : public cDynArray_<T, 4> {
public:
    cDynArray() = default;
    explicit cDynArray(int n) : cDynArray_<T, 4>(n) {}
};

template <class T, int kStep>
class cDynZeroArray_ : public cDABase<T, kStep, cDAZeroSrvFns<T>> {
public:
    cDynZeroArray_() = default;
};

template <class T>
class cDynZeroArray : public cDynZeroArray_<T, 4> {
public:
    cDynZeroArray() = default;
};

template <class T, int kStep>
class cDynClassArray_ : public cDABase<T, kStep, cDAClsSrvFns<T>> {
public:
    cDynClassArray_() = default;
};

template <class T>
class cDynClassArray : public cDynClassArray_<T, 4> {
public:
    cDynClassArray() = default;
};
