// Connection points: the list of sinks that an object embeds so that other
// components can connect to it and be told of its changes. The list holds one
// reference per entry and keeps the order of connection, which is the order
// of notification.
#pragma once

#include <cstdint>

#include "cpptools/apis/dynarray.h"
#include "quillon/critmsg.h"
#include "quillon/types.h"

// Iteration handle owned by the caller; holds the index of the sink last
// returned.
typedef void* tCTConnectIter;

template <class ISink>
class cCTConnections {
public:
    cCTConnections() = default;
    cCTConnections(const cCTConnections&) = delete;
    cCTConnections& operator=(const cCTConnections&) = delete;

    // Releases every entry once, in index order.
    ~cCTConnections() {
        for (unsigned i = 0; i < m_Sinks.Size(); ++i)
            m_Sinks[i]->Release();
    }

    // Appends the sink and adds a reference; a sink already connected is
    // reported and connected once more. A NULL sink is refused with E_FAIL.
    HRESULT Connect(ISink* sink) {
        if (sink == nullptr)
            return E_FAIL;
        if (FindIndex(sink) != -1)
            CriticalMsg("Duplicate add of sink to connection point");
        m_Sinks.Append(sink);
        sink->AddRef();
        return S_OK;
    }

    // Removes the first entry of the sink, keeping the order of the others,
    // and releases it; E_FAIL when it is not connected.
    HRESULT Disconnect(ISink* sink) {
        const int index = FindIndex(sink);
        if (index == -1)
            return E_FAIL;
        m_Sinks.DeleteItem(static_cast<unsigned>(index));
        // Released after the removal, so that a sink that disconnects itself
        // again while being destroyed finds no stale entry.
        sink->Release();
        return S_OK;
    }

    // Sink 0, or NULL (handle untouched) for an empty list. No reference added.
    ISink* GetFirst(tCTConnectIter* iter) {
        if (m_Sinks.Size() == 0)
            return nullptr;
        *iter = IndexToIter(0);
        return m_Sinks[0u];
    }

    // The sink after the one last returned, or NULL at the end of the current
    // list. No reference added.
    ISink* GetNext(tCTConnectIter* iter) {
        const unsigned index = IterToIndex(*iter) + 1;
        *iter = IndexToIter(index);
        if (index < m_Sinks.Size())
            return m_Sinks[index];
        return nullptr;
    }

    // The bytes of the block that lists the sinks.
    size_t BlockBytes() const { return m_Sinks.BlockBytes(); }

protected:
    // Index of the first entry equal to the sink, or -1.
    int FindIndex(ISink* sink) {
        for (unsigned i = 0; i < m_Sinks.Size(); ++i)
            if (m_Sinks[i] == sink)
                return static_cast<int>(i);
        return -1;
    }

private:
    static tCTConnectIter IndexToIter(unsigned index) {
        return reinterpret_cast<tCTConnectIter>(static_cast<uintptr_t>(index));
    }
    static unsigned IterToIndex(tCTConnectIter iter) {
        return static_cast<unsigned>(reinterpret_cast<uintptr_t>(iter));
    }

    cDynArray<ISink*> m_Sinks;
};
