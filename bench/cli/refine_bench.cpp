// What refining a run's steps costs: a default `trellion-cli sweep` (or `jumps`, or `check`) with
// refinement (A, the default) and with --no-refine (B), through the program's own entry point,
// side by side: each iteration runs A then B, the next B then A, so that both meet the same
// minutes of a shared machine. Figures, over the iterations:
//
// - refined_over_coarse: the median of A's time over B's, a pair at a time (target: at most
//   1.25); refined_over_coarse_low and _high: the least and largest of the pairs' ratios.
// - refined_seconds, coarse_seconds: the median time of each (targets, on the project's shared
//   Zen 5 hosts: a default sweep at most 45 s, a jump run at most 15 s, check at most 90 s).
//
// BM_Check runs `check` alone. Run with --benchmark_min_time=1x --benchmark_repetitions=N, N
// pairs in all, or --benchmark_filter to time one command.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "command_timing.h"
#include "measure/settle.h"

namespace trellion {
namespace {

double RunSeconds(const QStringList& arguments) {
  QStringList all = arguments;
  all.prepend("trellion-cli");
  std::istringstream in;
  std::ostringstream out, err;
  const double start = SteadySeconds();
  if (RunCli(all, {in, out, err}) != ExitSuccess) throw std::runtime_error(err.str());
  return SteadySeconds() - start;
}

void RefinedAgainstCoarse(benchmark::State& state, const QString& command) {
  std::vector<double> refined, coarse, ratios;
  bool refinedFirst = true;
  for (auto _ : state) {
    double a = 0, b = 0;
    try {
      if (refinedFirst) {
        a = RunSeconds({command});
        b = RunSeconds({command, "--no-refine"});
      } else {
        b = RunSeconds({command, "--no-refine"});
        a = RunSeconds({command});
      }
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
      return;
    }
    refinedFirst = !refinedFirst;
    refined.push_back(a);
    coarse.push_back(b);
    ratios.push_back(a / b);
  }
  state.counters["refined_over_coarse"] = QuantileOf(ratios, 0.5);
  state.counters["refined_over_coarse_low"] = *std::min_element(ratios.begin(), ratios.end());
  state.counters["refined_over_coarse_high"] = *std::max_element(ratios.begin(), ratios.end());
  state.counters["refined_seconds"] = QuantileOf(refined, 0.5);
  state.counters["coarse_seconds"] = QuantileOf(coarse, 0.5);
}

void BM_SweepRefinedAgainstCoarse(benchmark::State& state) {
  RefinedAgainstCoarse(state, "sweep");
}
BENCHMARK(BM_SweepRefinedAgainstCoarse)->Unit(benchmark::kSecond)->Iterations(2);

void BM_JumpsRefinedAgainstCoarse(benchmark::State& state) {
  RefinedAgainstCoarse(state, "jumps");
}
BENCHMARK(BM_JumpsRefinedAgainstCoarse)->Unit(benchmark::kSecond)->Iterations(2);

void BM_Check(benchmark::State& state) {
  std::vector<double> seconds;
  for (auto _ : state) {
    try {
      seconds.push_back(RunSeconds({"check"}));
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
      return;
    }
  }
  state.counters["check_seconds"] = QuantileOf(seconds, 0.5);
}
BENCHMARK(BM_Check)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace trellion
