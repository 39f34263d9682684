/*
 * Sets up the brush database that benchmarks work on and turns their results into an exit code. A
 * benchmark leaves its counters in its state through ExpectCount and SetPerItem. The reporter that
 * Main hands to the library copies the median of each counter into a cMedians. Main reads those
 * medians once the runs have ended, first for the program's own check and then for each scaling
 * pair. Medians exist only for repeated benchmarks, which Measure arranges.
 */
#include "bench_support.h"

#include <cstdio>
#include <map>
#include <vector>

#include "Cobrist/cobrist.h"
#include "Cobrist/ieditwr.h"
#include "Cobrist/iedspace.h"
#include "editor/editconfig.h"
#include "editor/undo.h"
#include "framework/persist.h"
#include "object/objsys.h"
#include "qmx/conwr.h"
#include "quillon/appobj.h"
#include "renderer/rendworld.h"

namespace vrkbench {

namespace {

// Every size runs this often; the median of the repetitions is compared.
constexpr int kRepetitions = 5;

// The console report, keeping the median of every counter of every run and
// whether any run failed.
class cMedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred)
                m_Failed = true;
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median")
                continue;
            // The key is built from the function name and arguments alone, giving "BM_Work/1000".
            // The full run name would also carry parts such as the repetition count, and lookups
            // by the short name would miss.
            for (const auto& [name, counter] : run.counters)
                m_Medians.Set(run.run_name.function_name + "/" + run.run_name.args, name, counter.value);
        }
        // The base class prints the table, so without this call the medians would be kept but
        // nothing shown.
        ConsoleReporter::ReportRuns(runs);
    }

    bool Failed() const { return m_Failed; }
    const cMedians& Medians() const { return m_Medians; }

    // Seconds per item of the run, or 0 when it did not run.
    double PerItem(const std::string& run) const { return m_Medians.Counter(run, "per_item"); }

private:
    cMedians m_Medians;
    bool m_Failed = false;
};

}  // namespace

cBrushWorld::cBrushWorld(const std::function<void()>& extraMembers) {
    AppObjCreate();
    UndoManagerCreate();
    EditConfigCreate();
    PersistClientManagerCreate();
    RendWorldManagerCreate();
    ObjectSystemCreate();
    ConWRCreate();
    if (extraMembers)
        extraMembers();
    CobristCreateObjects();
    // Initialisation comes after all members have been created, those of extraMembers included.
    AppObjInit();
    m_pEditorWR = AppGetObj<IEditorWR>(IID_IEditorWR);
}

cBrushWorld::~cBrushWorld() {
    // The reference taken in the constructor is given back while the application object still
    // exists.
    m_pEditorWR->Release();
    AppObjTerm();
    AppObjDestroy();
}

int cBrushWorld::CountBrushes(int32_t flagMask, int32_t excludeFlags) const {
    IEditSpace* space = m_pEditorWR->AccessEditSpace(0);
    IEditBrushIter* iter = space->CreateIter(-1, flagMask, excludeFlags);
    int count = 0;
    for (; !iter->Done(); iter->Next())
        ++count;
    iter->Release();
    return count;
}

double cMedians::Counter(const std::string& run, const std::string& counter) const {
    // Uses find because operator[] would insert an empty entry and cannot be called on a const
    // map.
    const auto found = m_Values.find(run);
    if (found == m_Values.end())
        return 0.0;
    const auto value = found->second.find(counter);
    return value != found->second.end() ? value->second : 0.0;
}

void Measure(benchmark::internal::Benchmark* benchmark) {
    benchmark->Iterations(1)->Repetitions(kRepetitions)->DisplayAggregatesOnly(true)->Unit(benchmark::kMillisecond);
}

void ExpectCount(benchmark::State& state, const char* what, int64_t expected, int64_t actual) {
    state.counters[what] = static_cast<double>(actual);
    if (actual != expected)
        state.SkipWithError(
            (std::string(what) + ": " + std::to_string(actual) + ", expected " + std::to_string(expected)).c_str());
}

void SetPerItem(benchmark::State& state, int64_t items) {
    // The rate is items times iterations over time, and kInvert turns it round: 1000 items in one
    // iteration of 0.02 s give 50,000 per second, stored as 0.00002 s per item.
    state.counters["per_item"] = benchmark::Counter(
        static_cast<double>(items), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

int Main(int argc, char** argv, const sScaling& scaling) { return Main(argc, argv, std::vector<sScaling>{scaling}); }

int Main(int argc, char** argv, const std::vector<sScaling>& scalings, const tCheck& check) {
    // The repetitions of all sizes run shuffled among each other, so that a
    // change in the machine's load falls on every size alike; a flag given
    // on the command line still wins.
    std::vector<char*> args(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    // Goes right behind the program name, which must be present. Flags are parsed in order, so a
    // user's later one overrides it.
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    // Initialize has removed the flags it knows and lowered count, so whatever remains is unknown
    // and ends the program before anything is measured.
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    cMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (reporter.Failed()) {
        std::printf("a run failed its check\n");
        return 1;
    }
    // An empty check counts as passed. A failed one still lets the scaling lines below print.
    int result = check && !check(reporter.Medians()) ? 1 : 0;
    for (const sScaling& scaling : scalings) {
        const double small = reporter.PerItem(scaling.smallRun);
        const double large = reporter.PerItem(scaling.largeRun);
        // Zero stands for a missing median, so this also keeps the division below from dividing by
        // zero.
        if (small <= 0.0 || large <= 0.0) {
            std::printf("no scaling check: %s or %s did not run\n", scaling.smallRun.c_str(), scaling.largeRun.c_str());
            continue;
        }
        const double ratio = large / small;
        std::printf("median time per item: %.1f us (%s), %.1f us (%s); ratio %.2f (limit %.2f)\n", small * 1e6,
                    scaling.smallRun.c_str(), large * 1e6, scaling.largeRun.c_str(), ratio, scaling.limit);
        // With a limit of 1.5, 20 us small and 30 us large still pass at exactly 1.5, while 31 us
        // fails at 1.55.
        if (ratio > scaling.limit)
            result = 1;
    }
    return result;
}

}  // namespace vrkbench
