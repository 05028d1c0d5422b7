// `trellion-cli measure --size KB` end to end, through the same entry point as the program,
// against the ticks its kernels take: wall_per_kernel = the command's TSC ticks / (sum of timed
// ticks x 12 / 10), since each sample runs its body ten times timed and twice more to warm up.
// The target is at most 1.3 at 256 KB. BM_CommandWithoutKernels times everything else the
// command does (run loop, summary with the step finder, hwloc's cache report) on made-up passes, so
// it runs on any machine. BM_FindSteps times the step finder on one series of 513 rates.
// BM_CompareCommand times `compare` of eight 256 KB run reports with a 1200 x 800 picture, the
// largest comparison there is; the target is under 200 ms.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/steps.h"
#include "command_timing.h"
#include "reports/compare.h"
#include "reports/report_json.h"
#include "results/results_csv.h"
#include "results/results_json.h"

namespace trellion {
namespace {

void BM_MeasureCommand(benchmark::State& state, const TKernelForm& form) {
  if (!form.runsHere()) {
    state.SkipWithError(std::string(form.unsupportedMessage).c_str());
    return;
  }
  const QStringList arguments{
      "trellion-cli", "measure",
      "--size",       QString::number(state.range(0)),
      "--kernels",    QString::fromUtf8(form.name.data(), form.name.size())};
  double wallTicks = 0;
  double kernelTicks = 0;
  const TCliMachine machine = KernelCountingMachine(kernelTicks);
  for (auto _ : state) {
    if (!TimedCommand(state, arguments, machine, wallTicks)) return;
  }
  state.counters["wall_per_kernel"] = wallTicks / kernelTicks;
}

// Counts that rise steeper from the middle on, like one cache level overflowing.
void MadeUpPass(const TKernelForm&, const TInstrPattern&, const TSweep& sweep, TTickSeries& T) {
  const int bend = sweep[sweep.size() / 2].bodyBytes;
  T.resize(sweep.size());
  for (std::size_t i = 0; i < sweep.size(); ++i) {
    const int body = sweep[i].bodyBytes;
    T[i] = static_cast<std::uint32_t>(60 + body + 3 * std::max(body - bend, 0));
  }
}

void BM_CommandWithoutKernels(benchmark::State& state) {
  const QStringList arguments{"trellion-cli", "measure", "--size", QString::number(state.range(0))};
  TCliMachine machine;
  machine.measurePass = MadeUpPass;
  for (auto _ : state) {
    std::istringstream in;
    std::ostringstream out, err;
    if (RunCli(arguments, {in, out, err}, machine) != ExitSuccess) {
      state.SkipWithError(err.str().c_str());
      return;
    }
  }
}

// Argument 0: two steps in 0.3 % noise, as on a quiet machine. Argument 1: an even slope without
// noise, where the partition starts from one level per sample and every merge is paid for.
void BM_FindSteps(benchmark::State& state) {
  std::mt19937 random(1);
  std::normal_distribution<double> noise(0.0, 0.003);
  std::vector<double> rates(SampleCount, 0.0);
  for (int i = 1; i < SampleCount; ++i) {
    rates[i] = state.range(0) == 0 ? (i < 64    ? 11.6
                                      : i < 320 ? 7.0
                                                : 4.8) *
                                         (1 + noise(random))
                                   : 8.0 - 4.0 * i / SampleCount;
  }
  for (auto _ : state) benchmark::DoNotOptimize(FindSteps(rates));
}

// Eight reports of the real 256 KB run, each slower by another per cent, with a machine's context.
void BM_CompareCommand(benchmark::State& state) {
  QTemporaryDir folder;
  std::ifstream csv(TRELLION_TEST_DATA "/x86-64-kernels-256k.csv");
  const TRunResults measured = ReadResultsCsv(
      std::string{std::istreambuf_iterator<char>(csv), std::istreambuf_iterator<char>()});
  QStringList arguments{"trellion-cli", "compare"};
  for (int run = 0; run < MaxComparedRuns; ++run) {
    TRunResults results = measured;
    for (TTickSeries& row : results.rows) {
      for (std::uint32_t& ticks : row) ticks += ticks * run / 100;
    }
    TRunContext& context = results.context.emplace();
    context.processor = "Benchmark processor";
    context.logicalProcessors = MaxComparedRuns;
    context.passes = 2;
    context.caches = {{1, TCacheKind::Instruction, 32 * 1024}, {2, TCacheKind::Unified, 1 << 20}};
    context.clock = TClockSummary{2.1, 3.5, 3.6, 3.7};
    context.boundProcessor = run;
    const QString path = folder.filePath(QString("run%1.json").arg(run));
    std::ofstream(path.toStdString())
        << WriteResultsJson(results, AnalyseRun(results)).toStdString();
    arguments << path;
  }
  arguments << "--png" << folder.filePath("compare.png");
  for (auto _ : state) {
    std::istringstream in;
    std::ostringstream out, err;
    if (RunCli(arguments, {in, out, err}) != ExitSuccess) {
      state.SkipWithError(err.str().c_str());
      return;
    }
  }
}

BENCHMARK(BM_CompareCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(BM_FindSteps)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_CommandWithoutKernels)->ArgName("KB")->Arg(256)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_MeasureCommand, ia32, Ia32Kernels)
    ->ArgName("KB")
    ->Arg(256)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_MeasureCommand, x86_64, X86_64Kernels)
    ->ArgName("KB")
    ->Arg(256)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
}  // namespace trellion
