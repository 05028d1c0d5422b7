// `trellion-cli measure --size 64` settling (--passes auto, the default) against the window's plain
// minimum of two passes (--passes 2), side by side: each iteration runs auto, 2, auto, 2 through
// the program's own entry point (every other repetition 2, auto, 2, auto), so both rules see the
// same minutes of the machine. Figures:
//
// - auto_pair_deviation, two_pair_deviation (percent): how far the two runs of one rule lie apart,
//   the median over every sample of the six patterns of |a ÷ b − 1|. Settling must agree at least
//   as well as two passes, and within 1 % where the machine offers undisturbed passes.
// - auto_over_two_time: the settling runs' time over the two-pass runs'; on a quiet machine at
//   most 1.10.
// - auto_passes_per_pattern: the passes settling made.
//
// Run with --benchmark_repetitions=N for several pairs; each repetition is one A B A B.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "measure/settle.h"
#include "results/results_json.h"

namespace trellion {
namespace {

struct TTimedRun {
  TRunResults results;
  double seconds = 0;
};

TTimedRun Measure(const QString& passes) {
  const QStringList arguments{"trellion-cli", "measure", "--size", "64",
                              "--passes",     passes,    "--json", "-"};
  std::istringstream in;
  std::ostringstream out, err;
  const auto start = std::chrono::steady_clock::now();
  if (RunCli(arguments, {in, out, err}) != ExitSuccess) throw std::runtime_error(err.str());
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return {ReadResultsJson(out.str()), seconds};
}

// The median over every sample of |a ÷ b − 1|, in percent.
double PairDeviation(const TRunResults& a, const TRunResults& b) {
  std::vector<double> deviations;
  for (int k = 0; k < PatternCount; ++k) {
    for (std::size_t i = 0; i < a.rows[k].size() && i < b.rows[k].size(); ++i) {
      if (a.rows[k][i] > 0 && b.rows[k][i] > 0) {
        deviations.push_back(std::abs(double(a.rows[k][i]) / b.rows[k][i] - 1));
      }
    }
  }
  return 100 * Median(std::move(deviations));
}

double PassesPerPattern(const TRunResults& results) {
  double passes = 0;
  for (const auto& pattern : results.passes) passes += static_cast<double>(pattern.size());
  return passes / PatternCount;
}

void BM_SettlingAgainstTwoPasses(benchmark::State& state) {
  double autoDeviation = 0, twoDeviation = 0, autoSeconds = 0, twoSeconds = 0, autoPasses = 0;
  int pairs = 0;
  for (auto _ : state) {
    try {
      // Every other repetition starts with the two-pass runs, so that neither rule always goes
      // first.
      static int repetition = 0;
      const bool autoFirst = repetition++ % 2 == 0;
      const TTimedRun first1 = Measure(autoFirst ? "auto" : "2");
      const TTimedRun second1 = Measure(autoFirst ? "2" : "auto");
      const TTimedRun first2 = Measure(autoFirst ? "auto" : "2");
      const TTimedRun second2 = Measure(autoFirst ? "2" : "auto");
      const TTimedRun& auto1 = autoFirst ? first1 : second1;
      const TTimedRun& auto2 = autoFirst ? first2 : second2;
      const TTimedRun& two1 = autoFirst ? second1 : first1;
      const TTimedRun& two2 = autoFirst ? second2 : first2;
      autoDeviation += PairDeviation(auto1.results, auto2.results);
      twoDeviation += PairDeviation(two1.results, two2.results);
      autoSeconds += auto1.seconds + auto2.seconds;
      twoSeconds += two1.seconds + two2.seconds;
      autoPasses += (PassesPerPattern(auto1.results) + PassesPerPattern(auto2.results)) / 2;
      ++pairs;
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
      return;
    }
  }
  state.counters["auto_pair_deviation"] = autoDeviation / pairs;
  state.counters["two_pair_deviation"] = twoDeviation / pairs;
  state.counters["auto_over_two_time"] = autoSeconds / twoSeconds;
  state.counters["auto_passes_per_pattern"] = autoPasses / pairs;
}

BENCHMARK(BM_SettlingAgainstTwoPasses)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace trellion
