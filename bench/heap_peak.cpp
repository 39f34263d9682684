#include "heap_peak.h"

#include <malloc.h>

#include <cerrno>
#include <cstdint>

// glibc's own allocator, under the names it keeps for programs that replace
// the public ones.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {

// Signed, so that a block allocated before the counting began (or by a
// function not replaced here) cannot wrap the count when it is freed.
int64_t g_InUse = 0;
int64_t g_Peak = 0;
int64_t g_Blocks = 0;

void* Counted(void* block) {
    if (block != nullptr) {
        ++g_Blocks;
        g_InUse += static_cast<int64_t>(malloc_usable_size(block));
        if (g_InUse > g_Peak)
            g_Peak = g_InUse;
    }
    return block;
}

void Uncount(void* block) {
    if (block != nullptr) {
        --g_Blocks;
        g_InUse -= static_cast<int64_t>(malloc_usable_size(block));
    }
}

size_t NotNegative(int64_t bytes) { return bytes > 0 ? static_cast<size_t>(bytes) : 0; }

}  // namespace

size_t HeapInUse() { return NotNegative(g_InUse); }
size_t HeapPeak() { return NotNegative(g_Peak); }
size_t HeapBlocksInUse() { return NotNegative(g_Blocks); }
void ResetHeapPeak() { g_Peak = g_InUse; }

extern "C" {

void* malloc(size_t size) { return Counted(__libc_malloc(size)); }

void* calloc(size_t count, size_t size) { return Counted(__libc_calloc(count, size)); }

void* realloc(void* block, size_t size) {
    // The old block is uncounted first: realloc may free it.
    const int64_t old = block != nullptr ? static_cast<int64_t>(malloc_usable_size(block)) : 0;
    void* moved = __libc_realloc(block, size);
    if (moved == nullptr && size != 0)
        return nullptr;  // the old block stays, and stays counted
    g_InUse -= old;
    if (block != nullptr)
        --g_Blocks;
    return Counted(moved);
}

void* memalign(size_t alignment, size_t size) { return Counted(__libc_memalign(alignment, size)); }

void* aligned_alloc(size_t alignment, size_t size) { return Counted(__libc_memalign(alignment, size)); }

int posix_memalign(void** out, size_t alignment, size_t size) {
    void* block = __libc_memalign(alignment, size);
    if (block == nullptr)
        return ENOMEM;
    *out = Counted(block);
    return 0;
}

void free(void* block) {
    Uncount(block);
    __libc_free(block);
}

}  // extern "C"
