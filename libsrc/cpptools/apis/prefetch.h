// Asking the processor for memory before it is read.
#pragma once

#include <cstddef>
#include <cstdint>

// Starts bringing the cache lines that hold the bytes into the cache. It
// reads nothing and never faults, so any address will do; it only pays when
// enough work lies between it and the reads for the lines to arrive.
inline void PrefetchBytes(const void* p, size_t bytes) {
    constexpr uintptr_t kLine = 64;
    const uintptr_t start = reinterpret_cast<uintptr_t>(p);
    for (uintptr_t at = start & ~(kLine - 1); at < start + bytes; at += kLine)
        __builtin_prefetch(reinterpret_cast<const void*>(at));
}
