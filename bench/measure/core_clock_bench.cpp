// What a core clock calibration costs, and how steady its estimate is. A run of the program
// calibrates before its first pass and after every pattern; here one run is ten calibrations
// back to back, and the repetitions show how far the runs' medians move from run to run.
#include <benchmark/benchmark.h>

#include <vector>

#include "measure/core_clock.h"

namespace trellion {
namespace {

// Calibrations per run: a few more than the seven of a measurement run, one before the first pass
// and one after each of the six patterns.
constexpr int CalibrationsPerRun = 10;

void BM_CoreCyclesPerTick(benchmark::State& state) {
  double cyclesPerTick = 0;
  for (auto _ : state) cyclesPerTick += CoreCyclesPerTick();
  state.counters["cyclesPerTick"] =
      benchmark::Counter(cyclesPerTick, benchmark::Counter::kAvgIterations);
}

void BM_CoreClockRun(benchmark::State& state) {
  for (auto _ : state) {
    const TClockStamp start = ReadClockStamp();
    std::vector<double> cyclesPerTick;
    for (int i = 0; i < CalibrationsPerRun; ++i) cyclesPerTick.push_back(CoreCyclesPerTick());
    const TClockSummary clock = SummariseClock(cyclesPerTick, TscGHz(start, ReadClockStamp()));
    state.counters["tscGHz"] = clock.tscGHz;
    state.counters["coreGHzMin"] = clock.coreGHzMin;
    state.counters["coreGHzMedian"] = clock.coreGHzMedian;
    state.counters["coreGHzMax"] = clock.coreGHzMax;
    // How far the ten estimates of one run lie apart, in percent of their median.
    state.counters["spreadPercent"] =
        100 * (clock.coreGHzMax - clock.coreGHzMin) / clock.coreGHzMedian;
  }
}

BENCHMARK(BM_CoreCyclesPerTick)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CoreClockRun)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(10);

}  // namespace
}  // namespace trellion
