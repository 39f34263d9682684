// The storage of the dynamic arrays' blocks: small blocks come from slabs
// kept by size class, larger ones from malloc. Blocks are aligned for any
// type (alignof(std::max_align_t)). Safe to call from any thread.
#pragma once

#include <cstddef>

// Makes `block` (null for none yet) hold `bytes` bytes (more than 0),
// keeping its contents up to the smaller of its old and new sizes. Returns
// the block, which may have moved, or null when the storage could not be had
// (the old block is then unchanged). Private to the library, so that its
// callers here reach it without a look-up.
[[gnu::visibility("hidden")]] void* ResizeArrayBlock(void* block, size_t bytes);

// Frees a block ResizeArrayBlock gave (null does nothing).
[[gnu::visibility("hidden")]] void FreeArrayBlock(void* block);

// Makes the block at *at hold `bytes` bytes as ResizeArrayBlock does, or
// frees it and leaves null for 0 bytes. Returns 1, or 0 when the storage
// could not be had (the block is then unchanged).
[[gnu::visibility("hidden")]] int ResizeBlockAt(void** at, size_t bytes);
