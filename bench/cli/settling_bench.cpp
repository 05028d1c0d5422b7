// Readings that hold across seconds, side by side in one run of the benchmark:
//
// BM_MeasurePairs: `trellion-cli measure --size 64` settling (--passes auto, the default) against
// two plain rules: the window's least of two passes in a row, and an independent least of six
// passes per pattern spread, round robin, over as long as the settling run took (built from the
// kernels alone, without the program's settling). Each repetition runs auto, two, spread, auto,
// two, spread (every other repetition the reverse order), so that all see the same minutes.
// - auto_pair_deviation, two_pair_deviation, spread_pair_deviation (percent): how far the two
//   runs of one rule lie apart, the median over every sample of the six patterns of |a ÷ b − 1|.
//   Settling must agree at least as well as the spread passes, and within 1 % where they do.
// - auto_seconds: a settling run's time; auto_passes_per_pattern: the passes it made.
//
// BM_JumpRunAgainstProbe: `trellion-cli jumps --max-jumps 8192`, by default (A) and with
// --min-time 0 (B, passes in a row), each followed at once by an independent probe of the 4-byte
// chain at 256 jumps: the least of ten timings 0.3 s apart. A B, then B A in the next iteration.
// - spread_within_8_percent, in_a_row_within_8_percent: the share of runs that read the chain no
//   more than 8 % slower than the probe after it;
// - spread_over_probe, in_a_row_over_probe: the median of run ÷ probe;
// - spread_seconds, in_a_row_seconds: a run's time.
//
// Run with --benchmark_repetitions=N for more; a probe of the minute (how often the machine runs
// taken jumps at its fast rate) says what kind of minutes the figures met.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "measure/jump_chain.h"
#include "measure/kernel.h"
#include "measure/settle.h"
#include "results/results_json.h"

namespace trellion {
namespace {

struct TTimedRun {
  TRunResults results;
  double seconds = 0;
};

TTimedRun RunCommand(QStringList arguments) {
  arguments.prepend("trellion-cli");
  arguments << "--json"
            << "-";
  std::istringstream in;
  std::ostringstream out, err;
  const double start = SteadySeconds();
  if (RunCli(arguments, {in, out, err}) != ExitSuccess) throw std::runtime_error(err.str());
  return {ReadResultsJson(out.str()), SteadySeconds() - start};
}

TTimedRun Measure(const QString& passes) {
  return RunCommand({"measure", "--size", "64", "--passes", passes});
}

// The least of `passes` passes of each pattern at 64 KB, round robin, the rounds spread evenly
// over `seconds`: a plain rule that spreads its passes, from the kernels alone.
TTimedRun MeasureSpread(int passes, double seconds) {
  const TKernelForm& form = ChooseKernelForm(AutoKernels);
  const TKernelPasses kernels;
  TTimedRun run;
  const double start = SteadySeconds();
  for (int k = 0; k < PatternCount; ++k) {
    run.results.sweeps[k] = LinearSweep(64 * 1024, Patterns[k]);
    run.results.rows[k].assign(run.results.sweeps[k].size(), 0);
  }
  for (int round = 0; round < passes; ++round) {
    SpinSeconds(start + seconds * round / passes - SteadySeconds());
    for (int k = 0; k < PatternCount; ++k) {
      TTickSeries ticks;
      kernels(form, Patterns[k], run.results.sweeps[k], ticks);
      for (std::size_t i = 0; i < ticks.size(); ++i) {
        std::uint32_t& least = run.results.rows[k][i];
        if (least == 0 || ticks[i] < least) least = ticks[i];
      }
    }
  }
  run.seconds = SteadySeconds() - start;
  return run;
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

void BM_MeasurePairs(benchmark::State& state) {
  double autoDeviation = 0, twoDeviation = 0, spreadDeviation = 0, autoSeconds = 0, autoPasses = 0;
  int pairs = 0;
  static int repetition = 0;
  for (auto _ : state) {
    try {
      const bool forward = repetition++ % 2 == 0;
      std::vector<TTimedRun> autoRuns, twoRuns, spreadRuns;
      for (int pair = 0; pair < 2; ++pair) {
        const double spreadOver = autoRuns.empty() ? 3.5 : autoRuns.back().seconds;
        if (forward) {
          autoRuns.push_back(Measure("auto"));
          twoRuns.push_back(Measure("2"));
          spreadRuns.push_back(MeasureSpread(6, autoRuns.back().seconds));
        } else {
          spreadRuns.push_back(MeasureSpread(6, spreadOver));
          twoRuns.push_back(Measure("2"));
          autoRuns.push_back(Measure("auto"));
        }
      }
      autoDeviation += PairDeviation(autoRuns[0].results, autoRuns[1].results);
      twoDeviation += PairDeviation(twoRuns[0].results, twoRuns[1].results);
      spreadDeviation += PairDeviation(spreadRuns[0].results, spreadRuns[1].results);
      autoSeconds += (autoRuns[0].seconds + autoRuns[1].seconds) / 2;
      autoPasses +=
          (PassesPerPattern(autoRuns[0].results) + PassesPerPattern(autoRuns[1].results)) / 2;
      ++pairs;
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
      return;
    }
  }
  state.counters["auto_pair_deviation"] = autoDeviation / pairs;
  state.counters["two_pair_deviation"] = twoDeviation / pairs;
  state.counters["spread_pair_deviation"] = spreadDeviation / pairs;
  state.counters["auto_seconds"] = autoSeconds / pairs;
  state.counters["auto_passes_per_pattern"] = autoPasses / pairs;
}

BENCHMARK(BM_MeasurePairs)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

constexpr int ProbedJumps = 256;
constexpr int ProbeTimings = 10;
constexpr double ProbeSpacingSeconds = 0.3;

// Ticks per jump of the 4-byte chain at 256 jumps: the least of ten timings 0.3 s apart.
double ProbeChain() {
  const TJumpSeries& series = JumpSeriesTable.front();
  const std::vector<std::uint8_t> unit = ChainUnit(series);
  const TInstrPattern chain = ChainPattern(series, unit);
  const TSweep sweep(8, JumpSample(series, ProbedJumps));
  const TKernelForm& form = ChooseKernelForm(AutoKernels);
  const TKernelPasses kernels;
  std::uint32_t least = 0;
  for (int timing = 0; timing < ProbeTimings; ++timing) {
    const double start = SteadySeconds();
    TTickSeries ticks;
    kernels(form, chain, sweep, ticks);
    for (const std::uint32_t count : ticks) {
      if (count > 0 && (least == 0 || count < least)) least = count;
    }
    if (timing + 1 < ProbeTimings) SpinSeconds(start + ProbeSpacingSeconds - SteadySeconds());
  }
  return double(least) / (ProbedJumps * sweep.front().iterations);
}

// The jump run's ticks per jump of the 4-byte chain at 256 jumps.
double ChainAt256(const TRunResults& results) {
  const TSweep& sweep = results.sweeps[0];
  for (std::size_t i = 0; i < sweep.size(); ++i) {
    if (sweep[i].instructions == ProbedJumps) {
      return double(results.rows[0][i]) / (ProbedJumps * sweep[i].iterations);
    }
  }
  throw std::runtime_error("the jump run has no 4-byte chain of 256 jumps");
}

void BM_JumpRunAgainstProbe(benchmark::State& state) {
  struct TRule {
    QStringList arguments;
    std::vector<double> overProbe;
    double seconds = 0;
  };
  TRule spread{{"jumps", "--max-jumps", "8192"}, {}, 0};
  TRule inARow{{"jumps", "--max-jumps", "8192", "--min-time", "0"}, {}, 0};
  static int repetition = 0;
  for (auto _ : state) {
    try {
      const bool spreadFirst = repetition++ % 2 == 0;
      for (TRule* rule :
           spreadFirst ? std::vector{&spread, &inARow} : std::vector{&inARow, &spread}) {
        const TTimedRun run = RunCommand(rule->arguments);
        rule->overProbe.push_back(ChainAt256(run.results) / ProbeChain());
        rule->seconds += run.seconds;
      }
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
      return;
    }
  }
  for (auto [name, rule] : {std::pair{"spread", &spread}, std::pair{"in_a_row", &inARow}}) {
    const auto runs = static_cast<double>(rule->overProbe.size());
    const auto within = std::count_if(rule->overProbe.begin(), rule->overProbe.end(),
                                      [](double ratio) { return ratio <= 1.08; });
    state.counters[std::string(name) + "_within_8_percent"] = double(within) / runs;
    state.counters[std::string(name) + "_over_probe"] = Median(rule->overProbe);
    state.counters[std::string(name) + "_seconds"] = rule->seconds / runs;
  }
}

BENCHMARK(BM_JumpRunAgainstProbe)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(6);

}  // namespace
}  // namespace trellion
