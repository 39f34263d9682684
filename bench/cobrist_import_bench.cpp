// Importing a level's brush list with the console command: generated levels
// of rooms (floor, ceiling and four walls, each wall overlapping floor and
// ceiling and meeting its neighbours at their edges) joined by corridors
// (floor, ceiling and two walls reaching into both rooms), for 1,000, 4,000,
// 16,000 and 64,000 brushes. Each import starts from a new brush database.
// Per size the program reports the time and the peak heap per brush, and the
// time to read and parse the same list with the runtime's formatted reading.
// It fails when a brush has no cell or the portals are not exactly the
// overlapping pairs, when a cell or portal is not bounded by the six planes
// of a box, when a brush is not shown or the brushes do not enclose the
// boxes' volume, and when a goal is missed: the median time per brush at
// 64,000 within 1.5 times that at 1,000, at most 16 KB per brush, the import
// within 100 times the parse.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "Cobrist/ieditwr.h"
#include "Cobrist/iedspace.h"
#include "Cobrist/iqmxbrush.h"
#include "bench_support.h"
#include "comtools/apis/ipointer.h"
#include "heap_peak.h"
#include "level_check.h"
#include "qmx/conwr.h"
#include "quillon/appobj.h"
#include "quillon/cmdman.h"
#include "quillon/log.h"
#include "renderer/rendworld.h"

namespace {

constexpr double kScalingLimit = 1.5;
constexpr double kBytesPerBrushLimit = 16.0 * 1024.0;
constexpr double kParseRatioLimit = 100.0;
constexpr int kSizes[] = {1000, 4000, 16000, 64000};
constexpr int kLargest = kSizes[std::size(kSizes) - 1];

struct sBox {
    vec3f lo, hi;
};

// Rooms 16 x 16 x 9 on a square grid 24 apart, walls 1 thick; corridors 4
// wide and 5 high lead east and north to the next room. The rooms fill the
// rows of the square one after the other, so that every size is as dense.
constexpr float kRoomPitch = 24.0f;

void AddRoom(float x, float y, std::vector<sBox>& out) {
    out.push_back({{x, y, 0}, {x + 16, y + 16, 1}});                 // floor
    out.push_back({{x, y, 8}, {x + 16, y + 16, 9}});                 // ceiling
    out.push_back({{x, y, 0.5f}, {x + 1, y + 16, 8.5f}});            // west wall
    out.push_back({{x + 15, y, 0.5f}, {x + 16, y + 16, 8.5f}});      // east wall
    out.push_back({{x + 1, y, 0.5f}, {x + 15, y + 1, 8.5f}});        // south wall, between west and east
    out.push_back({{x + 1, y + 15, 0.5f}, {x + 15, y + 16, 8.5f}});  // north wall
}

// Along x when `east`, else along y; from the room at (x, y) to the next.
void AddCorridor(float x, float y, bool east, std::vector<sBox>& out) {
    auto box = [&](float a0, float a1, float b0, float b1, float z0, float z1) {
        out.push_back(east ? sBox{{x + a0, y + b0, z0}, {x + a1, y + b1, z1}}
                           : sBox{{x + b0, y + a0, z0}, {x + b1, y + a1, z1}});
    };
    box(15.5f, 24.5f, 6, 10, 0, 1);  // floor, reaching onto both rooms' floors
    box(15.5f, 24.5f, 6, 10, 4, 5);  // ceiling, through both rooms' walls
    box(16, 24, 5, 6, 0.5f, 4.5f);   // walls, meeting the rooms' walls
    box(16, 24, 10, 11, 0.5f, 4.5f);
}

std::vector<sBox> Level(int n) {
    std::vector<sBox> boxes;
    constexpr int kBoxesPerRoom = 14;
    int side = 1;
    while (side * side * kBoxesPerRoom < n)
        ++side;
    for (int room = 0; static_cast<int>(boxes.size()) < n; ++room) {
        const int col = room % side;
        const int row = room / side;
        const float x = kRoomPitch * static_cast<float>(col);
        const float y = kRoomPitch * static_cast<float>(row);
        AddRoom(x, y, boxes);
        if (col + 1 < side)
            AddCorridor(x, y, true, boxes);
        if (row + 1 < side)
            AddCorridor(x, y, false, boxes);
    }
    boxes.resize(static_cast<size_t>(n));
    return boxes;
}

// The pairs whose insides overlap: these, and only these, get a portal.
int OverlappingPairs(std::vector<sBox> boxes) {
    std::sort(boxes.begin(), boxes.end(), [](const sBox& a, const sBox& b) { return a.lo.x < b.lo.x; });
    int pairs = 0;
    for (size_t i = 0; i < boxes.size(); ++i) {
        for (size_t j = i + 1; j < boxes.size() && boxes[j].lo.x < boxes[i].hi.x; ++j) {
            bool overlap = true;
            for (int k = 1; k < 3 && overlap; ++k)
                overlap = boxes[j].lo[k] < boxes[i].hi[k] && boxes[i].lo[k] < boxes[j].hi[k];
            pairs += overlap ? 1 : 0;
        }
    }
    return pairs;
}

// The corners in the order of the start box's vertices, so that its faces
// fit them.
void WriteList(const std::string& path, const std::vector<sBox>& boxes) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    std::fprintf(file, "%zu\n", boxes.size());
    for (const sBox& b : boxes) {
        const float xs[8] = {b.lo.x, b.lo.x, b.hi.x, b.hi.x, b.lo.x, b.lo.x, b.hi.x, b.hi.x};
        const float ys[8] = {b.lo.y, b.hi.y, b.hi.y, b.lo.y, b.lo.y, b.hi.y, b.hi.y, b.lo.y};
        const float zs[8] = {b.hi.z, b.hi.z, b.hi.z, b.hi.z, b.lo.z, b.lo.z, b.lo.z, b.lo.z};
        for (int j = 0; j < 8; ++j)
            std::fprintf(file, "%g %g %g\n", xs[j], ys[j], zs[j]);
    }
    std::fclose(file);
}

// One list file per size, written once and removed at the end.
struct sLevelList {
    std::string path;
    int portals;
    double volume;  // of all its boxes
};

double Volume(const std::vector<sBox>& boxes) {
    double volume = 0;
    for (const sBox& b : boxes)
        volume += static_cast<double>(b.hi.x - b.lo.x) * (b.hi.y - b.lo.y) * (b.hi.z - b.lo.z);
    return volume;
}

std::map<int, sLevelList>& Lists() {
    static std::map<int, sLevelList> lists;
    return lists;
}

const sLevelList& ListOf(int n) {
    auto found = Lists().find(n);
    if (found == Lists().end()) {
        const std::vector<sBox> boxes = Level(n);
        const std::string path =
            "/tmp/cobrist_import_bench_" + std::to_string(::getpid()) + "_" + std::to_string(n) + ".txt";
        WriteList(path, boxes);
        found = Lists().emplace(n, sLevelList{path, OverlappingPairs(boxes), Volume(boxes)}).first;
    }
    return found->second;
}

// The cell service's counts, and of its cells and portals those that are not
// bounded by the six planes of a box.
struct sCells {
    int64_t cells, portals, notBoxes;
};

sCells CountCells(IEditorWR* wr) {
    cAutoIPtr<IConWR> service(AppGetObj<IConWR>(IID_IConWR));
    sCells counts{service->GetNumCells(), service->GetNumPortals(), 0};
    cAutoIPtr<IEditBrushIter> iter(wr->AccessEditSpace(0)->CreateIter(kEBT_Qmx, -1, 0));
    for (; !iter->Done(); iter->Next()) {
        cAutoIPtr<IQmxBrush> qmx(QueryInterfacePtr<IQmxBrush>(iter->AccessBrush(), IID_IQmxBrush));
        int32_t id = -1;
        cAutoIPtr<IConCell> cell(SUCCEEDED(qmx->GetCellID(&id)) ? service->GetCell(id) : nullptr);
        counts.notBoxes += cell == nullptr || cell->GetNumPlanes() != 6 ? 1 : 0;
    }
    for (int32_t i = 0; i < counts.portals; ++i) {
        IConPortal* portal = service->AccessPortal(i);
        counts.notBoxes += portal->GetNumPlanes() != 6 || portal->GetCellID(0) == portal->GetCellID(1) ? 1 : 0;
    }
    return counts;
}

// The shown brushes of edit space 0 and the volume its brushes enclose.
struct sShown {
    int64_t shown;
    double volume;
};

sShown ReadShown(IEditorWR* wr) {
    IEditSpace* space = wr->AccessEditSpace(0);
    sShown shown{space->AccessRendererWorld()->GetNumShownBrushes(), 0};
    cAutoIPtr<IEditBrushIter> iter(space->CreateIter(-1, -1, 0));
    for (; !iter->Done(); iter->Next())
        shown.volume += vrkbench::BrushVolume(iter->AccessBrush());
    return shown;
}

// The command as a user gives it; its progress lines are kept off the
// console.
void Import(const sLevelList& list) {
    cConsoleCapture console;
    CmdExecute(("hack_load_quorle_brushes " + list.path).c_str());
}

void BM_Import(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const sLevelList& list = ListOf(n);
    vrkbench::cBrushWorld world;
    const size_t before = HeapInUse();
    ResetHeapPeak();
    for (auto _ : state)
        Import(list);
    state.counters["bytes_per_brush"] = static_cast<double>(HeapPeak() - before) / n;
    const sCells counts = CountCells(world.WR());
    const sShown shown = ReadShown(world.WR());
    vrkbench::ExpectCount(state, "brushes", n, world.CountBrushes(-1, 0));
    vrkbench::ExpectCount(state, "cells", n, counts.cells);
    vrkbench::ExpectCount(state, "portals", list.portals, counts.portals);
    vrkbench::ExpectCount(state, "not_boxes", 0, counts.notBoxes);
    vrkbench::ExpectCount(state, "shown", n, shown.shown);
    // The list's coordinates are exact in single precision.
    if (std::fabs(shown.volume - list.volume) > 1e-6 * list.volume)
        state.SkipWithError(
            ("volume: " + std::to_string(shown.volume) + ", expected " + std::to_string(list.volume)).c_str());
    vrkbench::SetPerItem(state, n);
}

// Reads the list as the import's format describes it: a count, then three
// numbers per vertex, eight vertices per brush.
std::vector<vec3f> Parse(const sLevelList& list) {
    std::vector<vec3f> vertices;
    std::FILE* file = std::fopen(list.path.c_str(), "r");
    if (file == nullptr)
        return vertices;
    int count = 0;
    if (std::fscanf(file, "%d", &count) == 1 && count > 0) {
        vertices.reserve(static_cast<size_t>(count) * 8);
        vec3f v;
        while (vertices.size() < static_cast<size_t>(count) * 8 && std::fscanf(file, "%f %f %f", &v.x, &v.y, &v.z) == 3)
            vertices.push_back(v);
    }
    std::fclose(file);
    return vertices;
}

void BM_Parse(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const sLevelList& list = ListOf(n);
    size_t vertices = 0;
    for (auto _ : state)
        vertices = Parse(list).size();
    vrkbench::ExpectCount(state, "vertices", int64_t{8} * n, static_cast<int64_t>(vertices));
    vrkbench::SetPerItem(state, n);
}

void Sizes(benchmark::internal::Benchmark* benchmark) {
    for (const int n : kSizes)
        benchmark->Arg(n);
}

BENCHMARK(BM_Parse)->Apply(vrkbench::Measure)->Apply(Sizes);
BENCHMARK(BM_Import)->Apply(vrkbench::Measure)->Apply(Sizes);

// A run's name as the reports give it.
std::string RunName(const char* function, int n) {
    std::string name(function);
    name += '/';
    name += std::to_string(n);
    return name;
}

// The figures of every size and the goals of memory and of the parse.
bool CheckGoals(const vrkbench::cMedians& medians) {
    bool ok = true;
    std::printf("\n%8s %14s %14s %16s %14s\n", "brushes", "us per brush", "bytes/brush", "parse us/brush",
                "import/parse");
    for (const int n : kSizes) {
        const double import = medians.Counter(RunName("BM_Import", n), "per_item");
        const double parse = medians.Counter(RunName("BM_Parse", n), "per_item");
        if (import <= 0.0 || parse <= 0.0) {
            std::printf("%8d did not run\n", n);
            continue;
        }
        const double bytes = medians.Counter(RunName("BM_Import", n), "bytes_per_brush");
        const double ratio = import / parse;
        std::printf("%8d %14.1f %14.0f %16.2f %14.1f\n", n, import * 1e6, bytes, parse * 1e6, ratio);
        ok = ok && bytes <= kBytesPerBrushLimit && ratio <= kParseRatioLimit;
    }
    std::printf("limits: %.0f bytes per brush; the import within %.0f times the parse\n", kBytesPerBrushLimit,
                kParseRatioLimit);
    return ok;
}

// The largest import once, so that the heap has grown to its peak before the
// first size is measured and no size pays for growing it.
void WarmUp() {
    vrkbench::cBrushWorld world;
    Import(ListOf(kLargest));
}

}  // namespace

int main(int argc, char** argv) {
    WarmUp();
    const vrkbench::sScaling scaling{RunName("BM_Import", kSizes[0]), RunName("BM_Import", kLargest), kScalingLimit};
    const int result = vrkbench::Main(argc, argv, std::vector<vrkbench::sScaling>{scaling}, CheckGoals);
    for (const auto& entry : Lists())
        std::remove(entry.second.path.c_str());
    return result;
}
