// The engine's networking services: the networking state and the MUD manager.
#pragma once

#include <cstdint>

#include "quillon/iids.h"
#include "quillon/types.h"

struct IEngineNetworking : IUnknown {
    // The networking flag word: 0 while this machine plays alone.
    virtual uint32_t GetFlags() = 0;
};

struct IMUDManager : IUnknown {
    virtual HRESULT Start() = 0;
    // NULL hosts a MUD. An address "host:port" (a port from 1 to 65535) joins
    // the MUD there; anything else is refused with a negative result. No
    // connection is made in this layer.
    virtual HRESULT HostOrJoin(const char* address) = 0;
    virtual HRESULT Stop() = 0;
};
