#include "quillon/dabasesrv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

// A block of the arrays' storage whose bytes follow a pattern of its seed,
// so that what a resize keeps can be checked.
class cBlock {
public:
    explicit cBlock(unsigned elementSize = 1) : m_ElementSize(elementSize) {}
    ~cBlock() { cDABaseSrvFns::DoResize(&m_Block, m_ElementSize, 0); }
    cBlock(const cBlock&) = delete;
    cBlock& operator=(const cBlock&) = delete;

    // Resizes to `capacity` elements and checks what it kept, then fills the
    // whole block with a pattern of a new seed.
    void Resize(unsigned capacity, unsigned seed) {
        ASSERT_EQ(cDABaseSrvFns::DoResize(&m_Block, m_ElementSize, capacity), 1);
        const size_t bytes = static_cast<size_t>(m_ElementSize) * capacity;
        if (capacity == 0) {
            ASSERT_EQ(m_Block, nullptr);
        } else {
            ASSERT_EQ(reinterpret_cast<uintptr_t>(m_Block) % alignof(std::max_align_t), 0u);
            ExpectPattern(std::min(bytes, m_Bytes));
        }
        m_Bytes = bytes;
        m_Seed = seed;
        for (size_t i = 0; i < m_Bytes; ++i)
            Bytes()[i] = PatternAt(i);
    }

    void ExpectPattern(size_t bytes) const {
        size_t i = 0;
        while (i < bytes && Bytes()[i] == PatternAt(i))
            ++i;
        EXPECT_EQ(i, bytes) << "of " << m_Bytes << " bytes, seed " << m_Seed;
    }
    void ExpectPattern() const { ExpectPattern(m_Bytes); }

    void** Slot() { return &m_Block; }
    const unsigned char* Begin() const { return Bytes(); }
    size_t Size() const { return m_Bytes; }

private:
    unsigned char* Bytes() const { return static_cast<unsigned char*>(m_Block); }
    unsigned char PatternAt(size_t i) const { return static_cast<unsigned char>(i * 131 + m_Seed * 7 + 1); }

    void* m_Block = nullptr;
    unsigned m_ElementSize;
    size_t m_Bytes = 0;
    unsigned m_Seed = 0;
};

// Blocks resized at random (a fixed sequence for each seed), mostly to small
// sizes, some freed and taken again; every resize checks what it kept.
void ChurnBlocks(std::vector<cBlock>& blocks, unsigned seed, int steps) {
    uint32_t state = seed * 2654435761u + 1;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int step = 0; step < steps; ++step) {
        cBlock& block = blocks[next() % blocks.size()];
        const uint32_t pick = next() % 100;
        const unsigned bytes = pick < 10 ? 0 : pick < 85 ? next() % 520 : next() % 5000;
        block.Resize(bytes, seed + static_cast<unsigned>(step));
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

// No two blocks in use share a byte.
void ExpectApart(std::initializer_list<const std::vector<cBlock>*> sets) {
    std::vector<const cBlock*> used;
    for (const std::vector<cBlock>* blocks : sets)
        for (const cBlock& block : *blocks)
            if (block.Size() > 0)
                used.push_back(&block);
    std::sort(used.begin(), used.end(), [](const cBlock* a, const cBlock* b) { return a->Begin() < b->Begin(); });
    for (size_t i = 1; i < used.size(); ++i)
        EXPECT_LE(used[i - 1]->Begin() + used[i - 1]->Size(), used[i]->Begin());
}

TEST(ArrayStorage, ResizeKeepsTheLeadingBytesAcrossEverySizeOfBlock) {
    // Growth within a size, across small sizes, out to large blocks, back to
    // small and down to nothing.
    const size_t path[] = {1, 16, 17, 32, 100, 256, 257, 512, 513, 4096, 70000, 600, 512, 511, 300, 16, 15, 2000, 1, 0};
    for (const unsigned elementSize : {1u, 4u, 12u, 24u}) {
        SCOPED_TRACE(elementSize);
        cBlock block(elementSize);
        unsigned seed = 0;
        for (const size_t bytes : path) {
            block.Resize(static_cast<unsigned>((bytes + elementSize - 1) / elementSize), ++seed);
            ASSERT_FALSE(HasFatalFailure()) << "at " << bytes << " bytes";
        }
    }
}

TEST(ArrayStorage, StorageThatCannotBeHadLeavesTheBlockAsItWas) {
    // Two petabytes: more than a process can address.
    for (const unsigned bytes : {48u, 5000u}) {
        SCOPED_TRACE(bytes);
        cBlock block;
        block.Resize(bytes, 3);
        void* const before = *block.Slot();
        EXPECT_EQ(cDABaseSrvFns::DoResize(block.Slot(), 1u << 20, 1u << 31), 0);
        EXPECT_EQ(*block.Slot(), before);
        block.ExpectPattern();
    }
}

TEST(ArrayStorage, ManyBlocksGrowAndShrinkInterleavedWithoutTouchingEachOther) {
    std::vector<cBlock> blocks(400);
    ChurnBlocks(blocks, 1, 40000);
    for (const cBlock& block : blocks)
        block.ExpectPattern();
    ExpectApart({&blocks});
}

void TakeEach(std::vector<cBlock>& blocks, unsigned bytes, unsigned first, unsigned stride, unsigned seed) {
    for (unsigned i = first; i < blocks.size(); i += stride)
        blocks[i].Resize(bytes, seed + i);
}

TEST(ArrayStorage, FreedBlocksAreTakenAgainApartFromThoseOfOtherSizes) {
    // Enough blocks of a size to fill many slabs of a pool; a third of them
    // freed, then all, and taken again while blocks of another size are
    // taken between.
    const unsigned pairs[][2] = {{16, 512}, {200, 16}, {512, 48}};
    for (const auto& [bytes, other] : pairs) {
        SCOPED_TRACE(bytes);
        std::vector<cBlock> blocks(6000), others(6000);
        TakeEach(blocks, bytes, 0, 1, 1);
        TakeEach(blocks, 0, 0, 3, 0);
        TakeEach(others, other, 0, 2, 2);
        TakeEach(blocks, bytes, 0, 3, 3);
        TakeEach(blocks, 0, 0, 1, 0);
        TakeEach(others, other, 1, 2, 4);
        TakeEach(blocks, bytes, 0, 1, 5);
        for (const std::vector<cBlock>* set : {&blocks, &others})
            for (const cBlock& block : *set)
                block.ExpectPattern();
        ExpectApart({&blocks, &others});
    }
}

TEST(ArrayStorage, TwoThreadsResizeTheirOwnBlocksAndFreeOthersAtOnce) {
    // Blocks the main thread took, half of them freed by each thread between
    // two rounds of resizing its own.
    std::vector<cBlock> taken(200);
    ChurnBlocks(taken, 2, 5000);
    std::vector<cBlock> ownOne(100), ownTwo(100);
    auto work = [&taken](std::vector<cBlock>* own, size_t first, unsigned seed) {
        ChurnBlocks(*own, seed, 20000);
        for (size_t i = first; i < first + taken.size() / 2; ++i)
            taken[i].Resize(0, 0);
        ChurnBlocks(*own, seed + 1, 20000);
    };
    std::thread one(work, &ownOne, 0, 4u);
    std::thread two(work, &ownTwo, taken.size() / 2, 6u);
    one.join();
    two.join();
    for (const std::vector<cBlock>* own : {&ownOne, &ownTwo}) {
        for (const cBlock& block : *own)
            block.ExpectPattern();
    }
    ExpectApart({&ownOne, &ownTwo});
}

}  // namespace
