// Time of one measurement pass per pattern and memory size, and how much of it the kernels
// themselves take: overhead = the pass's TSC ticks / (sum of timed ticks x 12 / 10), since each
// sample runs its body ten times timed and twice more to warm up.
#include <benchmark/benchmark.h>
#include <x86intrin.h>

#include <string>

#include "measure/kernel.h"

namespace trellion {
namespace {

void BM_MeasurePass(benchmark::State& state, const TKernelForm& form) {
  if (!form.runsHere()) {
    state.SkipWithError(std::string(form.unsupportedMessage).c_str());
    return;
  }
  const int k = static_cast<int>(state.range(0));
  const TSweep sweep = LinearSweep(static_cast<std::int32_t>(state.range(1)) * 1024, Patterns[k]);
  double passTicks = 0;
  double kernelTicks = 0;
  for (auto _ : state) {
    TTickSeries ticks;
    const std::uint64_t start = __rdtsc();
    MeasurePass(form, Patterns[k], sweep, ticks);
    passTicks += static_cast<double>(__rdtsc() - start);
    kernelTicks += KernelTicks(sweep, ticks);
  }
  state.counters["overhead"] = passTicks / kernelTicks;
}

BENCHMARK_CAPTURE(BM_MeasurePass, ia32, Ia32Kernels)
    ->ArgNames({"pattern", "KB"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {4, 64, 256}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_MeasurePass, x86_64, X86_64Kernels)
    ->ArgNames({"pattern", "KB"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {4, 64, 256}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace trellion
