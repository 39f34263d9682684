// The heap in use and its peak, counted by replacing the C allocation
// functions of the program that links this file: a benchmark can then tell
// how much memory a piece of work needed at its height.
#pragma once

#include <cstddef>

// Bytes allocated and not yet freed.
size_t HeapInUse();
// Blocks allocated and not yet freed (each takes a word of the allocator's
// own beside its bytes).
size_t HeapBlocksInUse();
// The highest value of HeapInUse since the last ResetHeapPeak.
size_t HeapPeak();
// Starts a new peak from the heap in use now.
void ResetHeapPeak();
