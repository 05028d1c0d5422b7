// Time of one pass of each branch series over a default run's counts, and how much of it the
// kernels take, as measure_pass_bench reports it: each sample's body and data block are written
// whole, so the overhead shows what that costs.
#include <benchmark/benchmark.h>
#include <x86intrin.h>

#include <string>

#include "measure/branch_kernels.h"
#include "measure/kernel.h"

namespace trellion {
namespace {

void BM_BranchPass(benchmark::State& state, const TKernelForm& form) {
  if (!form.runsHere()) {
    state.SkipWithError(std::string(form.unsupportedMessage).c_str());
    return;
  }
  const TBranchSeries& series = BranchSeriesTable[state.range(0)];
  const TSweep sweep = BranchSweep(series, series.mostCount, DefaultPerOctave);
  const TKernelPasses passes;
  double passTicks = 0;
  double kernelTicks = 0;
  for (auto _ : state) {
    TTickSeries ticks;
    const std::uint64_t start = __rdtsc();
    passes(form, BranchPattern(series), sweep, ticks);
    passTicks += static_cast<double>(__rdtsc() - start);
    kernelTicks += KernelTicks(sweep, ticks);
  }
  state.counters["overhead"] = passTicks / kernelTicks;
  state.SetLabel(BranchSeriesName(series));
}

BENCHMARK_CAPTURE(BM_BranchPass, ia32, Ia32Kernels)
    ->ArgName("series")
    ->DenseRange(0, PatternCount - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_BranchPass, x86_64, X86_64Kernels)
    ->ArgName("series")
    ->DenseRange(0, PatternCount - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace trellion
