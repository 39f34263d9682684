// Undo at the cost of the edit: a move of a box under 1, 4 and 16
// subtractions, and a clone of a subtraction through 1, 4 and 16 boxes, each
// edit one action; then the same number of undos. The edits and the undos of
// one size are separate runs over the same scene, built in a fresh brush
// database from the same heap state. The run fails when an undo takes more
// than twice its edit (median time per action), when a move adds more than
// twice its box's record to the history, or when the scene the undos leave is
// not the one the edits started from.
//
// And what the history keeps, per kind of edit (create, destroy, move, clone,
// face material, group): the bytes the history counts for an action beside
// the heap it keeps (what clearing it gives back). The run fails when the two
// differ by more than a tenth of the heap, or when undoing the edits does not
// give back the world from before them, brush by brush, or redoing them the
// world from after them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Cobrist/ibrushgrp.h"
#include "Cobrist/ibrushset.h"
#include "Cobrist/icursor.h"
#include "Cobrist/ieditwr.h"
#include "Cobrist/iedspace.h"
#include "Cobrist/isolid.h"
#include "bench_support.h"
#include "comtools/apis/ipointer.h"
#include "editor/undo.h"
#include "heap_peak.h"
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

std::string Record(IEditBrush* brush) {
    cAutoIPtr<INxBufStream> stream(CreateEmptyNxBufStream(0, 0x1000));
    brush->Write(stream);
    std::string bytes(static_cast<size_t>(stream->GetSize()), '\0');
    stream->Seek(0, 0);
    stream->Read(bytes.data(), stream->GetSize());
    return bytes;
}

int32_t RecordBytes(IEditBrush* brush) { return static_cast<int32_t>(Record(brush).size()); }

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

// --- what the history keeps, per kind of edit ---------------------------------

// The world as its brushes' records: the user's brushes by ID, the
// fragments and walls, which the undos make again with other IDs, as records
// without their ID.
struct sWorldImage {
    std::map<int32_t, std::string> brushes;
    std::multiset<std::string> derived;

    bool operator==(const sWorldImage& other) const = default;
};

sWorldImage TakeImage(IEditorWR* wr) {
    sWorldImage image;
    IEditBrushIter* iter = wr->AccessEditSpace(0)->CreateIter(-1, -1, 0);
    for (; !iter->Done(); iter->Next()) {
        IEditBrush* brush = iter->AccessBrush();
        if ((brush->GetFlags() & (kBF_SubResult | kBF_HollowResult)) != 0)
            image.derived.insert(Record(brush).substr(4));
        else
            image.brushes[brush->GetID()] = Record(brush);
    }
    iter->Release();
    return image;
}

// A row of boxes apart from each other, two for each action, one of them
// under a subtraction (so that its edits run the CSG), and the cursor.
struct sKindScene {
    vrkbench::cBrushWorld world;
    cAutoIPtr<IUndoManager> undo{AppGetObj<IUndoManager>(IID_IUndoManager)};
    cAutoIPtr<IUnknown> controller{world.WR()->CreateEditController()};
    cAutoIPtr<IEditBrushCursor> cursor{QueryInterfacePtr<IEditBrushCursor>(controller, IID_IEditBrushCursor)};
    std::vector<IEditBrush*> boxes;  // one reference each

    sKindScene() {
        IEditorWR* wr = world.WR();
        for (int i = 0; i < 2 * kActions; ++i)
            boxes.push_back(Box(wr, vec3f(4.0f * i, 0, 0), vec3f(2, 2, 2), false));
        cAutoIPtr<IEditBrush>(Box(wr, vec3f(1, 0, 0), vec3f(1, 1, 1), true));
        undo->Clear();
    }
    ~sKindScene() {
        for (IEditBrush* box : boxes)
            if (box != nullptr)
                box->Release();
    }
    sKindScene(const sKindScene&) = delete;
    sKindScene& operator=(const sKindScene&) = delete;

    template <class F>
    void AsOneAction(F edit) {
        undo->BeginAction(kURT_Undo);
        edit();
        undo->EndAction(kURT_Undo);
    }
};

// One action of each kind, on the scene's box i.
void CreateBox(sKindScene& scene, int i) {
    scene.AsOneAction(
        [&] { cAutoIPtr<IEditBrush>(Box(scene.world.WR(), vec3f(4.0f * i, 8, 0), vec3f(2, 2, 2), false)); });
}

// The scene lets go of the box too: only the history keeps it.
void DestroyBox(sKindScene& scene, int i) {
    scene.AsOneAction([&] { scene.world.WR()->DestroyBrush(scene.boxes[i]); });
    scene.boxes[i]->Release();
    scene.boxes[i] = nullptr;
}

void MoveBox(sKindScene& scene, int i) {
    scene.AsOneAction([&] { scene.boxes[i]->Translate(vec3f(0, 0.25f, 0)); });
}

void CloneBox(sKindScene& scene, int i) {
    scene.cursor->SelectNone();
    scene.cursor->AddToSelection(scene.boxes[i]);
    scene.cursor->CloneSel();
}

void SetFaceMaterial(sKindScene& scene, int i) {
    cAutoIPtr<ISolidBrush> solid(QueryInterfacePtr<ISolidBrush>(scene.boxes[i], IID_ISolidBrush));
    scene.AsOneAction([&] { solid->SetFaceMaterial(1, 7 + i); });
}

void GroupTwoBoxes(sKindScene& scene, int i) {
    IEditorWR* wr = scene.world.WR();
    scene.AsOneAction([&] {
        cAutoIPtr<IBrushGroup> group(wr->CreateGroup(0));
        cAutoIPtr<IBrushSet> members(wr->CreateBrushSet());
        members->AddBrush(scene.boxes[2 * i]);
        members->AddBrush(scene.boxes[2 * i + 1]);
        group->AddBrushes(members);
    });
}

using tKindEdit = void (*)(sKindScene&, int);

// The heap the history gives back when it is cleared, each block with the
// allocator's word beside it.
int64_t HeapKeptByHistory(IUndoManager* undo) {
    const int64_t heap = static_cast<int64_t>(HeapInUse());
    const int64_t blocks = static_cast<int64_t>(HeapBlocksInUse());
    undo->Clear();
    return heap - static_cast<int64_t>(HeapInUse()) + 8 * (blocks - static_cast<int64_t>(HeapBlocksInUse()));
}

// Undoing every edit gives back the world from before them, redoing them the
// world from after them.
void ExpectUndoneAndRedone(benchmark::State& state, tKindEdit edit) {
    sKindScene scene;
    const sWorldImage before = TakeImage(scene.world.WR());
    for (int i = 0; i < kActions; ++i)
        edit(scene, i);
    const sWorldImage after = TakeImage(scene.world.WR());
    for (int i = 0; i < kActions; ++i)
        scene.undo->Undo();
    if (TakeImage(scene.world.WR()) != before)
        state.SkipWithError("undoing the edits does not give back the world from before them");
    for (int i = 0; i < kActions; ++i)
        scene.undo->Redo();
    if (TakeImage(scene.world.WR()) != after)
        state.SkipWithError("redoing the edits does not give back the world from after them");
}

void BM_History(benchmark::State& state, tKindEdit edit) {
    double counted = 0, kept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            sKindScene scene;
            state.ResumeTiming();
            for (int i = 0; i < kActions; ++i)
                edit(scene, i);
            state.PauseTiming();
            counted = static_cast<double>(scene.undo->GetHistorySize()) / kActions;
            kept = static_cast<double>(HeapKeptByHistory(scene.undo)) / kActions;
        }
        state.ResumeTiming();
    }
    state.counters["history_bytes"] = counted;
    state.counters["heap_bytes"] = kept;
    if (std::fabs(counted - kept) > 0.1 * kept)
        state.SkipWithError(("the history counts " + std::to_string(static_cast<int>(counted)) +
                             " bytes per action and keeps " + std::to_string(static_cast<int>(kept)))
                                .c_str());
    ExpectUndoneAndRedone(state, edit);
    vrkbench::SetPerItem(state, kActions);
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
BENCHMARK_CAPTURE(BM_History, create, CreateBox)->Apply(vrkbench::Measure);
BENCHMARK_CAPTURE(BM_History, destroy, DestroyBox)->Apply(vrkbench::Measure);
BENCHMARK_CAPTURE(BM_History, move, MoveBox)->Apply(vrkbench::Measure);
BENCHMARK_CAPTURE(BM_History, clone, CloneBox)->Apply(vrkbench::Measure);
BENCHMARK_CAPTURE(BM_History, face_material, SetFaceMaterial)->Apply(vrkbench::Measure);
BENCHMARK_CAPTURE(BM_History, group, GroupTwoBoxes)->Apply(vrkbench::Measure);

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
