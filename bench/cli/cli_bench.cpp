// `trellion-cli measure --size KB` end to end, through the same entry point as the program,
// against the ticks its kernels take: wall_per_kernel = the command's TSC ticks / (sum of timed
// ticks x 12 / 10), since each sample runs its body ten times timed and twice more to warm up.
// The target is at most 1.3 at 256 KB.
#include <benchmark/benchmark.h>
#include <x86intrin.h>

#include <sstream>

#include "cli/commands.h"

namespace trellion {
namespace {

void BM_MeasureCommand(benchmark::State& state) {
  if (!Ia32Supported()) {
    state.SkipWithError("this system cannot run 32-bit code");
    return;
  }
  const QStringList arguments{"trellion-cli", "measure", "--size", QString::number(state.range(0))};
  double wallTicks = 0;
  double kernelTicks = 0;
  TCliMachine machine;
  machine.measurePass = [&kernelTicks](const std::uint8_t* code, std::int32_t instrLen,
                                       std::int32_t len, TTickSeries& ticks) {
    MeasurePass(code, instrLen, len, ticks);
    for (std::uint32_t t : ticks) kernelTicks += t * 12.0 / 10.0;
  };
  for (auto _ : state) {
    std::istringstream in;
    std::ostringstream out, err;
    const std::uint64_t start = __rdtsc();
    const int status = RunCli(arguments, {in, out, err}, machine);
    wallTicks += static_cast<double>(__rdtsc() - start);
    if (status != ExitSuccess) {
      state.SkipWithError(err.str().c_str());
      return;
    }
  }
  state.counters["wall_per_kernel"] = wallTicks / kernelTicks;
}

BENCHMARK(BM_MeasureCommand)
    ->ArgName("KB")
    ->Arg(256)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
}  // namespace trellion
