// What every benchmark program under bench/ shares: the brush database as
// the editor starts it, brush counts to check the work a benchmark claims to
// do, the fixed measurement that puts every size in the same heap state, and
// a main that fails on a wrong count or on a cost that grows faster than its
// limit.
//
// A benchmark follows this pattern:
//   void BM_Work(benchmark::State& state) {
//       const int n = static_cast<int>(state.range(0));
//       vrkbench::cBrushWorld world;            // set up outside the timed loop
//       for (auto _ : state) DoWork(world, n);  // one iteration (see Measure)
//       vrkbench::ExpectCount(state, "brushes", ExpectedBrushes(n), world.CountBrushes(-1, 0));
//       vrkbench::SetPerItem(state, n);
//   }
//   BENCHMARK(BM_Work)->Apply(vrkbench::Measure)->Arg(1000)->Arg(16000);
//   int main(int argc, char** argv) {
//       WarmUp();  // the largest size once, so that no size grows the heap
//       return vrkbench::Main(argc, argv, {"BM_Work/1000", "BM_Work/16000", 1.5});
//   }
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct IEditorWR;

namespace vrkbench {

// The brush database with the services it uses, created and initialised as
// the editor does it, and torn down again when it goes.
class cBrushWorld {
public:
    // `extraMembers`, when given, registers further members with the
    // application object before the brush database is created.
    explicit cBrushWorld(const std::function<void()>& extraMembers = nullptr);
    ~cBrushWorld();
    cBrushWorld(const cBrushWorld&) = delete;
    cBrushWorld& operator=(const cBrushWorld&) = delete;

    IEditorWR* WR() const { return m_pEditorWR; }

    // The brushes of edit space 0 that have one of the flags of `flagMask`
    // (-1: any brush) and none of `excludeFlags`.
    int CountBrushes(int32_t flagMask, int32_t excludeFlags) const;

private:
    IEditorWR* m_pEditorWR;
};

// One iteration per repetition and a fixed number of repetitions for every
// size, only their mean, median and spread shown: every size is measured the
// same number of times, each time from the same heap state. Main shuffles
// the repetitions of all sizes among each other.
void Measure(benchmark::internal::Benchmark* benchmark);

// Fails the run with "<what>: <actual>, expected <expected>" when they differ,
// and shows the count as a counter of the run.
void ExpectCount(benchmark::State& state, const char* what, int64_t expected, int64_t actual);

// The counter "per_item": seconds per item of the iteration's work.
void SetPerItem(benchmark::State& state, int64_t items);

// The scaling check: the median time per item of the large run divided by
// that of the small run must not exceed `limit`.
struct sScaling {
    std::string smallRun;  // run names as shown, e.g. "BM_Work/1000"
    std::string largeRun;
    double limit;
};

// The medians of the counters of every run, for a program's own checks.
class cMedians {
public:
    // The median over the repetitions of the run (e.g. "BM_Work/1000") of the
    // counter, or 0 when it did not run.
    double Counter(const std::string& run, const std::string& counter) const;
    void Set(const std::string& run, const std::string& counter, double value) { m_Values[run][counter] = value; }

private:
    std::map<std::string, std::map<std::string, double>> m_Values;
};

// A program's own check after the runs: true when its goals are met. It says
// what it found.
using tCheck = std::function<bool(const cMedians&)>;

// Runs the benchmarks given on the command line and checks the scaling.
// Returns 1 when a run failed, when the ratio exceeds the limit or when an
// argument is not understood; 0 otherwise (also when a filter left out one of
// the two runs, which is said).
int Main(int argc, char** argv, const sScaling& scaling);
// The same with a scaling check for each of several benchmarks, and then the
// program's own check, if any, which fails the run when it answers false.
int Main(int argc, char** argv, const std::vector<sScaling>& scalings, const tCheck& check = nullptr);

}  // namespace vrkbench
