// Undo at the cost of the edit: a move of a box under 1, 4 and 16
// subtractions, and a clone of a subtraction through 1, 4 and 16 boxes, each
// edit one action; then the same number of undos. The edits and the undos of
// one size are separate runs over the same scene, built in a fresh brush
// database from the same heap state. The run fails when an undo takes more
// than twice its edit (median time per action), when a move adds more than
// twice its box's record to the history, or when the scene the undos leave is
// not the one the edits started from.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Cobrist/ieditwr.h"
#include "bench_support.h"
#include "comtools/apis/ipointer.h"
#include "editor/undo.h"
#include "quillon/appobj.h"
#include "quillon/nxstream.h"

namespace {

constexpr int64_t kCounts[] = {1, 4, 16};
// Actions per run: enough for each to take a measurable time.
constexpr int kActions = 16;
// Rows of boxes lie this far apart: no subtraction reaches two rows.
constexpr float kRowSpacing = 8.0f;

IEditBrush* Box(IEditorWR* wr, const vec3f& center, const vec3f& size, bool subtraction) {
    IEditBrush* box = wr->CreateBrush(kEBT_Solid, 0);
    box->SetScale(size);
    box->SetPosition(center);
    if (subtraction)
        box->SetFlag(kBF_Subtraction, 1);
    return box;
}

int32_t RecordBytes(IEditBrush* brush) {
    cAutoIPtr<INxBufStream> stream(CreateEmptyNxBufStream(0, 0x1000));
    brush->Write(stream);
    return stream->GetSize();
}

// The scenes. A box 32 long under `count` thin subtractions across it, each
// cutting it; or `count` boxes in a row and one subtraction through them all.
struct sScene {
    vrkbench::cBrushWorld world;
    cAutoIPtr<IUndoManager> undo{AppGetObj<IUndoManager>(IID_IUndoManager)};
    cAutoIPtr<IEditBrush> edited;  // the box moved, or the subtraction cloned
    int cut = 0;                   // the brushes the scene's subtractions cut
    int fragments = 0;             // and the fragments that leaves
    int brushes = 0;               // every other brush

    void Settle() {
        undo->Clear();
        fragments = world.CountBrushes(kBF_SubResult, 0);
        brushes = world.CountBrushes(-1, kBF_SubResult);
    }
};

void BuildBoxUnderSubtractions(sScene& scene, int count) {
    IEditorWR* wr = scene.world.WR();
    scene.edited = Box(wr, vec3f(0, 0, 0), vec3f(32, 4, 4), false);
    const float step = 32.0f / static_cast<float>(count);
    for (int i = 0; i < count; ++i)
        cAutoIPtr<IEditBrush>(Box(wr, vec3f(-16 + step * (i + 0.5f), 0, 2), vec3f(step / 2, 8, 2), true));
    scene.cut = 1;
    scene.Settle();
}

// A row of boxes for each clone besides the first row, so that every clone
// cuts boxes of its own and each action does the same work.
void BuildSubtractionThroughBoxes(sScene& scene, int count) {
    IEditorWR* wr = scene.world.WR();
    for (int row = 0; row <= kActions; ++row)
        for (int i = 0; i < count; ++i)
            cAutoIPtr<IEditBrush>(Box(wr, vec3f(4.0f * i, 0, kRowSpacing * row), vec3f(2, 4, 4), false));
    scene.edited = Box(wr, vec3f(2.0f * (count - 1), 0, 0), vec3f(4.0f * count, 1, 1), true);
    scene.cut = count;
    scene.Settle();
}

// One move of the box, there and back by turns so that it stays under every
// subtraction.
void Move(sScene& scene, int i) {
    scene.undo->BeginAction(kURT_Undo);
    scene.edited->Translate(vec3f(0, (i % 2 == 0) ? 0.25f : -0.25f, 0));
    scene.undo->EndAction(kURT_Undo);
}

// A clone of the subtraction, moved to the next row.
void Clone(sScene& scene, int i) {
    IEditorWR* wr = scene.world.WR();
    scene.undo->BeginAction(kURT_Undo);
    cAutoIPtr<IEditBrush> clone(wr->CreateBrush(kEBT_Solid, 0));
    clone->CopyFrom(scene.edited);
    clone->Translate(vec3f(0, 0, kRowSpacing * (i + 1)));
    scene.undo->EndAction(kURT_Undo);
}

using tBuild = void (*)(sScene&, int);
using tEdit = void (*)(sScene&, int);

void Edits(sScene& scene, tEdit edit) {
    for (int i = 0; i < kActions; ++i)
        edit(scene, i);
}

// Every undo gave back the scene: as many brushes and fragments as before.
void ExpectUndone(benchmark::State& state, const sScene& scene) {
    vrkbench::ExpectCount(state, "brushes", scene.brushes, scene.world.CountBrushes(-1, kBF_SubResult));
    vrkbench::ExpectCount(state, "fragments", scene.fragments, scene.world.CountBrushes(kBF_SubResult, 0));
}

void RunEdits(benchmark::State& state, tBuild build, tEdit edit) {
    sScene scene;
    build(scene, static_cast<int>(state.range(0)));
    vrkbench::ExpectCount(state, "cut", scene.cut, scene.world.CountBrushes(kBF_HasSubResults, kBF_SubResult));
    for (auto _ : state)
        Edits(scene, edit);
    const double bytes = static_cast<double>(scene.undo->GetHistorySize()) / kActions;
    state.counters["history_bytes"] = bytes;
    if (edit == Move) {
        const int32_t record = RecordBytes(scene.edited);
        state.counters["record_bytes"] = record;
        if (bytes > 2.0 * record)
            state.SkipWithError("a move adds more than twice its box's record to the history");
    }
    // Each clone cuts its row as the subtraction cuts the first; the moves
    // keep the cut.
    const int clones = edit == Clone ? kActions : 0;
    vrkbench::ExpectCount(state, "brushes", scene.brushes + clones, scene.world.CountBrushes(-1, kBF_SubResult));
    vrkbench::ExpectCount(state, "fragments", scene.fragments * (clones + 1),
                          scene.world.CountBrushes(kBF_SubResult, 0));
    vrkbench::SetPerItem(state, kActions);
}

void RunUndos(benchmark::State& state, tBuild build, tEdit edit) {
    sScene scene;
    build(scene, static_cast<int>(state.range(0)));
    Edits(scene, edit);
    for (auto _ : state) {
        for (int i = 0; i < kActions; ++i)
            scene.undo->Undo();
    }
    ExpectUndone(state, scene);
    vrkbench::SetPerItem(state, kActions);
}

void BM_MoveBoxUnderSubtractions(benchmark::State& state) { RunEdits(state, BuildBoxUnderSubtractions, Move); }
void BM_UndoMoveBoxUnderSubtractions(benchmark::State& state) { RunUndos(state, BuildBoxUnderSubtractions, Move); }
void BM_CloneSubtractionThroughBoxes(benchmark::State& state) { RunEdits(state, BuildSubtractionThroughBoxes, Clone); }
void BM_UndoCloneSubtractionThroughBoxes(benchmark::State& state) {
    RunUndos(state, BuildSubtractionThroughBoxes, Clone);
}

void Counts(benchmark::internal::Benchmark* benchmark) {
    vrkbench::Measure(benchmark);
    for (const int64_t n : kCounts)
        benchmark->Arg(n);
}

BENCHMARK(BM_MoveBoxUnderSubtractions)->Apply(Counts);
BENCHMARK(BM_UndoMoveBoxUnderSubtractions)->Apply(Counts);
BENCHMARK(BM_CloneSubtractionThroughBoxes)->Apply(Counts);
BENCHMARK(BM_UndoCloneSubtractionThroughBoxes)->Apply(Counts);

// The largest scenes once, so that the heap has grown to its peak before the
// first run is measured.
void WarmUp() {
    for (tBuild build : {BuildBoxUnderSubtractions, BuildSubtractionThroughBoxes}) {
        sScene scene;
        build(scene, static_cast<int>(*std::max_element(std::begin(kCounts), std::end(kCounts))));
        Edits(scene, build == BuildBoxUnderSubtractions ? Move : Clone);
        for (int i = 0; i < kActions; ++i)
            scene.undo->Undo();
    }
}

std::vector<vrkbench::sScaling> UndoWithinTwiceTheEdit() {
    std::vector<vrkbench::sScaling> checks;
    for (const int64_t n : kCounts) {
        const std::string arg = "/" + std::to_string(n);
        checks.push_back({"BM_MoveBoxUnderSubtractions" + arg, "BM_UndoMoveBoxUnderSubtractions" + arg, 2.0});
        checks.push_back({"BM_CloneSubtractionThroughBoxes" + arg, "BM_UndoCloneSubtractionThroughBoxes" + arg, 2.0});
    }
    return checks;
}

}  // namespace

int main(int argc, char** argv) {
    WarmUp();
    return vrkbench::Main(argc, argv, UndoWithinTwiceTheEdit());
}
