// The explorer's work for each pass of a run, as the kernels wait for it: an offscreen explorer
// showing `shown` runs of the recorded 64 MiB sweep measures a 64 MiB sweep of four passes per
// pattern on a stand-in machine whose passes each take PassMilliseconds and give counts that fall
// with the body size. Between the end of one pass and the start of the next, the run hands its
// pass to the window and waits until the window has taken it in; that gap, per pass, is the
// window's work on the kernels' time. Counters: the mean gap over a run's passes (the drawing
// passes are few and long, so no median), and the share of the run's wall time spent in gaps, each
// the median over the iterations.
#include <benchmark/benchmark.h>

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "measure/settle.h"
#include "ui/explorer_window.h"

namespace trellion {
namespace {

constexpr const char* RecordedSweep = TRELLION_TEST_DATA "/x86-64-sweep-64m.csv";
// A short pass, as a small sweep's are; a 64 MiB sweep's take seconds, which would only dilute
// the gaps.
constexpr int PassMilliseconds = 50;
constexpr int PassesPerPattern = 4;

// When each pass started and ended, in seconds.
struct TPassClock {
  std::mutex mutex;
  std::vector<double> starts;
  std::vector<double> ends;
};

TRunMachine StandInMachine(const TStopToken* stop, TPassClock& clock) {
  TRunMachine machine;
  machine.stop = stop;
  machine.measurePass = [&clock](const TKernelForm&, const TInstrPattern&, const TSweep& sweep,
                                 TTickSeries& T) {
    const double start = SteadySeconds();
    T.resize(sweep.size());
    for (std::size_t i = 0; i < sweep.size(); ++i) {
      T[i] = static_cast<std::uint32_t>(sweep[i].instructions * sweep[i].iterations / 2 + 100);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(PassMilliseconds));
    const std::lock_guard lock(clock.mutex);
    clock.starts.push_back(start);
    clock.ends.push_back(SteadySeconds());
  };
  machine.requireMemory = [](const TKernelForm&, const TSweep&) {};
  machine.keepOn = [](int) {};
  machine.probe = [](const TKernelForm&) { return 1.0; };
  machine.coreCyclesPerTick = [] { return 1.5; };
  return machine;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void BM_ExplorerPasses(benchmark::State& state) {
  const auto shown = static_cast<int>(state.range(0));
  TPassClock clock;
  TExplorerSetup setup;
  setup.passes = TPassRule(PassesPerPattern);
  setup.machine = [&clock](const TStopToken* stop) { return StandInMachine(stop, clock); };
  TExplorerWindow explorer(setup);
  explorer.resize(1400, 860);
  explorer.show();
  for (int r = 0; r < shown - 1; ++r) explorer.OpenFile(RecordedSweep);
  auto* largest = explorer.findChild<QComboBox*>(QStringLiteral("largestBox"));
  largest->setCurrentIndex(largest->findData(QVariant::fromValue<qlonglong>(64 << 20)));
  auto* run = explorer.findChild<QPushButton*>(QStringLiteral("runButton"));
  std::vector<double> gaps, shares;
  for (auto _ : state) {
    clock.starts.clear();
    clock.ends.clear();
    QSignalSpy ended(&explorer, &TExplorerWindow::runEnded);
    const double start = SteadySeconds();
    QTest::mouseClick(run, Qt::LeftButton);
    if (!ended.wait(600000) || explorer.Runs().size() != static_cast<std::size_t>(shown)) {
      state.SkipWithError("the run did not finish");
      return;
    }
    const double wall = SteadySeconds() - start;
    std::vector<double> runGaps;
    for (std::size_t p = 1; p < clock.starts.size(); ++p) {
      runGaps.push_back(clock.starts[p] - clock.ends[p - 1]);
    }
    double total = 0;
    for (const double gap : runGaps) total += gap;
    gaps.push_back(runGaps.empty() ? 0 : total / static_cast<double>(runGaps.size()));
    shares.push_back(total / wall);
    explorer.RemoveRun(explorer.Runs().size() - 1);
  }
  state.counters["gap_per_pass_ms"] = 1000 * Median(gaps);
  state.counters["gap_share_of_run"] = Median(shares);
}

// One run alone, and the run beside seven others, as full a chart as the explorer draws.
BENCHMARK(BM_ExplorerPasses)
    ->ArgName("shown")
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

}  // namespace
}  // namespace trellion
