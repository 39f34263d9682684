// The geometry core: Clip, Intersect and Subtract of a 4x4x4 box with a box
// through one of its faces, a box inside it, a turned box and an 8-sided prism
// drilled through it; the import of a brush list per brush (its portals are
// intersections); and the CSG run per box over a level of rooms whose walls
// have straight and turned windows, one box in four a subtraction. Every
// benchmark checks what it made: fragment counts and volumes, cells and
// portals, fragments and drawn volume. bench/compare.sh runs this program
// for two commits side by side.
//
// Each benchmark's counter "items" says how many units one iteration does:
// the time per unit is the iteration's time divided by it.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "Cobrist/ibrushcsg.h"
#include "Cobrist/ibrushset.h"
#include "Cobrist/ieditwr.h"
#include "Cobrist/iedspace.h"
#include "Cobrist/ifbrush.h"
#include "bench_support.h"
#include "comtools/apis/ipointer.h"
#include "cpptools/apis/vecinl.h"
#include "level_check.h"
#include "qmx/conwr.h"
#include "quillon/appobj.h"
#include "quillon/cmdman.h"
#include "quillon/log.h"

namespace {

// Batches per benchmark; their median is what counts.
constexpr int kBatches = 41;
constexpr int kLevelBatches = 11;

// The processor time of this thread: what the manually timed parts are
// measured in, as the others are compared in processor time, so that other
// work on a shared machine does not count.
double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// --- volumes --------------------------------------------------------------------

// The enclosed volume of a closed brush with consistently wound faces.
double Volume(IEditBrush* brush) { return std::fabs(vrkbench::BrushVolume(brush)); }

// Fails the run unless the volume is the expected one within a millionth of
// the target's.
void ExpectVolume(benchmark::State& state, const char* what, double expected, double actual, double scale) {
    state.counters[what] = actual;
    if (std::fabs(actual - expected) > 1e-6 * scale + 1e-4)
        state.SkipWithError(
            (std::string(what) + ": " + std::to_string(actual) + ", expected " + std::to_string(expected)).c_str());
}

// --- the four pairs -------------------------------------------------------------

// A solid box of the given full size, orientation and centre in no edit
// space; the caller owns it.
IEditBrush* MakeBox(IEditorWR* wr, const vec3f& centre, const vec3f& size, const mat3f& orientation = mat3f()) {
    IEditBrush* box = wr->CreateBrush(kEBT_Solid, kNoEditSpace);
    box->SetScale(size);
    box->SetOrientation(orientation);
    box->SetPosition(centre);
    return box;
}

constexpr int kPrismSides = 8;
constexpr float kPrismRadius = 1.2f;
constexpr float kPrismLength = 6.0f;

// A prism of eight sides around the x axis through the centre, reaching
// beyond the target on both sides.
IEditBrush* MakePrism(IEditorWR* wr) {
    IEditBrush* prism = wr->CreateBrush(kEBT_Solid, kNoEditSpace);
    IEditFaceBrush* faces = QueryInterfacePtr<IEditFaceBrush>(prism, IID_IEditFaceBrush);
    const int n = kPrismSides;
    faces->SetNumVertices(2 * n);
    faces->SetNumFaces(n + 2);
    for (int i = 0; i < n; ++i) {
        const double angle = 6.283185307179586 * i / n;
        const float y = kPrismRadius * static_cast<float>(std::cos(angle));
        const float z = kPrismRadius * static_cast<float>(std::sin(angle));
        faces->SetVertex(i, vec3f(-kPrismLength / 2, y, z));
        faces->SetVertex(i + n, vec3f(kPrismLength / 2, y, z));
    }
    sBrushFace face;
    face.loop.SetSize(4);
    for (int i = 0; i < n; ++i) {
        const int next = (i + 1) % n;
        const int loop[4] = {i, i + n, next + n, next};
        for (unsigned k = 0; k < 4; ++k)
            face.loop[k] = loop[k];
        faces->SetFace(i, face);
    }
    face.loop.SetSize(static_cast<unsigned>(n));
    for (int i = 0; i < n; ++i)
        face.loop[static_cast<unsigned>(i)] = i;
    faces->SetFace(n, face);
    for (int i = 0; i < n; ++i)
        face.loop[static_cast<unsigned>(n - 1 - i)] = i + n;
    faces->SetFace(n + 1, face);
    faces->Release();
    return prism;
}

enum ePair { kThroughFace, kInside, kTurned, kPrism };
const char* const kPairNames[] = {"through_face", "inside", "turned", "prism"};

// The target, the subtraction and what their operations must give.
struct sPair {
    IEditBrush* target = nullptr;
    IEditBrush* subtraction = nullptr;
    int fragments = 0;
    double common = 0;  // the volume of their intersection
};

constexpr double kTargetVolume = 64.0;

sPair MakePair(IEditorWR* wr, int which) {
    sPair pair;
    pair.target = MakeBox(wr, vec3f(0, 0, 0), vec3f(4, 4, 4));
    switch (which) {
    case kThroughFace:
        // Half of it above the top face: the piece above is empty.
        pair.subtraction = MakeBox(wr, vec3f(0, 0, 2), vec3f(2, 2, 2));
        pair.fragments = 5;
        pair.common = 4.0;
        break;
    case kInside:
        pair.subtraction = MakeBox(wr, vec3f(0.25f, -0.25f, 0.5f), vec3f(2, 2, 2));
        pair.fragments = 6;
        pair.common = 8.0;
        break;
    case kTurned:
        // Its corners reach 1.74 from its centre: inside, however turned.
        pair.subtraction = MakeBox(wr, vec3f(0.1f, 0.2f, -0.1f), vec3f(2, 2, 2), mat3f(vec3f(0.3f, 0.5f, 0.81f), 0.7f));
        pair.fragments = 6;
        pair.common = 8.0;
        break;
    default:
        pair.subtraction = MakePrism(wr);
        pair.fragments = kPrismSides;
        // Eight triangles of the octagon, each r^2 sin(45 degrees) / 2, over
        // the target's length.
        pair.common = 4.0 * kPrismSides * 0.5 * kPrismRadius * kPrismRadius * std::sin(6.283185307179586 / 8);
        break;
    }
    return pair;
}

// The pair in a new brush database, released with it.
class cPairWorld {
public:
    explicit cPairWorld(int which) : m_Pair(MakePair(m_World.WR(), which)) {
        m_pCSG = AppGetObj<IBrushCSG>(IID_IBrushCSG);
    }
    ~cPairWorld() {
        m_pCSG->Release();
        m_Pair.target->Release();
        m_Pair.subtraction->Release();
    }
    cPairWorld(const cPairWorld&) = delete;
    cPairWorld& operator=(const cPairWorld&) = delete;

    IEditorWR* WR() const { return m_World.WR(); }
    IBrushCSG* CSG() const { return m_pCSG; }
    const sPair& Pair() const { return m_Pair; }

private:
    vrkbench::cBrushWorld m_World;
    sPair m_Pair;
    IBrushCSG* m_pCSG = nullptr;
};

void PairArgs(benchmark::internal::Benchmark* benchmark) {
    for (int which = kThroughFace; which <= kPrism; ++which)
        benchmark->Arg(which);
}

void Batches(benchmark::internal::Benchmark* benchmark, int iterations, int batches) {
    benchmark->Iterations(iterations)->Repetitions(batches)->DisplayAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
}

// The target cut by every plane of the subtraction in turn, on a brush of
// the world in no edit space; the copy of the target that each iteration
// starts from is not timed.
void BM_Clip(benchmark::State& state) {
    cPairWorld world(static_cast<int>(state.range(0)));
    const sPair& pair = world.Pair();
    state.SetLabel(kPairNames[state.range(0)]);
    IEditBrush* work = world.WR()->CreateBrush(kEBT_Solid, kNoEditSpace);
    IEditFaceBrush* cut = QueryInterfacePtr<IEditFaceBrush>(work, IID_IEditFaceBrush);
    IEditFaceBrush* planes = QueryInterfacePtr<IEditFaceBrush>(pair.subtraction, IID_IEditFaceBrush);
    for (auto _ : state) {
        work->CopyFrom(pair.target);
        const double start = ThreadSeconds();
        for (int f = 0; f < planes->GetNumFaces(); ++f)
            cut->Clip(planes->GetFace(f).normal, planes->GetFace(f).d);
        state.SetIterationTime(ThreadSeconds() - start);
    }
    ExpectVolume(state, "volume", pair.common, Volume(work), kTargetVolume);
    planes->Release();
    cut->Release();
    world.WR()->DestroyBrush(work);
    work->Release();
}

void BM_Intersect(benchmark::State& state) {
    cPairWorld world(static_cast<int>(state.range(0)));
    const sPair& pair = world.Pair();
    state.SetLabel(kPairNames[state.range(0)]);
    double volume = 0;
    for (auto _ : state) {
        IEditBrush* common = world.CSG()->Intersect(pair.target, pair.subtraction, kEBT_Solid);
        volume = common != nullptr ? Volume(common) : 0.0;
        // As the portal search does: the reference goes, not the brush.
        if (common != nullptr)
            common->Release();
    }
    ExpectVolume(state, "volume", pair.common, volume, kTargetVolume);
}

void BM_Subtract(benchmark::State& state) {
    cPairWorld world(static_cast<int>(state.range(0)));
    const sPair& pair = world.Pair();
    state.SetLabel(kPairNames[state.range(0)]);
    int64_t fragments = 0;
    double volume = 0;
    for (auto _ : state) {
        IBrushSet* set = world.CSG()->Subtract(pair.subtraction, pair.target, kEBT_Solid);
        fragments = set != nullptr ? set->GetNumBrushes() : 0;
        volume = 0;
        for (int64_t i = 0; i < fragments; ++i)
            volume += Volume(set->AccessBrush(static_cast<int32_t>(i)));
        if (set != nullptr)
            set->Release();
    }
    vrkbench::ExpectCount(state, "fragments", pair.fragments, fragments);
    ExpectVolume(state, "volume", kTargetVolume - pair.common, volume, kTargetVolume);
}

BENCHMARK(BM_Clip)->Apply(PairArgs)->UseManualTime()->Apply([](benchmark::internal::Benchmark* b) {
    Batches(b, 400, kBatches);
});
BENCHMARK(BM_Intersect)->Apply(PairArgs)->Apply([](benchmark::internal::Benchmark* b) { Batches(b, 200, kBatches); });
BENCHMARK(BM_Subtract)->Apply(PairArgs)->Apply([](benchmark::internal::Benchmark* b) { Batches(b, 100, kBatches); });

// --- the import -------------------------------------------------------------------

// Cells 8 x 8 x 4 on a square 7 apart: each overlaps its four neighbours
// along a side and its four diagonal ones in a corner column, and gets a
// portal with each.
constexpr int kCellSide = 24;
constexpr float kCellPitch = 7.0f;
const vec3f kCellSize(8, 8, 4);

int ExpectedPortals() { return 2 * kCellSide * (kCellSide - 1) + 2 * (kCellSide - 1) * (kCellSide - 1); }

// The list in the import's format: the count, then the eight corners of each
// brush in the order of the start box's vertices.
std::string WriteCellList() {
    static const int kCornerSigns[8][3] = {{-1, -1, 1},  {-1, 1, 1},  {1, 1, 1},  {1, -1, 1},
                                           {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}};
    const std::string path = "/tmp/cobrist_geom_bench_" + std::to_string(::getpid()) + ".txt";
    std::FILE* file = std::fopen(path.c_str(), "w");
    std::fprintf(file, "%d\n", kCellSide * kCellSide);
    for (int i = 0; i < kCellSide * kCellSide; ++i) {
        const vec3f centre(kCellPitch * static_cast<float>(i % kCellSide),
                           kCellPitch * static_cast<float>(i / kCellSide), 0);
        for (const auto& sign : kCornerSigns)
            std::fprintf(file, "%g %g %g\n", centre.x + sign[0] * kCellSize.x / 2, centre.y + sign[1] * kCellSize.y / 2,
                         centre.z + sign[2] * kCellSize.z / 2);
    }
    std::fclose(file);
    return path;
}

// Each import starts from a new brush database, made and torn down untimed.
void BM_Import(benchmark::State& state) {
    const std::string path = WriteCellList();
    int64_t cells = 0, portals = 0;
    for (auto _ : state) {
        vrkbench::cBrushWorld world;
        const double start = ThreadSeconds();
        {
            cConsoleCapture console;
            CmdExecute(("hack_load_quorle_brushes " + path).c_str());
        }
        state.SetIterationTime(ThreadSeconds() - start);
        IConWR* service = AppGetObj<IConWR>(IID_IConWR);
        cells = service->GetNumCells();
        portals = service->GetNumPortals();
        service->Release();
    }
    std::remove(path.c_str());
    vrkbench::ExpectCount(state, "cells", kCellSide * kCellSide, cells);
    vrkbench::ExpectCount(state, "portals", ExpectedPortals(), portals);
    state.counters["items"] = kCellSide * kCellSide;
}

BENCHMARK(BM_Import)->UseManualTime()->Apply([](benchmark::internal::Benchmark* b) { Batches(b, 1, kLevelBatches); });

// --- the CSG run --------------------------------------------------------------------

// Rooms 16 x 16 x 8 inside, 20 apart on a square: floor, ceiling and four
// walls 1 thick, a window through the west wall and a window turned 45
// degrees through the south wall. Each window lies inside its wall but for
// the wall's thickness, so it cuts that wall alone into four fragments.
constexpr int kRoomSide = 11;
constexpr float kRoomPitch = 20.0f;
constexpr int kBoxesPerRoom = 8;
constexpr double kWindowVolume = 3.0 * 4.0 * 1.0;  // its section through the 1 thick wall
// Turned, a square of side 2 sqrt(2): its corners lie on the unit grid the
// edit space snaps to, 2 from its centre.
constexpr float kTurnedWindowSide = 2.8284271f;
constexpr double kTurnedWindowVolume = 8.0 * 1.0;

struct sRoomBox {
    vec3f lo, hi;
};

void BuildRooms(IEditorWR* wr, double* solidVolume) {
    *solidVolume = 0;
    const mat3f turned(vec3f(0, 1, 0), 0.7853982f);
    for (int room = 0; room < kRoomSide * kRoomSide; ++room) {
        const float x = kRoomPitch * static_cast<float>(room % kRoomSide);
        const float y = kRoomPitch * static_cast<float>(room / kRoomSide);
        const sRoomBox boxes[] = {
            {{x - 1, y - 1, -1}, {x + 17, y + 17, 0}},  // floor
            {{x - 1, y - 1, 8}, {x + 17, y + 17, 9}},   // ceiling
            {{x - 1, y - 1, 0}, {x, y + 17, 8}},        // west
            {{x + 16, y - 1, 0}, {x + 17, y + 17, 8}},  // east
            {{x, y - 1, 0}, {x + 16, y, 8}},            // south
            {{x, y + 16, 0}, {x + 16, y + 17, 8}},      // north
        };
        for (const sRoomBox& box : boxes) {
            const vec3f size = box.hi - box.lo;
            IEditBrush* brush = wr->CreateBrush(kEBT_Solid, 0);
            brush->SetScale(size);
            brush->SetPosition((box.lo + box.hi) * 0.5f);
            brush->Release();
            *solidVolume += double{size.x} * size.y * size.z;
        }
        const struct {
            vec3f centre, size;
            mat3f orientation;
        } windows[] = {{{x - 0.5f, y + 8, 4}, {3, 4, 3}, mat3f()},
                       {{x + 8, y - 0.5f, 4}, {kTurnedWindowSide, 3, kTurnedWindowSide}, turned}};
        for (const auto& window : windows) {
            IEditBrush* brush = wr->CreateBrush(kEBT_Solid, 0);
            brush->SetScale(window.size);
            brush->SetOrientation(window.orientation);
            brush->SetPosition(window.centre);
            brush->SetFlag(kBF_Subtraction, 1);
            brush->Release();
        }
    }
}

// Queues every subtraction and every brush they may cut, and runs the update.
void RunCSG(IEditorWR* wr, IBrushCSG* csg) {
    IEditBrushIter* iter = wr->AccessEditSpace(0)->CreateIter(kEBT_Solid, -1, kBF_SubResult);
    for (; !iter->Done(); iter->Next()) {
        IEditBrush* brush = iter->GetBrush();
        if ((brush->GetFlags() & kBF_Subtraction) != 0)
            csg->QueueSubtraction(brush);
        else
            csg->QueueBrush(brush);
        brush->Release();
    }
    iter->Release();
    csg->UpdateCSG();
}

// The brushes drawn: neither subtractions nor cut.
double DrawnVolume(IEditorWR* wr) {
    double volume = 0;
    IEditBrushIter* iter = wr->AccessEditSpace(0)->CreateIter(kEBT_Solid, -1, kBF_Subtraction | kBF_HasSubResults);
    for (; !iter->Done(); iter->Next()) {
        IEditBrush* brush = iter->GetBrush();
        volume += Volume(brush);
        brush->Release();
    }
    iter->Release();
    return volume;
}

void BM_CSGRun(benchmark::State& state) {
    vrkbench::cBrushWorld world;
    IBrushCSG* csg = AppGetObj<IBrushCSG>(IID_IBrushCSG);
    double solidVolume = 0;
    BuildRooms(world.WR(), &solidVolume);
    for (auto _ : state)
        RunCSG(world.WR(), csg);
    csg->Release();
    constexpr int kRooms = kRoomSide * kRoomSide;
    vrkbench::ExpectCount(state, "fragments", int64_t{8} * kRooms, world.CountBrushes(kBF_SubResult, 0));
    ExpectVolume(state, "drawn_volume", solidVolume - kRooms * (kWindowVolume + kTurnedWindowVolume),
                 DrawnVolume(world.WR()), solidVolume);
    state.counters["items"] = kBoxesPerRoom * kRooms;
}

BENCHMARK(BM_CSGRun)->Apply([](benchmark::internal::Benchmark* b) { Batches(b, 1, kLevelBatches); });

}  // namespace

int main(int argc, char** argv) { return vrkbench::Main(argc, argv, std::vector<vrkbench::sScaling>{}); }
