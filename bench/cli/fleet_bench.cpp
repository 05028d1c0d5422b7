// `trellion-cli fleet FOLDER` with every output (--csv, --jsonl and --png) over N run reports, each
// run as its own process so that its peak resident memory and processor time are the command's
// alone (wait4's ru_maxrss, ru_utime and ru_stime). Half the reports are 64 MiB sweeps (the sweep
// fixture) and half jump runs (the jump fixture), each with its own host and run id and its
// counts scaled by up to ±15 %, so that the groups have spread and outliers. Targets at 10,000
// reports: at most 64 MiB and 10 s of processor time. Counters: peak_MiB (the most over the
// iterations), cpu_s (processor time, the least over the iterations), ms_per_report, and
// KiB_per_report, the peak over the reports, to set 1,000 beside 10,000: memory that does not grow
// with the reports falls per report as they grow.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "reports/report_json.h"
#include "results/results_csv.h"
#include "results/results_json.h"

extern char** environ;

namespace trellion {
namespace {

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Report r of the fleet: a sweep or a jump run on host r, its counts scaled by `scale`.
QByteArray MadeUpReport(const TRunResults& base, int r, double scale) {
  TRunResults results = base;
  for (auto& row : results.rows) {
    for (auto& ticks : row) ticks = static_cast<std::uint32_t>(ticks * scale);
  }
  TRunContext& context = results.context.emplace();
  context.dateTime = "2026-05-01T10:00:00Z";
  context.hostName = "node-" + std::to_string(r);
  context.processor = r % 4 == 0 ? "Beta 7" : "Alpha 9000";
  context.logicalProcessors = 64;
  context.clock = TClockSummary{2.0, 3.0, 3.0, 3.0};
  context.passes = 1;
  context.version = "1.0";
  context.provenance =
      TRunProvenance{"run-" + std::to_string(r), "6.1.0", "0xa201025", true, "performance",
                     {"trellion-cli", "sweep"},  {},      {}};
  return WriteResultsJson(results, AnalyseRun(results));
}

// A folder of `count` reports, made once per count.
const QTemporaryDir& Reports(int count) {
  static std::map<int, std::unique_ptr<QTemporaryDir>> folders;
  auto& folder = folders[count];
  if (folder) return *folder;
  folder = std::make_unique<QTemporaryDir>();
  const TRunResults sweep = ReadResultsCsv(ReadWhole(TRELLION_TEST_DATA "/x86-64-sweep-64m.csv"));
  const TRunResults jumps = ReadResultsCsv(ReadWhole(TRELLION_TEST_DATA "/x86-64-jumps.csv"));
  std::mt19937 random(count);
  std::uniform_real_distribution<double> scale(0.85, 1.15);
  for (int r = 0; r < count; ++r) {
    const QByteArray report = MadeUpReport(r % 2 ? jumps : sweep, r, scale(random));
    std::ofstream(folder->filePath(QString("node-%1.json").arg(r)).toStdString(), std::ios::binary)
        .write(report.constData(), report.size());
  }
  return *folder;
}

// What a run of the program took: its peak resident memory and its processor time.
struct TUsage {
  long peakKiB = -1;  // -1 where it failed
  double cpuSeconds = 0;
};

// Runs the program with `arguments`.
TUsage RunForUsage(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int error = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return {};
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return {};
  }
  const auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec * 1e-6; };
  return {usage.ru_maxrss, seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

void BM_FleetCommand(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string folder = Reports(count).path().toStdString();
  const QTemporaryDir outputs;
  long peakKiB = 0;
  double cpuSeconds = 1e9;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const TUsage usage = RunForUsage({TRELLION_CLI_PATH, "fleet", folder, "--csv",
                                      outputs.filePath("fleet.csv").toStdString(), "--jsonl",
                                      outputs.filePath("fleet.jsonl").toStdString(), "--png",
                                      outputs.filePath("fleet.png").toStdString()});
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (usage.peakKiB < 0) {
      state.SkipWithError("trellion-cli fleet failed");
      return;
    }
    state.SetIterationTime(took.count());
    peakKiB = std::max(peakKiB, usage.peakKiB);
    cpuSeconds = std::min(cpuSeconds, usage.cpuSeconds);
  }
  state.counters["peak_MiB"] = peakKiB / 1024.0;
  state.counters["cpu_s"] = cpuSeconds;
  state.counters["KiB_per_report"] = static_cast<double>(peakKiB) / count;
  state.counters["ms_per_report"] = benchmark::Counter(
      count * 1e-3, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FleetCommand)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace trellion

BENCHMARK_MAIN();
