#include "smallblocks.h"

#include <cstdlib>

// Sanitizers that watch each block (overflows, leaks, races) get every block
// straight from malloc, so that they see each array's own.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUILLON_SMALL_BLOCKS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(hwaddress_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define QUILLON_SMALL_BLOCKS 0
#endif
#endif
#ifndef QUILLON_SMALL_BLOCKS
#define QUILLON_SMALL_BLOCKS 1
#endif

namespace {

// Any resize, in terms of the two calls below; out of line, so that the pool's
// quick paths in front of it call nothing.
[[gnu::noinline]] int ResizeAt(void** at, size_t bytes) {
    if (bytes == 0) {
        FreeArrayBlock(*at);
        *at = nullptr;
        return 1;
    }
    void* block = ResizeArrayBlock(*at, bytes);
    if (block == nullptr)
        return 0;
    *at = block;
    return 1;
}

}  // namespace

#if QUILLON_SMALL_BLOCKS

#include <sys/single_threaded.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <mutex>
#include <new>
#include <utility>

// Nearly every array block lives as long as its brush, so malloc serves few
// of them from its caches; slabs carved by size class make taking and giving
// back a block a few steps. Every block sits behind a header naming its slab
// (null for a block of malloc's own, above the largest class). Each slab
// keeps its own freed blocks, which the next requests of its class take
// first; a slab whose blocks are all back is kept as its class's one spare
// or handed back to malloc, so the pool holds the partly used slabs and at
// most one empty slab a class.

namespace {

struct sSlab;

struct alignas(std::max_align_t) sBlockHeader {
    sSlab* slab;
};
constexpr size_t kHeader = sizeof(sBlockHeader);

// The bytes a block of each class holds: steps of 16 up to 256, of 32 up to 512.
constexpr std::array<size_t, 24> kClassBytes = {16,  32,  48,  64,  80,  96,  112, 128, 144, 160, 176, 192,
                                                208, 224, 240, 256, 288, 320, 352, 384, 416, 448, 480, 512};
constexpr size_t kMaxSmall = kClassBytes.back();
constexpr size_t kStep = 16;

// The class of each size in 16-byte steps (rounded up).
constexpr auto kClassOfSteps = [] {
    std::array<uint8_t, kMaxSmall / kStep + 1> classes{};
    uint8_t c = 0;
    for (size_t steps = 0; steps < classes.size(); ++steps) {
        while (kClassBytes[c] < steps * kStep)
            ++c;
        classes[steps] = c;
    }
    return classes;
}();

unsigned ClassOf(size_t bytes) { return kClassOfSteps[(bytes + kStep - 1) / kStep]; }

// 64 KiB with malloc's own word: below its threshold for mapping a block
// apart, so slabs share its heap.
constexpr size_t kSlabBytes = 64 * 1024 - kHeader;

struct sFreed {
    sFreed* next;
};

// A slab: this header, then blocks of one class, each behind its block
// header.
struct alignas(std::max_align_t) sSlab {
    sSlab* prev;  // among its class's slabs with room
    sSlab* next;
    sFreed* freed;  // blocks given back
    char* unused;   // the first of the blocks never handed out
    char* last;     // the last place a block fits
    unsigned live;  // blocks handed out
    unsigned cls;
    size_t stride;  // a block with its header
};

struct sClass {
    sSlab* open;   // the slabs with room, the last that had a block back first
    sSlab* spare;  // an empty slab, or null
};

struct sPool {
    std::mutex lock;
    std::array<sClass, kClassBytes.size()> classes;
};
constinit sPool g_Pool{};

// Holds the pool's lock once the process has more than one thread.
class cPoolLock {
public:
    cPoolLock() : m_Locked(__libc_single_threaded == 0) {
        if (m_Locked)
            g_Pool.lock.lock();
    }
    ~cPoolLock() {
        if (m_Locked)
            g_Pool.lock.unlock();
    }
    cPoolLock(const cPoolLock&) = delete;
    cPoolLock& operator=(const cPoolLock&) = delete;

private:
    const bool m_Locked;
};

sBlockHeader* HeaderOf(void* block) { return static_cast<sBlockHeader*>(block) - 1; }

void Reset(sSlab* slab) {
    slab->freed = nullptr;
    slab->unused = reinterpret_cast<char*>(slab + 1);
    slab->live = 0;
}

bool IsFull(const sSlab* slab) { return slab->freed == nullptr && slab->unused > slab->last; }

sSlab* NewSlab(unsigned cls) {
    void* memory = std::malloc(kSlabBytes);
    if (memory == nullptr)
        return nullptr;
    sSlab* slab = new (memory) sSlab{};
    slab->cls = cls;
    slab->stride = kHeader + kClassBytes[cls];
    slab->last = static_cast<char*>(memory) + kSlabBytes - slab->stride;
    Reset(slab);
    return slab;
}

void Link(sClass& c, sSlab* slab) {
    slab->prev = nullptr;
    slab->next = c.open;
    if (c.open != nullptr)
        c.open->prev = slab;
    c.open = slab;
}

void Unlink(sClass& c, sSlab* slab) {
    (slab->prev != nullptr ? slab->prev->next : c.open) = slab->next;
    if (slab->next != nullptr)
        slab->next->prev = slab->prev;
}

// Opens a slab for a class that has none with room; false when none can be
// had.
bool OpenSlab(sClass& c, unsigned cls) {
    sSlab* slab = c.spare != nullptr ? std::exchange(c.spare, nullptr) : NewSlab(cls);
    if (slab == nullptr)
        return false;
    Link(c, slab);
    return true;
}

// Asks for the block, with its header, that the class's next request takes
// from the slab, to be written: a block given back long ago, or never
// handed out, is seldom in the cache, and the request may come soon (a
// prefetch never faults, past the slab's end as well).
[[gnu::always_inline]] inline void FetchNextBlock(const sSlab* slab) {
    const char* next = slab->freed != nullptr ? reinterpret_cast<const char*>(slab->freed) - kHeader : slab->unused;
    for (size_t at = 0; at < slab->stride; at += 64)
        __builtin_prefetch(next + at, 1);
}

// A block from the class's open slab, or null when it has none. The lock
// is held, or the process has one thread.
[[gnu::always_inline]] inline void* TakeFromOpenSlab(sClass& c) {
    sSlab* slab = c.open;
    if (slab == nullptr)
        return nullptr;
    void* block;
    if (slab->freed != nullptr) {
        block = slab->freed;
        slab->freed = slab->freed->next;
    } else {
        block = new (slab->unused) sBlockHeader{slab} + 1;
        slab->unused += slab->stride;
    }
    ++slab->live;
    if (IsFull(slab))
        Unlink(c, slab);
    FetchNextBlock(slab);
    return block;
}

// A block of the class, or null when no slab can be had.
void* TakeBlock(unsigned cls) {
    const cPoolLock lock;
    sClass& c = g_Pool.classes[cls];
    if (void* block = TakeFromOpenSlab(c))
        return block;
    return OpenSlab(c, cls) ? TakeFromOpenSlab(c) : nullptr;
}

void GiveBack(sSlab* slab, void* block) {
    const cPoolLock lock;
    sClass& c = g_Pool.classes[slab->cls];
    const bool wasFull = IsFull(slab);
    slab->freed = new (block) sFreed{slab->freed};
    if (--slab->live > 0) {
        if (wasFull)
            Link(c, slab);
        return;
    }
    if (!wasFull)
        Unlink(c, slab);
    if (c.spare == nullptr) {
        Reset(slab);
        c.spare = slab;
    } else {
        std::free(slab);
    }
}

void* NewLargeBlock(size_t bytes) {
    if (bytes > SIZE_MAX - kHeader)
        return nullptr;
    void* memory = std::malloc(kHeader + bytes);
    return memory != nullptr ? new (memory) sBlockHeader{nullptr} + 1 : nullptr;
}

}  // namespace

void* ResizeArrayBlock(void* block, size_t bytes) {
    sSlab* const slab = block != nullptr ? HeaderOf(block)->slab : nullptr;
    const bool small = bytes <= kMaxSmall;
    if (block != nullptr && slab == nullptr && !small) {
        if (bytes > SIZE_MAX - kHeader)
            return nullptr;
        void* memory = std::realloc(HeaderOf(block), kHeader + bytes);
        return memory != nullptr ? static_cast<sBlockHeader*>(memory) + 1 : nullptr;
    }
    if (slab != nullptr && small && ClassOf(bytes) == slab->cls)
        return block;
    // A block of malloc's own holds more than any small size.
    const size_t kept = slab != nullptr ? std::min(kClassBytes[slab->cls], bytes) : bytes;
    void* moved = small ? TakeBlock(ClassOf(bytes)) : NewLargeBlock(bytes);
    if (moved == nullptr)
        return block != nullptr && kept == bytes ? block : nullptr;  // a smaller size fits where it is
    if (block != nullptr) {
        std::memcpy(moved, block, kept);
        FreeArrayBlock(block);
    }
    return moved;
}

void FreeArrayBlock(void* block) {
    if (block == nullptr)
        return;
    sBlockHeader* header = HeaderOf(block);
    if (header->slab != nullptr)
        GiveBack(header->slab, block);
    else
        std::free(header);
}

// Most calls free no block (an array that never held one goes) or take a
// new small block while the process has one thread: those paths call
// nothing.
int ResizeBlockAt(void** at, size_t bytes) {
    if (*at == nullptr) {
        if (bytes == 0)
            return 1;
        if (bytes <= kMaxSmall && __libc_single_threaded) {
            if (void* block = TakeFromOpenSlab(g_Pool.classes[ClassOf(bytes)])) {
                *at = block;
                return 1;
            }
        }
    }
    return ResizeAt(at, bytes);
}

#else

void* ResizeArrayBlock(void* block, size_t bytes) { return std::realloc(block, bytes); }

void FreeArrayBlock(void* block) { std::free(block); }

int ResizeBlockAt(void** at, size_t bytes) { return ResizeAt(at, bytes); }

#endif
