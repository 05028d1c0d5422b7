// A sweep (six patterns from 1 KiB to 16 or 64 MiB, 8 sizes per doubling, one pass, kept on the
// first processor this process may use) measured two ways, interleaved A B A B in one process:
//
// - A, explorer: "Run" in an offscreen explorer window, from the click to the run's end, the
//   curves drawn after every pass as they land;
// - B, command: `trellion-cli sweep` through RunCli, the program's own entry point.
//
// Each pair gives the ratio of A's TSC ticks to B's, the ratio of the ticks their kernels ran
// (KernelTicks summed over every pass, warm-up calls included), which the window's drawing would
// raise where it slowed the kernels, and each side's ticks over its kernels' ticks: the median
// over the pairs, and for the ratios their spread, the quartiles and the least and greatest.
#include <benchmark/benchmark.h>
#include <x86intrin.h>

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <string>
#include <vector>

#include "bench/cli/command_timing.h"
#include "machine/machine.h"
#include "ui/application.h"
#include "ui/explorer_window.h"

namespace trellion {
namespace {

struct TSideTicks {
  double wall = 0;
  double kernels = 0;
};

// The explorer's run, from the click on "Run" to the run's end.
bool ExplorerSweep(benchmark::State& state, TExplorerWindow& explorer, TSideTicks& ticks) {
  QSignalSpy ended(&explorer, &TExplorerWindow::runEnded);
  const std::uint64_t start = __rdtsc();
  QTest::mouseClick(explorer.findChild<QPushButton*>(QStringLiteral("runButton")), Qt::LeftButton);
  if (!ended.wait(600000)) {
    state.SkipWithError("the explorer's run did not end");
    return false;
  }
  ticks.wall += static_cast<double>(__rdtsc() - start);
  if (explorer.Runs().empty()) {
    state.SkipWithError("the explorer's run failed");
    return false;
  }
  return true;
}

void BM_ExplorerAgainstCommand(benchmark::State& state) {
  const std::int64_t sweepBytes = state.range(0) << 20;
  const TKernelForm& form = ChooseKernelForm(AutoKernels);
  if (!form.runsHere()) {
    state.SkipWithError(std::string(form.unsupportedMessage).c_str());
    return;
  }
  const int processor = TMachineTopology().FirstUsableProcessor();
  TSideTicks explorerTicks;
  TExplorerSetup setup;
  setup.passes = TPassRule(1);
  setup.machine = [&](const TStopToken*) { return KernelCountingMachine(explorerTicks.kernels); };
  TExplorerWindow explorer(setup);
  explorer.show();
  auto* largest = explorer.findChild<QComboBox*>(QStringLiteral("largestBox"));
  largest->setCurrentIndex(largest->findData(QVariant::fromValue<qlonglong>(sweepBytes)));
  auto* where = explorer.findChild<QComboBox*>(QStringLiteral("whereBox"));
  where->setCurrentIndex(where->findData(processor));

  std::vector<double> wallRatios, kernelRatios, explorerOverKernels, commandOverKernels;
  for (auto _ : state) {
    explorerTicks = {};
    if (!ExplorerSweep(state, explorer, explorerTicks)) return;
    // The chart holds eight runs; the next pair needs room.
    while (!explorer.Runs().empty()) explorer.RemoveRun(0);
    TSideTicks command;
    const TRunMachine machine = KernelCountingMachine(command.kernels);
    if (!TimedCommand(
            state,
            {"trellion-cli", "sweep", "--passes", "1", "--max",
             QString::number(sweepBytes >> 20) + "MiB", "--cpu", QString::number(processor)},
            machine, command.wall)) {
      return;
    }
    wallRatios.push_back(explorerTicks.wall / command.wall);
    kernelRatios.push_back(explorerTicks.kernels / command.kernels);
    explorerOverKernels.push_back(explorerTicks.wall / explorerTicks.kernels);
    commandOverKernels.push_back(command.wall / command.kernels);
  }
  state.counters["explorer_over_command"] = QuantileOf(wallRatios, 0.5);
  state.counters["ratio_lower_quartile"] = QuantileOf(wallRatios, 0.25);
  state.counters["ratio_upper_quartile"] = QuantileOf(wallRatios, 0.75);
  state.counters["ratio_least"] = *std::min_element(wallRatios.begin(), wallRatios.end());
  state.counters["ratio_greatest"] = *std::max_element(wallRatios.begin(), wallRatios.end());
  state.counters["kernels_explorer_over_command"] = QuantileOf(kernelRatios, 0.5);
  state.counters["kernels_lower_quartile"] = QuantileOf(kernelRatios, 0.25);
  state.counters["kernels_upper_quartile"] = QuantileOf(kernelRatios, 0.75);
  state.counters["kernels_least"] = *std::min_element(kernelRatios.begin(), kernelRatios.end());
  state.counters["kernels_greatest"] = *std::max_element(kernelRatios.begin(), kernelRatios.end());
  state.counters["explorer_wall_per_kernel"] = QuantileOf(explorerOverKernels, 0.5);
  state.counters["command_wall_per_kernel"] = QuantileOf(commandOverKernels, 0.5);
}

// Largest bodies in MiB: passes of a fraction of a second, and of a few seconds, as the default
// sweep's are.
BENCHMARK(BM_ExplorerAgainstCommand)
    ->ArgName("MiB")
    ->Arg(16)
    ->Arg(64)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

}  // namespace
}  // namespace trellion
