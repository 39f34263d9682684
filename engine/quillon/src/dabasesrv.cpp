#include "quillon/dabasesrv.h"

#include <cstdio>

#include "smallblocks.h"

const char* const cDABaseSrvFns::gm_pszOutOfRange = "Index %u out of range";

namespace {
sDABaseSrvObserver* g_pObserver = nullptr;
}  // namespace

void DABaseSetObserver(sDABaseSrvObserver* observer) { g_pObserver = observer; }

void cDABaseSrvFns::TrackCreate(unsigned elementSize) {
    if (g_pObserver)
        g_pObserver->OnTrackCreate(elementSize);
}

void cDABaseSrvFns::TrackDestroy() {
    if (g_pObserver)
        g_pObserver->OnTrackDestroy();
}

int cDABaseSrvFns::DoResize(void** ppBlock, unsigned elementSize, unsigned capacity) {
    const size_t bytes = static_cast<size_t>(elementSize) * capacity;
    if (g_pObserver == nullptr)
        return ResizeBlockAt(ppBlock, bytes);
    const int result = ResizeBlockAt(ppBlock, bytes);
    g_pObserver->OnDoResize(elementSize, capacity);
    return result;
}

int FmtStrVSNPrintf(char* buf, int size, const char* format, va_list args) {
    if (size <= 0)
        return 0;
    int n = std::vsnprintf(buf, static_cast<size_t>(size), format, args);
    return n < 0 ? 0 : (n < size ? n : size - 1);
}
