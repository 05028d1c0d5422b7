// A whole run through "Graph!" in an offscreen window, at 4, 64 and 256 KB:
// - the run's wall time;
// - ratio: the run's TSC ticks / the ticks spent in kernels, where the kernels take the sum of
//   all 12 passes' timed counts × 12 / 10 (each sample runs its body ten times timed and twice
//   more to warm up);
// - stall_ms: the longest time the window dispatched no events, from the click to the run's end;
// - pass_ms: the longest single pass, which bounds the stall from below, since the run dispatches
//   events only between passes;
// - window_ms: the longest time from the end of a pass to the next dispatch, the window's own
//   share of a stall (the redraw), since no pass is ever interrupted.
// GraphRun uses the timing kernels the window picks for this machine. GraphRunModelledKernels puts
// in passes that only spin on the TSC for as long as kernels of about four bytes per tick would
// run, so it shows what the window adds to a run (redraws, dispatch) apart from the processor.
#include <benchmark/benchmark.h>
#include <x86intrin.h>

#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <memory>

#include "measure/kernel.h"
#include "ui/application.h"
#include "ui/main_window.h"

namespace trellion {
namespace {

using Clock = std::chrono::steady_clock;

// Body bytes that a modelled kernel runs per tick.
constexpr double ModelledBytesPerTick = 4;
// Ticks of a modelled kernel's loop overhead per iteration, for an empty body.
constexpr double ModelledLoopTicks = 20;

void ModelledPass(const TKernelForm&, const TInstrPattern&, const TSweep& sweep, TTickSeries& T) {
  T.resize(sweep.size());
  for (std::size_t i = 0; i < sweep.size(); ++i) {
    const double iteration = ModelledLoopTicks + sweep[i].bodyBytes / ModelledBytesPerTick;
    T[i] = static_cast<std::uint32_t>(sweep[i].iterations * iteration);
    const std::uint64_t end =
        __rdtsc() + static_cast<std::uint64_t>((sweep[i].iterations + WarmIterations) * iteration);
    while (__rdtsc() < end) {
    }
  }
}

void BM_Run(benchmark::State& state, bool realKernels) {
  ResetResultStore();
  TForm1 form;
  form.show();
  const TPassFunction pass = realKernels ? TPassFunction(MeasurePass) : TPassFunction(ModelledPass);
  double kernelTicks = 0;
  Clock::time_point passEnd;
  Clock::duration longestPass{};
  form.SetPassFunction([&](const TKernelForm& kernels, const TInstrPattern& pattern,
                           const TSweep& sweep, TTickSeries& T) {
    const Clock::time_point passStart = Clock::now();
    pass(kernels, pattern, sweep, T);
    passEnd = Clock::now();
    longestPass = std::max(longestPass, passEnd - passStart);
    kernelTicks += KernelTicks(sweep, T);
  });
  form.findChild<QSpinBox*>("SpinEdit1")->setValue(static_cast<int>(state.range(0)));
  auto* graph = form.findChild<QPushButton*>("btnGraph");

  // Fires at every dispatch, as any pending event would.
  Clock::time_point lastDispatch;
  Clock::duration longestStall{};
  Clock::duration longestAfterPass{};
  QTimer probe;
  probe.setInterval(0);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    const Clock::time_point now = Clock::now();
    longestStall = std::max(longestStall, now - lastDispatch);
    if (passEnd > lastDispatch) longestAfterPass = std::max(longestAfterPass, now - passEnd);
    lastDispatch = now;
  });
  probe.start();

  double wallTicks = 0;
  for (auto _ : state) {
    const std::uint64_t startTicks = __rdtsc();
    const Clock::time_point start = Clock::now();
    lastDispatch = start;
    graph->click();
    const Clock::time_point end = Clock::now();
    wallTicks += static_cast<double>(__rdtsc() - startTicks);
    longestStall = std::max(longestStall, end - lastDispatch);
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.counters["ratio"] = wallTicks / kernelTicks;
  state.counters["stall_ms"] = std::chrono::duration<double, std::milli>(longestStall).count();
  state.counters["pass_ms"] = std::chrono::duration<double, std::milli>(longestPass).count();
  state.counters["window_ms"] = std::chrono::duration<double, std::milli>(longestAfterPass).count();
}

void BM_GraphRun(benchmark::State& state) {
  BM_Run(state, true);
}

void BM_GraphRunModelledKernels(benchmark::State& state) {
  BM_Run(state, false);
}

// Memory sizes in KB, each run timed by hand from the click to its end.
void RunSizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgName("KB")->Arg(4)->Arg(64)->Arg(256)->UseManualTime()->Unit(
      benchmark::kMillisecond);
}

BENCHMARK(BM_GraphRun)->Apply(RunSizes);
BENCHMARK(BM_GraphRunModelledKernels)->Apply(RunSizes);

}  // namespace
}  // namespace trellion
