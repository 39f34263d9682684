// Storage services of the system's dynamic arrays.
#pragma once

#include <cstdarg>
#include <cstddef>

struct sDABaseSrvObserver;

class cDABaseSrvFns {
public:
    // Array tracking: every array reports its creation with the element size
    // and its end. The reports go to the observer alone, so that an array
    // made or gone while none is set calls nothing.
    static void TrackCreate(unsigned elementSize) {
        if (gm_pObserver != nullptr)
            ReportCreate(elementSize);
    }
    static void TrackDestroy() {
        if (gm_pObserver != nullptr)
            ReportDestroy();
    }

    // Makes the block at *ppBlock hold `capacity` elements of `elementSize`
    // bytes, keeping the leading elements. A null block means none yet;
    // capacity 0 frees the block and leaves *ppBlock null. Returns 1 on
    // success, 0 when the storage could not be had (the block is unchanged).
    static int DoResize(void** ppBlock, unsigned elementSize, unsigned capacity);

    // printf format of the out-of-range text; one argument, the index.
    static const char* const gm_pszOutOfRange;

private:
    friend void DABaseSetObserver(sDABaseSrvObserver* observer);

    static void ReportCreate(unsigned elementSize);
    static void ReportDestroy();

    // The hook of DABaseSetObserver, or null.
    static sDABaseSrvObserver* gm_pObserver;
};

// Formats into buf (at most size bytes including the terminator).
int FmtStrVSNPrintf(char* buf, int size, const char* format, va_list args);

// Observation hooks for tests: while a hook is set, every DoResize call and
// every tracking report is passed to it after it is carried out.
struct sDABaseSrvObserver {
    virtual void OnDoResize(unsigned elementSize, unsigned capacity) {
        (void)elementSize;
        (void)capacity;
    }
    virtual void OnTrackCreate(unsigned elementSize) { (void)elementSize; }
    virtual void OnTrackDestroy() {}

protected:
    ~sDABaseSrvObserver() = default;
};
void DABaseSetObserver(sDABaseSrvObserver* observer);
