/*
 * Formats printf-style messages and hands each to the capture installed for its target, or, when
 * there is none, to the standard streams: log lines to stderr, console text to stdout. Captures
 * form a stack through their outer pointers, and only the innermost one, held in g_pCaptures,
 * receives text. They must therefore be destroyed in the reverse order of their creation.
 */
#include "quillon/log.h"

#include <cstdarg>
#include <cstdio>

#include "sourcename.h"

cLogChannel cLogChannel::gm_Channels[cLogChannel::kNumChannels];
int g_fLogEnabled = 1;

namespace {
cConsoleCapture* g_pCaptures[2] = {nullptr, nullptr};

std::string VFormat(const char* format, va_list args) {
    // Measuring uses up a va_list, so it works on a copy and leaves args fresh for the second
    // pass.
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n <= 0)
        return std::string();
    std::string text(static_cast<size_t>(n), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}
}  // namespace

struct sConsoleCaptureAccess {
    static void Append(cConsoleCapture* capture, const std::string& text) { capture->m_Text += text; }
};

cConsoleCapture::cConsoleCapture(eTarget target) : m_Target(target), m_pOuter(g_pCaptures[target]) {
    g_pCaptures[target] = this;
}

cConsoleCapture::~cConsoleCapture() { g_pCaptures[m_Target] = m_pOuter; }

void LogWriteFullFmtFileLine(int severity, cLogChannel* channel, const char* file, int line, const char* format, ...) {
    // Tested before formatting, so a dropped message costs little. With m_Level 2, severity 2
    // passes and 1 does not.
    if (!g_fLogEnabled || !channel || severity < channel->m_Level)
        return;
    va_list args;
    va_start(args, format);
    std::string text = VFormat(format, args);
    va_end(args);
    if (cConsoleCapture* capture = g_pCaptures[cConsoleCapture::kLog]) {
        // Captured text gets neither the source prefix nor an added newline.
        sConsoleCaptureAccess::Append(capture, text);
        return;
    }
    std::fprintf(stderr, "[%s(%d)] %s", SourceFileName(file), line, text.c_str());
    if (text.empty() || text.back() != '\n')
        std::fputc('\n', stderr);
}

int mprintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = VFormat(format, args);
    va_end(args);
    if (cConsoleCapture* capture = g_pCaptures[cConsoleCapture::kConsole])
        sConsoleCaptureAccess::Append(capture, text);
    else {
        // Flushed at once so that console lines and log lines keep their order.
        std::fputs(text.c_str(), stdout);
        std::fflush(stdout);
    }
    return static_cast<int>(text.size());
}
