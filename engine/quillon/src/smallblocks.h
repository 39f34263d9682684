// The storage of the dynamic arrays' blocks: small blocks come from slabs
// kept by size class, larger ones from malloc. Blocks are aligned for any
// type (alignof(std::max_align_t)). Safe to call from any thread.
#pragma once

#include <cstddef>

// Makes `block` (null for none yet) hold `bytes` bytes (more than 0),
// keeping its contents up to the smaller of its old and new sizes. Returns
// the block, which may have moved, or null when the storage could not be had
// (the old block is then unchanged).
void* ResizeArrayBlock(void* block, size_t bytes);

// Frees a block ResizeArrayBlock gave (null does nothing).
void FreeArrayBlock(void* block);
