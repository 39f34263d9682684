// Critical messages: failed checks of the system report a text with its source
// position. By default a message is written to standard error and execution goes
// on; tests capture the messages raised while a cCritMsgCapture is alive.
#pragma once

#include <csignal>
#include <string>
#include <vector>

// Reports a failed check. Answers 1 when the caller should break into the
// debugger (then it calls CritMsgNotify(1)), else 0. This layer answers 0.
int _QueryCriticalMsg(const char* text, const char* file, int line);

// Called after the breakpoint that an answer of 1 asked for.
void CritMsgNotify(int value);

// The full check: ask, break into the debugger if asked to (a debugger can
// go on from the trap), go on in every case.
#define CriticalMsgAt(text, file, line)                  \
    do {                                                 \
        if (_QueryCriticalMsg((text), (file), (line))) { \
            std::raise(SIGTRAP);                         \
            CritMsgNotify(1);                            \
        }                                                \
    } while (0)

#define CriticalMsg(text) CriticalMsgAt((text), __FILE__, __LINE__)

// An assertion: raises its own expression text when the condition fails.
#define AssertMsg(cond, text)  \
    do {                       \
        if (!(cond))           \
            CriticalMsg(text); \
    } while (0)

struct sCritMsgRecord {
    std::string text;
    std::string file;
    int line;
};

// While alive, records every critical message raised (innermost capture only)
// instead of printing it.
class cCritMsgCapture {
public:
    cCritMsgCapture();
    ~cCritMsgCapture();
    cCritMsgCapture(const cCritMsgCapture&) = delete;
    cCritMsgCapture& operator=(const cCritMsgCapture&) = delete;

    const std::vector<sCritMsgRecord>& Messages() const { return m_Messages; }
    size_t Count() const { return m_Messages.size(); }
    // Number of messages whose text equals the given one.
    size_t CountOf(const char* text) const;
    void Clear() { m_Messages.clear(); }

private:
    friend int _QueryCriticalMsg(const char*, const char*, int);
    std::vector<sCritMsgRecord> m_Messages;
    cCritMsgCapture* m_pOuter;
};
