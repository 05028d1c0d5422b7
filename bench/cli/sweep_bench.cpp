// `trellion-cli sweep --passes 2` with its other settings at their defaults (six patterns from
// 1 KiB to --max, 8 sizes per doubling, the automatic kernel form, no files) end to end through the
// program's own entry point; the argument is --max in MiB. One run gives three figures, with their
// targets:
//
// - wall_per_kernel (at most 1.15): the command's TSC ticks over the ticks its kernels ran, the
//   warm-up calls included (KernelTicks summed over every pass).
// - writing_share (at most 0.05): the share of the command's ticks spent building kernels. After
//   the run, every pass's shuffled sweep goes once more through passes that keep their memory, as
//   the command's do, with a caller that returns at once, timed with the TSC: that is mapping the
//   code memory once, writing each pass's largest body and moving the tail for every size, without
//   a single call. A page of the execute view faults in on the first call into it, so that cost
//   counts with the calls, not here.
// - peak_rss_over_largest (at most 32): the process's resident high-water mark (VmHWM) during the
//   run less the sweep's largest body, in MiB. It includes what the process holds anyway (Qt,
//   hwloc, this library; resident_before_run gives it), as trellion-cli's own would. Linux keeps
//   one mark per process; it is reset before the run where /proc/self/clear_refs takes "5", and the
//   label then reads "peak of this run". Elsewhere the mark covers the process's whole life, so the
//   runs are registered smallest first and a figure is only its run's when that runs alone
//   (--benchmark_filter=MiB:64).
//
// The default 64 MiB takes some twenty seconds here, 16 MiB a few.
#include <benchmark/benchmark.h>
#include <x86intrin.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "command_timing.h"

namespace trellion {
namespace {

constexpr double Mebibyte = 1 << 20;

// Makes no call: a pass then only maps and writes.
class ReturningCaller : public TKernelCaller {
 public:
  std::uint32_t Call(std::uint32_t) const override { return 0; }
};

// One pass as the command measured it: its form, its pattern and its sizes in the order it took
// them.
struct TRecordedPass {
  const TKernelForm* form;
  TInstrPattern pattern;
  TSweep sweep;
};

// A field of /proc/self/status given in kB, such as "VmHWM", in bytes; -1 where not given.
std::int64_t StatusBytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stoll(line.substr(field.size() + 1)) * 1024;
  }
  return -1;
}

// Lowers the high-water mark to what is resident now; false where the system does not allow it.
bool ResetPeakResident() {
  std::ofstream clearRefs("/proc/self/clear_refs");
  clearRefs << "5" << std::flush;
  return clearRefs.good();
}

std::int32_t LargestSweepBody(std::int64_t maxBytes) {
  std::int32_t largest = 0;
  for (const TInstrPattern& pattern : Patterns) {
    largest = std::max(largest, LargestBody(LogSweep(maxBytes, DefaultPerOctave, pattern)));
  }
  return largest;
}

// The passes again, in passes that keep their memory as the command's do, making no calls.
double BuildingTicks(const std::vector<TRecordedPass>& passes) {
  const TKernelPasses building(
      [](const TKernelForm&) { return std::make_unique<ReturningCaller>(); });
  double ticks = 0;
  for (const TRecordedPass& pass : passes) {
    TTickSeries unused;
    const std::uint64_t start = __rdtsc();
    building(*pass.form, pass.pattern, pass.sweep, unused);
    ticks += static_cast<double>(__rdtsc() - start);
  }
  return ticks;
}

void BM_SweepCommand(benchmark::State& state) {
  const TKernelForm& form = ChooseKernelForm(AutoKernels);
  if (!form.runsHere()) {
    state.SkipWithError(std::string(form.unsupportedMessage).c_str());
    return;
  }
  const std::int64_t maxBytes = state.range(0) << 20;
  const QStringList arguments{
      "trellion-cli", "sweep", "--passes", "2", "--max", QString::number(state.range(0)) + "MiB"};
  double wallTicks = 0;
  double kernelTicks = 0;
  double buildingTicks = 0;
  std::int64_t peakBytes = 0;
  std::int64_t residentBefore = 0;
  bool peakOfRun = true;
  std::vector<TRecordedPass> passes;
  const TCliMachine machine = KernelCountingMachine(
      kernelTicks,
      [&passes](const TKernelForm& form, const TInstrPattern& pattern, const TSweep& sweep) {
        passes.push_back({&form, pattern, sweep});
      });
  for (auto _ : state) {
    passes.clear();
    peakOfRun = ResetPeakResident() && peakOfRun;
    residentBefore = std::max(residentBefore, StatusBytes("VmRSS"));
    const bool ran = TimedCommand(state, arguments, machine, wallTicks);
    peakBytes = std::max(peakBytes, StatusBytes("VmHWM"));
    if (!ran) return;
    buildingTicks += BuildingTicks(passes);
  }
  state.counters["wall_per_kernel"] = wallTicks / kernelTicks;
  state.counters["writing_share"] = buildingTicks / wallTicks;
  state.counters["peak_rss_over_largest"] =
      static_cast<double>(peakBytes - LargestSweepBody(maxBytes)) / Mebibyte;
  state.counters["resident_before_run"] = static_cast<double>(residentBefore) / Mebibyte;
  state.SetLabel(peakOfRun ? "peak of this run" : "peak since the process started");
}

BENCHMARK(BM_SweepCommand)
    ->ArgName("MiB")
    ->Arg(16)
    ->Arg(DefaultLogSweepBytes >> 20)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
}  // namespace trellion
