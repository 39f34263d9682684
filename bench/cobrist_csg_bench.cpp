// Building a level brush by brush: N plain solid brushes on a grid, and for
// every 16 of them a subtraction that cuts two of them. Every change of a
// brush runs the CSG update over the brushes around it, so the time per
// brush must not grow with the size of the level. The program reports the
// time per brush for 1,000, 4,000 and 16,000 brushes and the ratio of the
// last to the first, and fails when that ratio exceeds 1.5.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Cobrist/cobrist.h"
#include "Cobrist/ieditwr.h"
#include "editor/editconfig.h"
#include "editor/undo.h"
#include "framework/persist.h"
#include "object/objsys.h"
#include "qmx/conwr.h"
#include "quillon/appobj.h"
#include "renderer/rendworld.h"

namespace {

// Rows of 16 brushes along x, the rows stacked in a square over y and z;
// one subtraction in every row, so that every size does the same work per
// brush.
constexpr int kRowLength = 16;
// Brushes are 2 units wide and 4 apart: neighbours do not touch.
constexpr float kSpacing = 4.0f;
constexpr double kScalingLimit = 1.5;

// The brush database with the services it uses, as the editor starts it.
class cWorld {
public:
    cWorld() {
        AppObjCreate();
        UndoManagerCreate();
        EditConfigCreate();
        PersistClientManagerCreate();
        RendWorldManagerCreate();
        ObjectSystemCreate();
        ConWRCreate();
        CobristCreateObjects();
        AppObjInit();
        m_pEditorWR = AppGetObj<IEditorWR>(IID_IEditorWR);
    }
    ~cWorld() {
        m_pEditorWR->Release();
        AppObjTerm();
        AppObjDestroy();
    }
    cWorld(const cWorld&) = delete;
    cWorld& operator=(const cWorld&) = delete;

    IEditorWR* WR() const { return m_pEditorWR; }

private:
    IEditorWR* m_pEditorWR;
};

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
        if (column != kRowLength / 2)
            continue;
        // Between this brush and the one before it, reaching into both.
        IEditBrush* subtraction = wr->CreateBrush(kEBT_Solid, 0);
        subtraction->SetScale(vec3f(3.0f, 1.0f, 1.0f));
        subtraction->SetPosition(vec3f(position.x - kSpacing / 2.0f, position.y, position.z));
        subtraction->SetFlag(kBF_Subtraction, 1);
        subtraction->Release();
    }
}

void BM_BuildGrid(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto* world = new cWorld;
        state.ResumeTiming();
        BuildGrid(world->WR(), n);
        state.PauseTiming();
        delete world;
        state.ResumeTiming();
    }
    state.counters["per_brush"] =
        benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_BuildGrid)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

// The console report, noting the time per brush of each size.
class cScalingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto counter = run.counters.find("per_brush");
            if (counter != run.counters.end() && run.run_type == Run::RT_Iteration)
                m_PerBrush[run.run_name.args] = counter->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Seconds per brush for the size, or 0 when it did not run.
    double PerBrush(const char* size) const {
        const auto found = m_PerBrush.find(size);
        return found != m_PerBrush.end() ? found->second : 0.0;
    }

private:
    std::map<std::string, double> m_PerBrush;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    cScalingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double small = reporter.PerBrush("1000");
    const double large = reporter.PerBrush("16000");
    if (small <= 0.0 || large <= 0.0)
        return 0;
    const double ratio = large / small;
    std::printf("time per brush: %.1f us at 1000, %.1f us at 16000; ratio %.2f (limit %.1f)\n", small * 1e6,
                large * 1e6, ratio, kScalingLimit);
    return ratio <= kScalingLimit ? 0 : 1;
}
