/*
 * Keeps a list of persist clients and walks it in the order of adding to reset, save or load them
 * all. The creation function makes the manager and then gives up its own reference. The manager
 * writes nothing to the stream itself, so clients must be added in the same order when loading as
 * when saving for each to find its own data.
 */
#include "framework/persist.h"

#include <algorithm>
#include <new>
#include <vector>

#include "comtools/apis/aggmember.h"

namespace {

class cPersistClientManager : public cAOM1<IPersistClientManager, &IID_IPersistClientManager, 1> {
public:
    cPersistClientManager() : cAOM1("Persist Client Manager", 0x8000, nullptr) {}
    ~cPersistClientManager() override {
        for (IPersistClient* client : m_Clients)
            client->Release();
    }

    HRESULT AddClient(IPersistClient* client) override {
        // The search compares pointers, so two clients with the same name are both accepted.
        if (client == nullptr || std::find(m_Clients.begin(), m_Clients.end(), client) != m_Clients.end())
            return E_FAIL;
        client->AddRef();
        m_Clients.push_back(client);
        return S_OK;
    }

    int32_t GetNumClients() override { return static_cast<int32_t>(m_Clients.size()); }

    IPersistClient* AccessClient(int32_t index) override {
        if (index < 0 || static_cast<size_t>(index) >= m_Clients.size())
            return nullptr;
        return m_Clients[static_cast<size_t>(index)];
    }

    HRESULT ResetAll() override {
        // A client must not add another one during this walk or those below, since a growing
        // vector invalidates the iteration.
        for (IPersistClient* client : m_Clients)
            client->Reset(0);
        return S_OK;
    }

    HRESULT SaveAll(int32_t saveFile, INxStream* stream) override {
        for (IPersistClient* client : m_Clients)
            client->Save(saveFile, stream);
        return S_OK;
    }

    HRESULT LoadAll(int32_t saveFile, INxStream* stream) override {
        for (IPersistClient* client : m_Clients)
            client->Load(saveFile, stream);
        // A second pass, so that in PostLoad a client can rely on every other client having
        // finished its Load.
        for (IPersistClient* client : m_Clients)
            client->PostLoad(0);
        return S_OK;
    }

private:
    std::vector<IPersistClient*> m_Clients;  // one reference each, in the order of adding
};

}  // namespace

HRESULT PersistClientManagerCreate() {
    auto* manager = new (std::nothrow) cPersistClientManager;
    if (manager == nullptr)
        return E_FAIL;
    // The registration holds the manager from here on.
    manager->Release();
    return S_OK;
}
