// Building a level brush by brush. Every change of a brush runs the CSG update
// over the brushes around it, so the time per brush must not grow with the
// size of the level. Two levels: a grid of small brushes with one subtraction
// for every 16 of them, cutting two; and rooms of floor, ceiling and wall
// boxes of realistic sizes that overlap their neighbours, with a doorway
// subtraction for every 15 of them. Every size is built in a fresh brush
// database from the same heap state; a run fails when the subtractions, cut
// brushes and fragments are not those its level implies, when a drawn face
// has no mesh or the drawn volume is not the boxes' less their doorways and
// tunnels, or when the median time per brush at 16,000 exceeds 1.5 times that
// at 1,000. The level runs
// also report the brushes created per box (fragments included).
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "Cobrist/ieditwr.h"
#include "bench_support.h"
#include "comtools/apis/objmodel.h"
#include "heap_peak.h"
#include "level_check.h"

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

constexpr int64_t kSizes[] = {1000, 16000, 64000};
constexpr double kScalingLimit = 1.3;
constexpr double kResidentLimit = 2.0;

// --- memory --------------------------------------------------------------------

// The bytes of the process that are in memory now.
int64_t Resident() {
    long pages = 0, resident = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr)
        return 0;
    const int read = std::fscanf(statm, "%ld %ld", &pages, &resident);
    std::fclose(statm);
    return read == 2 ? static_cast<int64_t>(resident) * sysconf(_SC_PAGESIZE) : 0;
}

// What a build holds on the heap and makes resident. It starts after the
// allocator has handed its free pages back to the system (the blocks it
// keeps stay where they are, so the heap state is the same for every size):
// what the build then makes resident beyond what it holds is memory its
// allocations scattered.
class cMemoryOfBuild {
public:
    cMemoryOfBuild() {
        malloc_trim(0);
        m_Heap = static_cast<int64_t>(HeapInUse());
        m_Resident = Resident();
    }

    // The counters "heap_per_brush" and "resident_per_brush", in bytes.
    void Report(benchmark::State& state, int64_t brushes) const {
        const double heap = static_cast<double>(static_cast<int64_t>(HeapInUse()) - m_Heap);
        const double resident = static_cast<double>(Resident() - m_Resident);
        state.counters["heap_per_brush"] = heap / static_cast<double>(brushes);
        state.counters["resident_per_brush"] = resident / static_cast<double>(brushes);
    }

private:
    int64_t m_Heap;
    int64_t m_Resident;
};

// What a level must come out as.
struct sLevelCounts {
    int64_t subtractions;
    int64_t cut;
    int64_t fragments;
    int64_t uncut;
};

sLevelCounts ExpectedCounts(int64_t n) {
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

// Checks the level against what it must come out as: its counts, and what
// it draws.
void ExpectLevel(benchmark::State& state, const vrkbench::cBrushWorld& world, const sLevelCounts& expected) {
    vrkbench::ExpectCount(state, "subtractions", expected.subtractions, world.CountBrushes(kBF_Subtraction, 0));
    vrkbench::ExpectCount(state, "cut", expected.cut, world.CountBrushes(kBF_HasSubResults, 0));
    vrkbench::ExpectCount(state, "fragments", expected.fragments, world.CountBrushes(kBF_SubResult, 0));
    vrkbench::ExpectCount(state, "uncut", expected.uncut,
                          world.CountBrushes(-1, kBF_Subtraction | kBF_HasSubResults | kBF_SubResult));
    vrkbench::ExpectDrawnLevel(state, world.WR());
}

void BM_BuildGrid(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const cMemoryOfBuild memory;
    vrkbench::cBrushWorld world;
    for (auto _ : state)
        BuildGrid(world.WR(), n);
    memory.Report(state, n);
    ExpectLevel(state, world, ExpectedCounts(n));
    vrkbench::SetPerItem(state, n);
}

BENCHMARK(BM_BuildGrid)->Apply(vrkbench::Measure)->Apply([](benchmark::internal::Benchmark* benchmark) {
    for (const int64_t n : kSizes)
        benchmark->Arg(n);
});

// --- rooms ---------------------------------------------------------------------

// Rooms 16 units apart on a square over x and y, 8 high. Each has a floor and
// a ceiling 17 units square and 1 thick, and four walls 2 thick and 10 high
// that reach into the floor and ceiling; a room's walls overlap those of its
// neighbours by 1 unit. Coordinates in half units.
constexpr int kRoomPitch = 32;
constexpr int kBoxesPerDoor = 15;
constexpr int kFragmentsPerDoorCut = 4;  // a doorway through a wall leaves its four sides

struct sPlannedBox {
    std::array<int, 3> lo, hi;  // half units
    bool subtraction;
};

// The six boxes of the room whose corner is at (x, y), floor first.
std::array<sPlannedBox, 6> RoomBoxes(int x, int y) {
    return {{
        {{x - 1, y - 1, -2}, {x + 33, y + 33, 0}, false},    // floor
        {{x - 1, y - 1, 16}, {x + 33, y + 33, 18}, false},   // ceiling
        {{x - 1, y - 1, -2}, {x + 3, y + 33, 18}, false},    // west wall
        {{x + 29, y - 1, -2}, {x + 33, y + 33, 18}, false},  // east wall
        {{x - 1, y - 1, -2}, {x + 33, y + 3, 18}, false},    // south wall
        {{x - 1, y + 29, -2}, {x + 33, y + 33, 18}, false},  // north wall
    }};
}

// A doorway 2 wide and 5.5 high through the east wall and the neighbour's
// west wall, or through the north walls in the last column.
sPlannedBox Doorway(int x, int y, bool east) {
    if (east)
        return {{x + 28, y + 8, 1}, {x + 36, y + 12, 12}, true};
    return {{x + 8, y + 28, 1}, {x + 12, y + 36, 12}, true};
}

// The first n boxes of the rooms, in the order they are built.
std::vector<sPlannedBox> PlanRooms(int n) {
    const int rooms = (n / 6) + 1;
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(rooms))));
    std::vector<sPlannedBox> plan;
    int plain = 0;
    for (int room = 0; static_cast<int>(plan.size()) < n; ++room) {
        const int x = kRoomPitch * (room % side);
        const int y = kRoomPitch * (room / side);
        for (const sPlannedBox& box : RoomBoxes(x, y)) {
            if (static_cast<int>(plan.size()) == n)
                break;
            plan.push_back(box);
            if (++plain % kBoxesPerDoor == 0 && static_cast<int>(plan.size()) < n)
                plan.push_back(Doorway(x, y, room % side + 1 < side));
        }
    }
    return plan;
}

bool Overlap(const sPlannedBox& a, const sPlannedBox& b) {
    for (int k = 0; k < 3; ++k)
        if (a.hi[k] <= b.lo[k] || b.hi[k] <= a.lo[k])
            return false;
    return true;
}

// What the plan must come out as: every box a doorway overlaps is cut by it
// alone, into the four sides of the doorway.
sLevelCounts PlannedCounts(const std::vector<sPlannedBox>& plan) {
    sLevelCounts counts{0, 0, 0, 0};
    std::vector<const sPlannedBox*> doors;
    for (const sPlannedBox& box : plan)
        if (box.subtraction)
            doors.push_back(&box);
    counts.subtractions = static_cast<int64_t>(doors.size());
    for (const sPlannedBox& box : plan) {
        if (box.subtraction)
            continue;
        const auto cuts =
            std::count_if(doors.begin(), doors.end(), [&](const sPlannedBox* d) { return Overlap(*d, box); });
        if (cuts > 1)
            std::abort();  // the plan lets no wall be cut twice
        counts.cut += cuts;
        counts.uncut += 1 - cuts;
    }
    counts.fragments = kFragmentsPerDoorCut * counts.cut;
    return counts;
}

void BuildRooms(IEditorWR* wr, const std::vector<sPlannedBox>& plan) {
    for (const sPlannedBox& box : plan) {
        vec3f centre, size;
        for (int k = 0; k < 3; ++k) {
            centre[k] = static_cast<float>(box.lo[k] + box.hi[k]) / 4.0f;
            size[k] = static_cast<float>(box.hi[k] - box.lo[k]) / 2.0f;
        }
        IEditBrush* brush = wr->CreateBrush(kEBT_Solid, 0);
        brush->SetScale(size);
        brush->SetPosition(centre);
        if (box.subtraction)
            brush->SetFlag(kBF_Subtraction, 1);
        brush->Release();
    }
}

// Counts the brushes created in edit spaces (the temporary brushes of the
// geometric operations are in none).
class cCreationCount : public cCTSAO1<IEditorWRSink, &IID_IEditorWRSink> {
public:
    HRESULT OnWREdit(int32_t) override { return S_OK; }
    HRESULT OnGroupEdit(IBrushGroup*, int32_t, IEditBrush**, int32_t) override { return S_OK; }
    HRESULT OnBrushEdit(IEditBrush* brush, int32_t bits) override {
        if ((bits & kBM_Create) != 0 && brush->GetEditSpaceID() != kNoEditSpace)
            ++m_Created;
        return S_OK;
    }
    int64_t m_Created = 0;
};

void BM_BuildRooms(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<sPlannedBox> plan = PlanRooms(n);
    const cMemoryOfBuild memory;
    vrkbench::cBrushWorld world;
    auto* count = new cCreationCount;
    world.WR()->Connect(count);
    for (auto _ : state)
        BuildRooms(world.WR(), plan);
    memory.Report(state, n);
    world.WR()->Disconnect(count);
    state.counters["created_per_box"] = static_cast<double>(count->m_Created) / n;
    count->Release();
    ExpectLevel(state, world, PlannedCounts(plan));
    vrkbench::SetPerItem(state, n);
}

BENCHMARK(BM_BuildRooms)->Apply(vrkbench::Measure)->Apply([](benchmark::internal::Benchmark* benchmark) {
    for (const int64_t n : kSizes)
        benchmark->Arg(n);
});

// The largest levels once, so that the heap has grown to its peak before the
// first size is measured and no size pays for growing it.
void WarmUp() {
    const int largest = static_cast<int>(*std::max_element(std::begin(kSizes), std::end(kSizes)));
    {
        vrkbench::cBrushWorld world;
        BuildGrid(world.WR(), largest);
    }
    vrkbench::cBrushWorld world;
    BuildRooms(world.WR(), PlanRooms(largest));
}

const char* const kBenchmarks[] = {"BM_BuildGrid", "BM_BuildRooms"};

std::string RunName(const char* benchmark, int64_t n) { return std::string(benchmark) + "/" + std::to_string(n); }

// The memory of every size, and the goal: no size makes more than twice its
// heap resident.
bool CheckMemory(const vrkbench::cMedians& medians) {
    bool ok = true;
    std::printf("\n%-14s %8s %14s %14s %18s %10s\n", "benchmark", "brushes", "us per brush", "heap/brush",
                "resident/brush", "ratio");
    for (const char* benchmark : kBenchmarks) {
        for (const int64_t n : kSizes) {
            const std::string run = RunName(benchmark, n);
            const double time = medians.Counter(run, "per_item");
            if (time <= 0.0)
                continue;
            const double heap = medians.Counter(run, "heap_per_brush");
            const double resident = medians.Counter(run, "resident_per_brush");
            const double ratio = heap > 0.0 ? resident / heap : 0.0;
            std::printf("%-14s %8lld %14.1f %14.0f %18.0f %10.2f\n", benchmark, static_cast<long long>(n), time * 1e6,
                        heap, resident, ratio);
            ok = ok && heap > 0.0 && ratio <= kResidentLimit;
        }
    }
    std::printf("limit: resident memory within %.1f times the heap\n", kResidentLimit);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    WarmUp();
    std::vector<vrkbench::sScaling> scalings;
    for (const char* benchmark : kBenchmarks)
        scalings.push_back(
            {RunName(benchmark, kSizes[0]), RunName(benchmark, kSizes[std::size(kSizes) - 1]), kScalingLimit});
    return vrkbench::Main(argc, argv, scalings, CheckMemory);
}
