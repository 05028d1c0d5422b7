// A small sweep (six patterns from 1 KiB to 1 MiB, 8 sizes per doubling, one pass, kept on the
// first processor this process may use) made two ways, interleaved A B A B in one process:
//
// - A, made_runs: MakeRuns with an after-pass event that copies the results so far, as a window
//   drawing its curves as the passes land would.
// - B, command: `trellion-cli sweep` through RunCli, the program's own entry point.
//
// Each pair gives the ratio of A's TSC ticks to B's, and each side's ticks over the ticks its
// kernels ran (KernelTicks summed over every pass, warm-up calls included). The counters are the
// median ratio over the pairs and its spread: the quartiles, and the least and greatest.
#include <benchmark/benchmark.h>
#include <x86intrin.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "command_timing.h"
#include "machine/machine.h"

namespace trellion {
namespace {

constexpr std::int64_t SweepBytes = 1 << 20;  // the sweep's largest body; small, so pairs are many

struct TSideTicks {
  double wall = 0;
  double kernels = 0;
};

double MedianOf(const std::vector<double>& values) {
  return QuantileOf(values, 0.5);
}

TSideTicks MadeRunsSweep(int processor, std::size_t& resultCopies) {
  TSideTicks ticks;
  const TRunMachine machine = KernelCountingMachine(ticks.kernels);
  TSweepPlan sweep;
  sweep.maxBytes = SweepBytes;
  sweep.passes = TPassRule(1);
  sweep.seed = std::random_device()();
  TRunEvents events;
  TRunResults latest;
  events.afterPass = [&](const TPassReport&, const TRunResults& results) {
    latest = results;
    ++resultCopies;
  };
  const std::uint64_t start = __rdtsc();
  const TMadeRuns made = MakeRuns({AutoKernels, TRunWhere::GivenProcessor, processor},
                                  SweepRunPlan(sweep), machine, events);
  ticks.wall = static_cast<double>(__rdtsc() - start);
  benchmark::DoNotOptimize(made.runs.data());
  return ticks;
}

bool CommandSweep(benchmark::State& state, int processor, TSideTicks& ticks) {
  const TRunMachine machine = KernelCountingMachine(ticks.kernels);
  return TimedCommand(
      state,
      {"trellion-cli", "sweep", "--passes", "1", "--max", QString::number(SweepBytes >> 20) + "MiB",
       "--cpu", QString::number(processor)},
      machine, ticks.wall);
}

void BM_MadeRunsAgainstCommand(benchmark::State& state) {
  const TKernelForm& form = ChooseKernelForm(AutoKernels);
  if (!form.runsHere()) {
    state.SkipWithError(std::string(form.unsupportedMessage).c_str());
    return;
  }
  const int processor = TMachineTopology().FirstUsableProcessor();
  std::vector<double> wallRatios, madeOverKernels, commandOverKernels;
  std::size_t resultCopies = 0;
  for (auto _ : state) {
    const TSideTicks made = MadeRunsSweep(processor, resultCopies);
    TSideTicks command;
    if (!CommandSweep(state, processor, command)) return;
    wallRatios.push_back(made.wall / command.wall);
    madeOverKernels.push_back(made.wall / made.kernels);
    commandOverKernels.push_back(command.wall / command.kernels);
  }
  state.counters["made_over_command"] = MedianOf(wallRatios);
  state.counters["ratio_lower_quartile"] = QuantileOf(wallRatios, 0.25);
  state.counters["ratio_upper_quartile"] = QuantileOf(wallRatios, 0.75);
  state.counters["ratio_least"] = *std::min_element(wallRatios.begin(), wallRatios.end());
  state.counters["ratio_greatest"] = *std::max_element(wallRatios.begin(), wallRatios.end());
  state.counters["made_wall_per_kernel"] = MedianOf(madeOverKernels);
  state.counters["command_wall_per_kernel"] = MedianOf(commandOverKernels);
  state.counters["copies_per_run"] =
      static_cast<double>(resultCopies) / static_cast<double>(wallRatios.size());
}

BENCHMARK(BM_MadeRunsAgainstCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

}  // namespace
}  // namespace trellion
