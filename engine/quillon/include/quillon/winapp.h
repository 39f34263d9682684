// The application service: the program's message pump. Run headless, its
// messages are the characters typed on standard input, each delivered as a
// WM_CHAR message to the attached loop sinks.
#pragma once

#include <cstdint>

#include "quillon/str.h"
#include "quillon/types.h"

// A window message.
struct MSG {
    HWND hwnd;
    uint32_t message;
    uintptr_t wParam;  // WM_CHAR: the character code
    intptr_t lParam;
};

inline constexpr uint32_t WM_CHAR = 0x102;

// Watches the application's messages. This application service only calls
// HandleMessage; the other operations are part of the engine's contract with
// its sinks.
struct IWinAppLoopSink : IUnknown {
    // Non-zero while the sink wants further idle calls.
    virtual int OnIdle() = 0;
    virtual void OnQuit() = 0;
    // Non-zero when the sink handled the message; then no later sink sees it.
    virtual BOOL HandleMessage(const MSG* msg) = 0;
    virtual int OnActivateApp(int32_t active) = 0;
    virtual int OnSysCommand(int32_t command) = 0;
};

struct IWinApp : IUnknown {
    virtual HRESULT StartRunning() = 0;
    // Waits until input arrives (or ends), then delivers it up to the end of
    // the next line. Right after a DoFrame that delivered input it does
    // nothing: a frame takes at most one line.
    virtual HRESULT PumpMessages() = 0;
    // One frame of the application: delivers, up to the end of the next line,
    // the input that has arrived or arrives within a frame's time. Returns 0.
    virtual int DoFrame(int32_t flags, int32_t data) = 0;
    // The application keeps a reference on an attached sink until it is
    // detached (or the application ends).
    virtual HRESULT AttachLoopSink(IWinAppLoopSink* sink) = 0;
    virtual HRESULT DetachLoopSink(IWinAppLoopSink* sink) = 0;
    // Takes the rest of the current input line, without its end, waiting for
    // it: those characters are not delivered as messages. S_FALSE when the
    // input ended before the line did; E_FAIL, with an empty line, when the
    // line held a NUL character.
    virtual HRESULT ReadLine(cAnsiStr* line) = 0;
};

// When the input ends, the application runs the console command "quit" once.
inline constexpr const char kWinAppEndOfInputCommand[] = "quit";

// The input that an application created from now on reads; standard input by
// default (tests hand it the reading end of a pipe). The application does not
// close it.
void WinAppSetInputFd(int fd);
