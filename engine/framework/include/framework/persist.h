// The persist client manager: the components that keep state in the engine's
// save files register a persist client with it; the manager then has every
// client reset, save into and load from a save-file stream.
#pragma once

#include <cstdint>

#include "quillon/iids.h"
#include "quillon/nxstream.h"
#include "quillon/types.h"

// A component's part of the save files. The save-file identifier is passed on
// unchanged.
struct IPersistClient : IUnknown {
    virtual const char* GetName() = 0;
    virtual void Reset(int32_t unused) = 0;
    virtual void Save(int32_t saveFile, INxStream* stream) = 0;
    virtual void Load(int32_t saveFile, INxStream* stream) = 0;
    virtual void PostLoad(int32_t unused) = 0;
};

struct IPersistClientManager : IUnknown {
    // Holds one reference on the client until the manager is destroyed;
    // E_FAIL for NULL or a client already added.
    virtual HRESULT AddClient(IPersistClient* client) = 0;
    virtual int32_t GetNumClients() = 0;
    // Borrowed, NULL for a bad index.
    virtual IPersistClient* AccessClient(int32_t index) = 0;
    // Every client's Reset, in the order of adding.
    virtual HRESULT ResetAll() = 0;
    // Every client's Save into the stream, in the order of adding.
    virtual HRESULT SaveAll(int32_t saveFile, INxStream* stream) = 0;
    // Every client's Load from the stream, then every client's PostLoad.
    virtual HRESULT LoadAll(int32_t saveFile, INxStream* stream) = 0;
};

// Creates the persist client manager and makes it a member of the
// application object ("Persist Client Manager"), which then answers
// IID_IPersistClientManager.
HRESULT PersistClientManagerCreate();
