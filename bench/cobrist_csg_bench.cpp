// Building a level brush by brush: N plain solid brushes on a grid, and for
// every 16 of them a subtraction that cuts two of them. Every change of a
// brush runs the CSG update over the brushes around it, so the time per
// brush must not grow with the size of the level. Every size is built in a
// fresh brush database from the same heap state; the run fails when the
// subtractions, cut brushes and fragments are not those the grid implies,
// or when the median time per brush at 16,000 exceeds 1.5 times that at
// 1,000.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Cobrist/ieditwr.h"
#include "bench_support.h"

namespace {

// Rows of 16 brushes along x, the rows stacked in a square over y and z;
// one subtraction in every row, so that every size does the same work per
// brush.
constexpr int kRowLength = 16;
// The subtraction sits between the brush of this column and the one before.
constexpr int kCutColumn = kRowLength / 2;
// Brushes are 2 units wide and 4 apart: neighbours do not touch.
constexpr float kSpacing = 4.0f;
// The subtraction reaches half a unit into each of its two brushes and is
// thinner than they are across: each cut leaves the slab beyond its reach and
// the four slabs around the tunnel.
constexpr int kFragmentsPerCut = 5;

constexpr int64_t kSizes[] = {1000, 4000, 16000};

// What the grid of n brushes must come out as.
struct sGridCounts {
    int64_t subtractions;
    int64_t cut;
    int64_t fragments;
    int64_t uncut;
};

sGridCounts ExpectedCounts(int64_t n) {
    // One subtraction for every row that reaches its cut column.
    const int64_t subtractions = n / kRowLength + (n % kRowLength > kCutColumn ? 1 : 0);
    const int64_t cut = 2 * subtractions;
    return {subtractions, cut, kFragmentsPerCut * cut, n - cut};
}

void BuildGrid(IEditorWR* wr, int n) {
    const int rows = (n + kRowLength - 1) / kRowLength;
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(rows))));
    for (int i = 0; i < n; ++i) {
        const int column = i % kRowLength;
        const int row = i / kRowLength;
        const vec3f position(kSpacing * static_cast<float>(column), kSpacing * static_cast<float>(row % side),
                             kSpacing * static_cast<float>(row / side));
        IEditBrush* brush = wr->CreateBrush(kEBT_Solid, 0);
        brush->SetPosition(position);
        brush->Release();
        if (column != kCutColumn)
            continue;
        // Between this brush and the one before it, reaching into both.
        IEditBrush* subtraction = wr->CreateBrush(kEBT_Solid, 0);
        subtraction->SetScale(vec3f(3.0f, 1.0f, 1.0f));
        subtraction->SetPosition(vec3f(position.x - kSpacing / 2.0f, position.y, position.z));
        subtraction->SetFlag(kBF_Subtraction, 1);
        subtraction->Release();
    }
}

// Checks the grid against what it must come out as.
void ExpectGrid(benchmark::State& state, const vrkbench::cBrushWorld& world, int64_t n) {
    const sGridCounts expected = ExpectedCounts(n);
    vrkbench::ExpectCount(state, "subtractions", expected.subtractions, world.CountBrushes(kBF_Subtraction, 0));
    vrkbench::ExpectCount(state, "cut", expected.cut, world.CountBrushes(kBF_HasSubResults, 0));
    vrkbench::ExpectCount(state, "fragments", expected.fragments, world.CountBrushes(kBF_SubResult, 0));
    vrkbench::ExpectCount(state, "uncut", expected.uncut,
                          world.CountBrushes(-1, kBF_Subtraction | kBF_HasSubResults | kBF_SubResult));
}

void BM_BuildGrid(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    vrkbench::cBrushWorld world;
    for (auto _ : state)
        BuildGrid(world.WR(), n);
    ExpectGrid(state, world, n);
    vrkbench::SetPerItem(state, n);
}

BENCHMARK(BM_BuildGrid)->Apply(vrkbench::Measure)->Apply([](benchmark::internal::Benchmark* benchmark) {
    for (const int64_t n : kSizes)
        benchmark->Arg(n);
});

// The largest grid once, so that the heap has grown to its peak before the
// first size is measured and no size pays for growing it.
void WarmUp() {
    vrkbench::cBrushWorld world;
    BuildGrid(world.WR(), static_cast<int>(*std::max_element(std::begin(kSizes), std::end(kSizes))));
}

}  // namespace

int main(int argc, char** argv) {
    WarmUp();
    return vrkbench::Main(argc, argv, {"BM_BuildGrid/1000", "BM_BuildGrid/16000", 1.5});
}
