// Logging through channels with levels, and the console print.
#pragma once

#include <string>

enum eLogSeverity {
    kLogSeverityVerbose = 0,
    kLogSeverityInfo = 1,
    kLogSeverityWarning = 2,
    kLogSeverityError = 3,
};

// A log channel: messages of a severity below the channel's level are dropped.
class cLogChannel {
public:
    int m_Level = 1;
    const char* m_pszName = "";

    enum { kNumChannels = 8 };
    static cLogChannel gm_Channels[kNumChannels];
};

// Non-zero while logging is enabled globally.
extern int g_fLogEnabled;

// Writes one message to standard error as "[channel] file(line): text", when
// logging is enabled and the channel's level admits the severity.
void LogWriteFullFmtFileLine(int severity, cLogChannel* channel, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// The system's logging rule: severity 1 on channel 0 while enabled and channel
// 0's level is 1 or lower.
#define LogInfo(...)                                                                                   \
    do {                                                                                               \
        if (g_fLogEnabled && cLogChannel::gm_Channels[0].m_Level <= 1)                                 \
            LogWriteFullFmtFileLine(1, &cLogChannel::gm_Channels[0], __FILE__, __LINE__, __VA_ARGS__); \
    } while (0)

// Lines only for the most detailed level: severity 0 on channel 0 while
// enabled and channel 0's level is 0 (log_level=0).
#define LogVerbose(...)                                                                                \
    do {                                                                                               \
        if (g_fLogEnabled && cLogChannel::gm_Channels[0].m_Level <= 0)                                 \
            LogWriteFullFmtFileLine(0, &cLogChannel::gm_Channels[0], __FILE__, __LINE__, __VA_ARGS__); \
    } while (0)

// Console output (standard output). Returns the number of characters written.
int mprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Collects console (mprintf) or log output into a string while alive, instead
// of writing it out (innermost capture of each kind only).
class cConsoleCapture {
public:
    enum eTarget { kConsole, kLog };
    explicit cConsoleCapture(eTarget target = kConsole);
    ~cConsoleCapture();
    cConsoleCapture(const cConsoleCapture&) = delete;
    cConsoleCapture& operator=(const cConsoleCapture&) = delete;

    const std::string& Text() const { return m_Text; }
    void Clear() { m_Text.clear(); }

private:
    friend struct sConsoleCaptureAccess;
    eTarget m_Target;
    cConsoleCapture* m_pOuter;
    std::string m_Text;
};
