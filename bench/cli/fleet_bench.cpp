// `trellion-cli fleet FOLDER` with every output (--csv, --jsonl and --png) over N run reports, each
// run as its own process so that its peak resident memory and processor time are the command's
// alone (wait4's ru_maxrss, ru_utime and ru_stime). Half the reports are 64 MiB sweeps (the sweep
// fixture) and half jump runs (the jump fixture), each with its own host and run id and its
// counts scaled by up to ±15 %, so that the groups have spread and outliers. Targets at 10,000
// reports: at most 64 MiB and 10 s of processor time. Counters: peak_MiB (the most over the
// iterations), cpu_s (processor time, the least over the iterations), ms_per_report, and
// KiB_per_report, the peak over the reports, to set 1,000 beside 10,000: memory that does not grow
// with the reports falls per report as they grow.
//
// With TRELLION_FLEET_BASELINE naming another trellion-cli (an older build), BM_FleetAgainst runs
// the two in turn on the same reports, which goes first alternating, and gives this build's
// figures over the other's: the median ratio of the pairs with the least and most beside it
// (cpu_ratio, cpu_ratio_min, cpu_ratio_max; wall_ratio…; peak_ratio…). The host's processors are
// shared, so only such ratios side by side say how two builds compare. With TRELLION_FLEET_REPORTS
// naming a folder, the made-up reports are kept there (in a folder per count) and used again by
// later sittings, rather than made anew in a temporary folder.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdlib>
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

// The folder of `count` reports: made once per count, in TRELLION_FLEET_REPORTS where set (and
// kept there for later sittings, a folder being taken as made once it holds its last report),
// else in a temporary folder.
std::string Reports(int count) {
  static std::map<int, std::string> made;
  static std::vector<std::unique_ptr<QTemporaryDir>> temporary;
  if (const auto it = made.find(count); it != made.end()) return it->second;
  QDir folder;
  if (const char* kept = std::getenv("TRELLION_FLEET_REPORTS"); kept && *kept) {
    folder.setPath(QString(kept) + "/" + QString::number(count));
    folder.mkpath(".");
  } else {
    folder.setPath(temporary.emplace_back(std::make_unique<QTemporaryDir>())->path());
  }
  const QString last = folder.filePath(QString("node-%1.json").arg(count - 1));
  if (!QFileInfo::exists(last)) {
    const TRunResults sweep = ReadResultsCsv(ReadWhole(TRELLION_TEST_DATA "/x86-64-sweep-64m.csv"));
    const TRunResults jumps = ReadResultsCsv(ReadWhole(TRELLION_TEST_DATA "/x86-64-jumps.csv"));
    std::mt19937 random(count);
    std::uniform_real_distribution<double> scale(0.85, 1.15);
    for (int r = 0; r < count; ++r) {
      const QByteArray report = MadeUpReport(r % 2 ? jumps : sweep, r, scale(random));
      std::ofstream(folder.filePath(QString("node-%1.json").arg(r)).toStdString(), std::ios::binary)
          .write(report.constData(), report.size());
    }
  }
  return made[count] = folder.path().toStdString();
}

// What a run of the program took: its wall time, peak resident memory and processor time.
struct TUsage {
  double wallSeconds = 0;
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
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  const int error = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return {};
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return {};
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  const auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec * 1e-6; };
  return {took.count(), usage.ru_maxrss, seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

// `program` fleet over the reports of `folder`, every output into `outputs`.
TUsage RunFleet(const std::string& program, const std::string& folder,
                const QTemporaryDir& outputs) {
  return RunForUsage({program, "fleet", folder, "--csv",
                      outputs.filePath("fleet.csv").toStdString(), "--jsonl",
                      outputs.filePath("fleet.jsonl").toStdString(), "--png",
                      outputs.filePath("fleet.png").toStdString()});
}

void BM_FleetCommand(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string folder = Reports(count);
  const QTemporaryDir outputs;
  long peakKiB = 0;
  double cpuSeconds = 1e9;
  for (auto _ : state) {
    const TUsage usage = RunFleet(TRELLION_CLI_PATH, folder, outputs);
    if (usage.peakKiB < 0) {
      state.SkipWithError("trellion-cli fleet failed");
      return;
    }
    state.SetIterationTime(usage.wallSeconds);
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

// The median, least and most of `ratios`, as counters named after `name`.
void SetRatioCounters(benchmark::State& state, const std::string& name,
                      std::vector<double> ratios) {
  std::sort(ratios.begin(), ratios.end());
  const std::size_t n = ratios.size();
  state.counters[name] = n % 2 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
  state.counters[name + "_min"] = ratios.front();
  state.counters[name + "_max"] = ratios.back();
}

void BM_FleetAgainst(benchmark::State& state, const std::string& baseline) {
  const std::string folder = Reports(static_cast<int>(state.range(0)));
  const QTemporaryDir outputs;
  std::vector<double> wall, cpu, peak;
  bool thisFirst = true;
  for (auto _ : state) {
    TUsage mine, theirs;
    if (thisFirst) {
      mine = RunFleet(TRELLION_CLI_PATH, folder, outputs);
      theirs = RunFleet(baseline, folder, outputs);
    } else {
      theirs = RunFleet(baseline, folder, outputs);
      mine = RunFleet(TRELLION_CLI_PATH, folder, outputs);
    }
    thisFirst = !thisFirst;
    if (mine.peakKiB < 0 || theirs.peakKiB < 0) {
      state.SkipWithError("trellion-cli fleet failed");
      return;
    }
    state.SetIterationTime(mine.wallSeconds + theirs.wallSeconds);
    wall.push_back(mine.wallSeconds / theirs.wallSeconds);
    cpu.push_back(mine.cpuSeconds / theirs.cpuSeconds);
    peak.push_back(static_cast<double>(mine.peakKiB) / static_cast<double>(theirs.peakKiB));
  }
  SetRatioCounters(state, "wall_ratio", wall);
  SetRatioCounters(state, "cpu_ratio", cpu);
  SetRatioCounters(state, "peak_ratio", peak);
}
}  // namespace
}  // namespace trellion

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (const char* baseline = std::getenv("TRELLION_FLEET_BASELINE"); baseline && *baseline) {
    // Six pairs, three with each build first.
    benchmark::RegisterBenchmark("BM_FleetAgainst", trellion::BM_FleetAgainst,
                                 std::string(baseline))
        ->Arg(1000)
        ->Arg(10000)
        ->Iterations(6)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
