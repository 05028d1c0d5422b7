// `trellion-cli jumps --passes 2` with its other settings at their defaults (the five spacings
// and the page chain, 1 to 65536 jumps, 8 counts per doubling, the automatic kernel form, no
// files) end to end through the program's own entry point; the argument is --max-jumps. Its
// figure, with its target:
//
// - wall_per_kernel (at most 1.2): the command's TSC ticks over the ticks its kernels ran, the
//   warm-up calls included (KernelTicks summed over every pass). The rest is building the
//   chains, having the longest chain's memory before the run, the machine's topology, the clock
//   estimate and the summary.
//
// kernel_seconds says how long the kernels ran, for the scale of the rest.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "command_timing.h"
#include "measure/jump_chain.h"

namespace trellion {
namespace {

void BM_JumpsCommand(benchmark::State& state) {
  const TKernelForm& form = ChooseKernelForm(AutoKernels);
  if (!form.runsHere()) {
    state.SkipWithError(std::string(form.unsupportedMessage).c_str());
    return;
  }
  const QStringList arguments{
      "trellion-cli", "jumps", "--passes", "2", "--max-jumps", QString::number(state.range(0))};
  double wallTicks = 0;
  double kernelTicks = 0;
  double wallSeconds = 0;
  const TCliMachine machine = KernelCountingMachine(kernelTicks);
  for (auto _ : state) {
    const auto startTime = std::chrono::steady_clock::now();
    if (!TimedCommand(state, arguments, machine, wallTicks)) return;
    wallSeconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - startTime).count();
  }
  state.counters["wall_per_kernel"] = wallTicks / kernelTicks;
  state.counters["kernel_seconds"] = wallSeconds * kernelTicks / wallTicks;
}

BENCHMARK(BM_JumpsCommand)
    ->ArgName("max_jumps")
    ->Arg(4096)
    ->Arg(DefaultMaxJumps)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
}  // namespace trellion
