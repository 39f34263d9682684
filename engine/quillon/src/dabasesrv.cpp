/*
 * Sends each block resize through ResizeBlockAt, telling the one shared observer when it is set,
 * and formats text into a bounded buffer.
 */
#include "quillon/dabasesrv.h"

#include <cstdio>

#include "smallblocks.h"

const char* const cDABaseSrvFns::gm_pszOutOfRange = "Index %u out of range";

sDABaseSrvObserver* cDABaseSrvFns::gm_pObserver = nullptr;

void DABaseSetObserver(sDABaseSrvObserver* observer) { cDABaseSrvFns::gm_pObserver = observer; }

void cDABaseSrvFns::ReportCreate(unsigned elementSize) { gm_pObserver->OnTrackCreate(elementSize); }

void cDABaseSrvFns::ReportDestroy() { gm_pObserver->OnTrackDestroy(); }

int cDABaseSrvFns::DoResize(void** ppBlock, unsigned elementSize, unsigned capacity) {
    // Widened before multiplying, so that a large product does not wrap at 32 bits where size_t is
    // wider.
    const size_t bytes = static_cast<size_t>(elementSize) * capacity;
    if (gm_pObserver == nullptr)
        return ResizeBlockAt(ppBlock, bytes);
    const int result = ResizeBlockAt(ppBlock, bytes);
    gm_pObserver->OnDoResize(elementSize, capacity);
    return result;
}

int FmtStrVSNPrintf(char* buf, int size, const char* format, va_list args) {
    if (size <= 0)
        return 0;
    int n = std::vsnprintf(buf, static_cast<size_t>(size), format, args);
    // Cut text reports what was stored: 20 characters into size 8 give 7.
    return n < 0 ? 0 : (n < size ? n : size - 1);
}
