// A list that keeps its storage when it shrinks, so that a buffer used over
// and over allocates only when it grows beyond its largest size so far.
#pragma once

#include "cpptools/apis/dynarray.h"

template <class T>
class cReusedList {
public:
    unsigned Size() const { return m_Count; }
    void Clear() { m_Count = 0; }
    // New entries hold whatever the storage held.
    void Resize(unsigned n) {
        if (n > m_Items.Size())
            m_Items.SetSize(n < 16 ? 16 : n + n / 2);
        m_Count = n;
    }
    unsigned Append(const T& item) {
        Resize(m_Count + 1);
        m_Items[m_Count - 1] = item;
        return m_Count - 1;
    }
    T& operator[](unsigned i) { return m_Items.AsPointer()[i]; }
    const T& operator[](unsigned i) const { return const_cast<cDynArray<T>&>(m_Items).AsPointer()[i]; }
    T* Data() { return m_Items.AsPointer(); }
    const T* Data() const { return m_Items.AsPointer(); }

private:
    cDynArray<T> m_Items;
    unsigned m_Count = 0;
};
