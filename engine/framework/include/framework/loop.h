// The loop manager: loop clients, loop modes (named lists of clients) and the
// frames that the program's main loop drives through it.
#pragma once

#include <cstdint>

#include "quillon/iids.h"
#include "quillon/types.h"

// What a loop client says of itself.
struct sLoopClientDesc {
    char name[32];      // NUL-padded
    int32_t values[5];  // the engine's; this loop manager does not read them
};

// A loop mode as it is handed to the loop manager, which copies it.
struct sLoopModeDesc {
    char name[32];  // NUL-padded
    const char* const* clientNames;
    int32_t clientCount;
};

struct ILoopClient : IUnknown {
    virtual const sLoopClientDesc* GetDescription() = 0;
    // The next three belong to the engine's client protocol; this loop
    // manager does not call them.
    virtual void SetContext(int32_t context) = 0;
    virtual int WantsMessage(int32_t message) = 0;
    virtual void OnNotify(int32_t what, int32_t data) = 0;
    // A frame step (message) of the mode the client is in, with its data.
    virtual void ReceiveMessage(int32_t message, int32_t data) = 0;
};

struct ILoopMode : IUnknown {
    // The loop manager's copy; valid while the mode lives.
    virtual const sLoopModeDesc* GetDescription() = 0;
};

struct ILoopManager : IUnknown {
    // Clients and modes are known by name; a second one of a name is ignored
    // (S_FALSE). The manager keeps a reference on each client.
    virtual HRESULT AddClient(ILoopClient* client) = 0;
    virtual HRESULT AddMode(const sLoopModeDesc* desc) = 0;
    // With a reference, or NULL.
    virtual ILoopMode* FindMode(const char* name) = 0;
    // 1 while the loop goes on, 0 once it has been told to quit. A selected
    // mode becomes the current one here, at the start of the frame.
    virtual int GoOn() = 0;
    // Sends the step to every client of the current mode that the manager
    // knows, in the mode's order, as ReceiveMessage(step, 0).
    virtual HRESULT SendFrameStep(int32_t step) = 0;
    virtual HRESULT EndFrame() = 0;
    // The mode becomes current when the next frame starts, in place of every
    // mode entered before.
    virtual HRESULT SelectMode(ILoopMode* mode) = 0;
    // Stands for the frame steps of a frame that the application skips; the
    // clients get nothing.
    virtual HRESULT AltStep() = 0;
    // Makes the named mode current at once, on top of the current one. The
    // two integers are the engine's; this loop manager does not use them.
    virtual HRESULT EnterMode(int32_t flags, const char* name, int32_t data) = 0;
    // Goes back to the mode that was current before the last EnterMode. The
    // one selected mode at the bottom is never left (S_FALSE).
    virtual HRESULT LeaveMode() = 0;
    // With a reference, or NULL.
    virtual ILoopMode* GetCurrentMode() = 0;
    virtual ILoopMode* GetPendingMode() = 0;
    // From now on GoOn answers 0 (the console command "quit").
    virtual HRESULT Quit() = 0;
};
