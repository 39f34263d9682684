/*
 * Sends critical messages to stderr, or to the innermost live capture if there is one. Captures
 * form a stack through m_pOuter: each restores its predecessor when destroyed, so they must end in
 * reverse order of their creation.
 */
#include "quillon/critmsg.h"

#include <cstdio>

#include "sourcename.h"

namespace {
cCritMsgCapture* g_pCapture = nullptr;
}

int _QueryCriticalMsg(const char* text, const char* file, int line) {
    if (!text)
        text = "";
    if (!file)
        file = "";
    if (g_pCapture) {
        g_pCapture->m_Messages.push_back({text, file, line});
        return 0;
    }
    std::fprintf(stderr, "%s(%d): critical: %s\n", SourceFileName(file), line, text);
    return 0;
}

void CritMsgNotify(int) {}

cCritMsgCapture::cCritMsgCapture() : m_pOuter(g_pCapture) { g_pCapture = this; }

cCritMsgCapture::~cCritMsgCapture() { g_pCapture = m_pOuter; }

size_t cCritMsgCapture::CountOf(const char* text) const {
    size_t n = 0;
    for (const sCritMsgRecord& m : m_Messages)
        if (m.text == text)
            ++n;
    return n;
}
