#include "cli/commands.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <algorithm>
#include <cmath>
#include <memory>

#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <sstream>

#include "analysis/analysis.h"
#include "cli/per_run_paths.h"
#include "cli/progress.h"
#include "cli_test_support.h"
#include "machine/machine.h"
#include "measure/ia32_gate.h"
#include "measure/jump_chain.h"
#include "reports/report_json.h"
#include "results/results_csv.h"
#include "results/results_json.h"
#include "tests/results/results_fixtures.h"
#include "view/comparison_chart.h"

namespace trellion {
namespace {

struct TInProcessResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// RunCli as main() calls it, with the passes and cache folder of `machine`.
TInProcessResult RunInProcess(const std::vector<QString>& arguments, TCliMachine machine,
                              bool terminal = false) {
  QStringList list{"trellion-cli"};
  for (const QString& argument : arguments) list << argument;
  std::istringstream in;
  std::ostringstream out, err;
  TInProcessResult result;
  result.exitCode = RunCli(list, {in, out, err, terminal}, machine);
  result.out = out.str();
  result.err = err.str();
  return result;
}

// A clock that moves only when a run waits, in whole milliseconds so that paced rounds land
// exactly: a settling run over the default 3 s makes 11 rounds of instant passes.
void FakeClock(TCliMachine& machine) {
  auto milliseconds = std::make_shared<long long>(0);
  machine.now = [milliseconds] { return static_cast<double>(*milliseconds) / 1000; };
  machine.wait = [milliseconds](double seconds) { *milliseconds += std::llround(seconds * 1000); };
}

// Made-up passes on a two-processor machine without caches, on a fake clock, whose probes find
// processor 1 the faster.
TCliMachine Synthetic() {
  TCliMachine machine;
  machine.measurePass = SyntheticPass;
  machine.topologyXml = ReadFile(TRELLION_TEST_DATA "/cacheless-topology.xml");
  FakeClock(machine);
  auto keptOn = std::make_shared<int>(-1);
  machine.keepOn = [keptOn](int processor) { *keptOn = processor; };
  machine.probe = [keptOn](const TKernelForm&) { return *keptOn == 1 ? 0.4 : 0.6; };
  return machine;
}

// Rounds a settling run over the default span makes of instant passes on the fake clock.
constexpr int SettledRounds = 11;

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TEST(MeasureCommand, RunsTheWindowsRunWithItsDefaults) {
  int passes = 0;
  TCliMachine machine = Synthetic();
  machine.measurePass = [&](const TKernelForm& form, const TInstrPattern& pattern,
                            const TSweep& sweep, TTickSeries& ticks) {
    ++passes;
    EXPECT_EQ(sweep, LinearSweep(131072, pattern));
    SyntheticPass(form, pattern, sweep, ticks);
  };
  const TInProcessResult result = RunInProcess({"measure"}, machine);
  ASSERT_EQ(result.exitCode, ExitSuccess) << result.err;
  EXPECT_EQ(passes, 6 * SettledRounds);
  // The command line measures into a run of its own; the window's store stays as it started.
  EXPECT_EQ(MemSize, 4096);
  EXPECT_EQ(HasResults, (std::array<bool, PatternCount>{}));

  const std::string kernels(ChooseKernelForm(AutoKernels).label);
  // The synthetic passes agree, so each pattern settles once its passes span 3 s.
  EXPECT_NE(result.err.find("Measuring 6 patterns at 128 KB with " + kernels +
                            " kernels, passes until they settle over at least 3.0 s, at most 16 "
                            "each\n"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("pattern 1/6 (NOP (1 byte)), pass 1 done\n"), std::string::npos);
  EXPECT_NE(result.err.find("pattern 6/6 (ADD load disp32 (6 bytes)), pass 11 done\n"),
            std::string::npos);
  EXPECT_EQ(Count(result.err, " done\n"), 6u * SettledRounds);
  // By default the run stays where the probe ran fastest, and says how the passes fell in time.
  EXPECT_NE(result.out.find("Fast regime found in 100 % of 3.0 s; slowest stretch 0.0 s.\n"
                            "Processor 1, chosen as the fastest by a probe of taken jumps: 0.40 "
                            "ticks per jump (processor 0: 0.60).\n"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("Memory size 128 KB (131072 bytes), " + kernels + " kernels."),
            std::string::npos)
      << result.out;
  EXPECT_EQ(Count(result.out, "at the smallest bodies"), 6u) << result.out;
  EXPECT_NE(result.out.find("Caches: none found for processor "), std::string::npos);
}

TEST(MeasureCommand, MorePassesAndAnotherSize) {
  int passes = 0;
  TCliMachine machine = Synthetic();
  machine.measurePass = [&](const TKernelForm& form, const TInstrPattern& pattern,
                            const TSweep& sweep, TTickSeries& ticks) {
    ++passes;
    EXPECT_EQ(sweep, LinearSweep(4096, pattern));
    SyntheticPass(form, pattern, sweep, ticks);
  };
  ASSERT_EQ(RunInProcess({"measure", "--size", "4", "--passes", "3"}, machine).exitCode,
            ExitSuccess);
  EXPECT_EQ(passes, 18);
}

TEST(MeasureCommand, CsvOnStandardOutputSendsTheSummaryToStandardError) {
  const TInProcessResult result =
      RunInProcess({"measure", "--size", "8", "--csv", "-"}, Synthetic());
  ASSERT_EQ(result.exitCode, ExitSuccess) << result.err;
  // Two identical made-up passes: each row is one pass of SyntheticPass.
  TRunResults expected = LinearRun(8192);
  for (int k = 0; k < PatternCount; ++k) {
    SyntheticPass(ChooseKernelForm(AutoKernels), Patterns[k], expected.sweeps[k], expected.rows[k]);
    expected.measured[k] = true;
    expected.forms[k] = ChooseKernelForm(AutoKernels).id;
  }
  EXPECT_EQ(result.out, WriteResultsCsv(expected));
  EXPECT_EQ(ReadResultsCsv(result.out).memSize, 8192);
  EXPECT_NE(result.err.find("Memory size 8 KB"), std::string::npos) << result.err;
}

TEST(MeasureCommand, ProgressRewritesOneLineOnATerminal) {
  const TInProcessResult result = RunInProcess({"measure", "--size", "4"}, Synthetic(), true);
  ASSERT_EQ(result.exitCode, ExitSuccess) << result.err;
  EXPECT_EQ(Count(result.err, "\r\x1b[Kpattern "), 6u * SettledRounds);
  EXPECT_EQ(Count(result.err, "\n"), 2u) << "the start line and the end of the progress line";
}

TEST(MeasureCommand, AFailedRunLeavesNoFilesBehind) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  int passes = 0;
  TCliMachine machine = Synthetic();
  machine.measurePass = [&](const TKernelForm& form, const TInstrPattern& pattern,
                            const TSweep& sweep, TTickSeries& ticks) {
    if (++passes == 5) throw TOutOfMemory("cannot map 262194 bytes of code memory");
    SyntheticPass(form, pattern, sweep, ticks);
  };
  const TInProcessResult result =
      RunInProcess({"measure", "--size", "4", "--csv", folder.filePath("a.csv"), "--png",
                    folder.filePath("a.png")},
                   machine);
  EXPECT_EQ(result.exitCode, ExitFailure);
  EXPECT_NE(result.err.find("trellion-cli: cannot map 262194 bytes of code memory\n"),
            std::string::npos)
      << result.err;
  EXPECT_TRUE(FilesIn(Path(folder.path())).empty());
}

TEST(MeasureCommand, KernelsOptionPicksTheFormOfEveryPassAndTheResults) {
  const struct {
    const char* word;
    const TKernelForm& form;
  } rows[] = {{"x86-64", X86_64Kernels}, {"ia32", Ia32Kernels}};
  OverrideIa32SupportForTesting(true);  // made-up passes run anywhere
  for (const auto& row : rows) {
    std::vector<TKernelFormId> forms;
    TCliMachine machine = Synthetic();
    machine.measurePass = [&](const TKernelForm& form, const TInstrPattern& pattern,
                              const TSweep& sweep, TTickSeries& ticks) {
      forms.push_back(form.id);
      SyntheticPass(form, pattern, sweep, ticks);
    };
    const TInProcessResult result =
        RunInProcess({"measure", "--size", "4", "--kernels", row.word, "--csv", "-"}, machine);
    ASSERT_EQ(result.exitCode, ExitSuccess) << result.err;
    EXPECT_EQ(forms, std::vector<TKernelFormId>(6 * SettledRounds, row.form.id)) << row.word;
    EXPECT_EQ(ReadResultsCsv(result.out).forms,
              (std::array<TKernelFormId, PatternCount>{row.form.id, row.form.id, row.form.id,
                                                       row.form.id, row.form.id, row.form.id}));
    EXPECT_NE(result.err.find(", " + std::string(row.form.label) + " kernels."), std::string::npos)
        << result.err;
  }
  OverrideIa32SupportForTesting(std::nullopt);
}

TEST(MeasureCommand, ForcedIa32KernelsWithout32BitSupportFailWithoutFiles) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  OverrideIa32SupportForTesting(false);
  int passes = 0;
  TCliMachine machine = Synthetic();
  machine.measurePass = [&](const TKernelForm&, const TInstrPattern&, const TSweep&, TTickSeries&) {
    ++passes;
  };
  const TInProcessResult result =
      RunInProcess({"measure", "--kernels", "ia32", "--csv", folder.filePath("a.csv"), "--png",
                    folder.filePath("a.png")},
                   machine);
  OverrideIa32SupportForTesting(std::nullopt);
  EXPECT_EQ(result.exitCode, ExitFailure);
  EXPECT_EQ(result.err,
            "trellion-cli: " + std::string(TKernelFormUnsupported(Ia32Kernels).what()) + "\n");
  EXPECT_EQ(passes, 0);
  EXPECT_TRUE(FilesIn(Path(folder.path())).empty());
}

TEST(MeasureCommand, ListsTheCachesOfTheProcessorTheRunUsed) {
  TCliMachine machine = Synthetic();
  machine.topologyXml = ReadFile(TRELLION_TEST_DATA "/one-core-topology.xml");
  const TInProcessResult result = RunInProcess({"measure", "--size", "4", "--cpu", "0"}, machine);
  ASSERT_EQ(result.exitCode, ExitSuccess) << result.err;
  EXPECT_NE(result.out.find("\nCaches of processor 0:\n"
                            "  L1 Instruction: 32 KiB\n"
                            "  L1 Data: 48 KiB\n"
                            "  L2 Unified: 1280 KiB\n"
                            "  L3 Unified: 32 MiB\n"),
            std::string::npos)
      << result.out;
}

TEST(MeasureCommand, WritesARunReportThatRendersLikeItsCsv) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  TCliMachine machine = Synthetic();
  int calibrations = 0;
  machine.coreCyclesPerTick = [&] { return 1.5 + 0.1 * calibrations++; };
  const int cpu = CurrentProcessor();
  const TInProcessResult result =
      RunInProcess({"measure", "--size", "4", "--passes", "1", "--cpu", QString::number(cpu),
                    "--json", folder.filePath("run.json"), "--csv", folder.filePath("run.csv"),
                    "--png", folder.filePath("measured.png")},
                   machine);
  ASSERT_EQ(result.exitCode, ExitSuccess) << result.err;
  // Before the first pass and after each of the six patterns.
  EXPECT_EQ(calibrations, 7);

  const TRunResults report = ReadResultsJson(ReadFile(Path(folder.filePath("run.json"))));
  EXPECT_EQ(report.rows, ReadResultsCsv(ReadFile(Path(folder.filePath("run.csv")))).rows);
  ASSERT_TRUE(report.context.has_value());
  const TRunContext& context = *report.context;
  EXPECT_EQ(context.boundProcessor, cpu);
  EXPECT_EQ(context.passes, 1);
  EXPECT_EQ(context.processor, ProcessorBrand());
  EXPECT_EQ(context.logicalProcessors, TMachineTopology().ProcessorCount());
  EXPECT_TRUE(context.caches.empty());
  ASSERT_TRUE(context.clock.has_value());
  const TClockSummary& clock = *context.clock;
  EXPECT_NEAR(clock.coreGHzMin, 1.5 * clock.tscGHz, 1e-9);
  EXPECT_NEAR(clock.coreGHzMedian, 1.8 * clock.tscGHz, 1e-9);
  EXPECT_NEAR(clock.coreGHzMax, 2.1 * clock.tscGHz, 1e-9);
  EXPECT_NE(result.out.find(" per cycle) at the smallest bodies"), std::string::npos) << result.out;

  for (const char* input : {"run.json", "run.csv"}) {
    const TInProcessResult render = RunInProcess(
        {"render", "--input", folder.filePath(input), "--png", folder.filePath("rendered.png")},
        machine);
    ASSERT_EQ(render.exitCode, ExitSuccess) << render.err;
    EXPECT_EQ(ReadFile(Path(folder.filePath("rendered.png"))),
              ReadFile(Path(folder.filePath("measured.png"))))
        << input;
  }
}

TEST(MeasureCommand, AReportOnStandardOutputSendsTheSummaryToStandardError) {
  const TInProcessResult result =
      RunInProcess({"measure", "--size", "4", "--json", "-"}, Synthetic());
  ASSERT_EQ(result.exitCode, ExitSuccess) << result.err;
  EXPECT_EQ(ReadResultsJson(result.out).memSize, 4096);
  EXPECT_NE(result.err.find("Memory size 4 KB"), std::string::npos) << result.err;
}

// Made-up passes that record the processor each pass was kept on, or -1 where it was not kept
// on one.
TPassFunction PinRecordingPasses(std::vector<int>& processors) {
  return [&processors](const TKernelForm& form, const TInstrPattern& pattern, const TSweep& sweep,
                       TTickSeries& ticks) {
    cpu_set_t now;
    sched_getaffinity(0, sizeof now, &now);
    int cpu = 0;
    while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &now)) ++cpu;
    processors.push_back(CPU_COUNT(&now) == 1 ? cpu : -1);
    SyntheticPass(form, pattern, sweep, ticks);
  };
}

TEST(MeasureCommand, CpuOptionPinsTheRun) {
  cpu_set_t original;
  ASSERT_EQ(sched_getaffinity(0, sizeof original, &original), 0);
  int cpu = 0;
  while (!CPU_ISSET(cpu, &original)) ++cpu;
  std::vector<int> pinned;
  TCliMachine machine = Synthetic();
  machine.keepOn = nullptr;  // this machine's own binding
  machine.measurePass = PinRecordingPasses(pinned);
  const TInProcessResult result =
      RunInProcess({"measure", "--size", "4", "--cpu", QString::number(cpu)}, machine);
  sched_setaffinity(0, sizeof original, &original);
  ASSERT_EQ(result.exitCode, ExitSuccess) << result.err;
  EXPECT_EQ(pinned, std::vector<int>(6 * SettledRounds, cpu));
}

// By default the run probes each processor it may use, A B A B, and stays on the fastest; the
// report names it and the probes. Where only one processor may be used, the run stays there
// without a probe and says so.
TEST(MeasureCommand, CpuAutoProbesEachProcessorAndStaysOnTheFastest) {
  std::vector<int> keptOn;
  TCliMachine machine = Synthetic();
  const auto probe = machine.probe;
  const auto keep = machine.keepOn;
  machine.keepOn = [&](int processor) {
    keptOn.push_back(processor);
    keep(processor);
  };
  TInProcessResult result =
      RunInProcess({"measure", "--size", "4", "--min-time", "0", "--json", "-"}, machine);
  ASSERT_EQ(result.exitCode, ExitSuccess) << result.err;
  EXPECT_EQ(keptOn, (std::vector<int>{0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 1}));
  TRunResults run = ReadResultsJson(result.out);
  ASSERT_TRUE(run.context->processorChoice.has_value());
  EXPECT_EQ(*run.context->processorChoice, (TProcessorChoice{1, {{0, 0.6}, {1, 0.4}}}));
  EXPECT_EQ(run.context->boundProcessor, 1);

  keptOn.clear();
  int probes = 0;
  machine.topologyXml = ReadFile(TRELLION_TEST_DATA "/one-core-topology.xml");
  machine.probe = [&](const TKernelForm& form) {
    ++probes;
    return probe(form);
  };
  result = RunInProcess({"measure", "--size", "4", "--min-time", "0", "--json", "-"}, machine);
  ASSERT_EQ(result.exitCode, ExitSuccess) << result.err;
  EXPECT_NE(result.err.find("trellion-cli: note: --cpu auto has only processor 0 to run on; the "
                            "run stays there\n"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(probes, 0);
  EXPECT_TRUE(keptOn.empty());
  run = ReadResultsJson(result.out);
  EXPECT_FALSE(run.context->processorChoice.has_value());
  EXPECT_FALSE(run.context->boundProcessor.has_value());
}

// A sweep measures the chosen patterns over log-spaced sizes, in a shuffled order, and its report
// reads back as the same sweep, with its settings.
TEST(SweepCommand, MeasuresTheChosenPatternsAndItsReportReadsBack) {
  std::vector<TSweep> passes;
  int first = -1;  // the pattern of the first pass
  TCliMachine machine = Synthetic();
  machine.measurePass = [&](const TKernelForm& form, const TInstrPattern& pattern,
                            const TSweep& sweep, TTickSeries& ticks) {
    if (passes.empty()) first = pattern.Code == Patterns[0].Code ? 0 : 5;
    passes.push_back(sweep);
    SyntheticPass(form, pattern, sweep, ticks);
  };
  const TInProcessResult result =
      RunInProcess({"sweep", "--max", "64KiB", "--per-octave", "4", "--patterns", "nop,5",
                    "--passes", "2", "--json", "-", "--no-refine"},
                   machine);
  ASSERT_EQ(result.exitCode, ExitSuccess) << result.err;
  ASSERT_EQ(passes.size(), 4u);
  EXPECT_NE(
      result.err.find("Sweeping 2 patterns from 1 KiB to 64 KiB, 4 sizes per doubling, with "),
      std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("Sweep from 1 KiB to 64 KiB, 4 sizes per doubling"), std::string::npos)
      << result.err;
  const TRunResults read = ReadResultsJson(result.out);
  EXPECT_EQ(read.memSize, 64 * 1024);
  EXPECT_EQ(read.perOctave, 4);
  EXPECT_EQ(read.measured,
            (std::array<bool, PatternCount>{true, false, false, false, false, true}));
  for (int k : {0, 5}) EXPECT_EQ(read.sweeps[k], LogSweep(64 * 1024, 4, Patterns[k])) << k;
  // The first pass is of either pattern; its sizes come out of order.
  ASSERT_TRUE(std::is_permutation(passes[0].begin(), passes[0].end(), read.sweeps[first].begin(),
                                  read.sweeps[first].end()));
  EXPECT_NE(passes[0], read.sweeps[first]) << "the sizes are measured out of order";
  ASSERT_TRUE(read.context && read.context->sweep);
  EXPECT_GT(read.context->sweep->pageBytes, 0);
  EXPECT_EQ(JsonOf(read).toStdString(), result.out);
  // Passes of a sweep are long: a log gets one line per pattern, the first done with the time
  // left.
  EXPECT_EQ(Count(result.err, " done"), 2u) << result.err;
  EXPECT_EQ(Count(result.err, " done, about "), 1u) << result.err;
  EXPECT_EQ(Count(result.err, "pattern 1/6 (NOP (1 byte)) done"), 1u) << result.err;
  EXPECT_EQ(Count(result.err, "pattern 6/6 (ADD load disp32 (6 bytes)) done"), 1u) << result.err;
  // Nothing of the window's store changes.
  EXPECT_EQ(HasResults, (std::array<bool, PatternCount>{}));
}

TEST(SweepCommand, MemoryThatRunsOutNamesTheLargestBodyAndLeavesNoFiles) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  TCliMachine machine = Synthetic();
  machine.measurePass = [](const TKernelForm&, const TInstrPattern&, const TSweep&, TTickSeries&) {
    throw TOutOfMemory("Out of memory: could not allocate 268439552 bytes of kernel code memory.");
  };
  const TInProcessResult result =
      RunInProcess({"sweep", "--max", "256MiB", "--json", folder.filePath("a.json"), "--csv",
                    folder.filePath("a.csv"), "--png", folder.filePath("a.png")},
                   machine);
  EXPECT_EQ(result.exitCode, ExitFailure);
  EXPECT_NE(result.err.find("trellion-cli: Out of memory: could not allocate 268439552 bytes of "
                            "kernel code memory. The sweep's largest body is 256 MiB; a smaller "
                            "one (--max) needs less.\n"),
            std::string::npos)
      << result.err;
  EXPECT_TRUE(FilesIn(Path(folder.path())).empty());
}

// A jump run measures the six chains, its files read back as the same run, and its picture is
// drawn.
TEST(JumpsCommand, MeasuresEveryChainAndItsFilesReadBack) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  std::vector<int> unitBytes;
  TCliMachine machine = Synthetic();
  machine.measurePass = [&](const TKernelForm& form, const TInstrPattern& chain,
                            const TSweep& sweep, TTickSeries& ticks) {
    unitBytes.push_back(chain.Len);
    SyntheticPass(form, chain, sweep, ticks);
  };
  const QString csv = folder.filePath("j.csv"), png = folder.filePath("j.png");
  const TInProcessResult result =
      RunInProcess({"jumps", "--max-jumps", "512", "--per-octave", "2", "--passes", "1", "--csv",
                    csv, "--png", png, "--json", "-", "--no-refine"},
                   machine);
  ASSERT_EQ(result.exitCode, ExitSuccess) << result.err;
  // One pass of each chain, in a shuffled order.
  std::sort(unitBytes.begin(), unitBytes.end());
  EXPECT_EQ(unitBytes, (std::vector<int>{4, 8, 16, 32, 64, 262144}));
  EXPECT_NE(result.err.find("Jump chains of 1 to 512 jumps (the page chain to 512), 2 counts per "
                            "doubling"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("chain 6/6 (page chain) done"), std::string::npos) << result.err;
  const TRunResults read = ReadResultsJson(result.out);
  EXPECT_EQ(read.kind, TRunKindId::Jumps);
  for (int k = 0; k < PatternCount; ++k) {
    EXPECT_EQ(read.sweeps[k], JumpSweep(JumpSeriesTable[k], 512, 2)) << k;
  }
  EXPECT_EQ(ReadResultsCsv(ReadFile(csv.toStdString())).rows, read.rows);
  EXPECT_EQ(QImage(png).size(), QSize(DefaultChartWidth, DefaultChartHeight));
}

// A front end whose SUB slows past 12,300 bytes of code: a step between two of a sweep's sizes.
const TPassFunction OpCachePass = FrontEndPass(12300);

// By default a sweep measures each step again between the sizes around it, and its report says
// which samples that added; --no-refine keeps the run's own sizes.
TEST(SweepCommand, RefinesEachStepUnlessToldNotTo) {
  TCliMachine machine = Synthetic();
  machine.measurePass = OpCachePass;
  const std::vector<QString> sweep{"sweep",    "--max", "64KiB",  "--patterns", "sub",
                                   "--passes", "2",     "--json", "-"};
  const TInProcessResult refined = RunInProcess(sweep, machine);
  ASSERT_EQ(refined.exitCode, ExitSuccess) << refined.err;
  EXPECT_NE(refined.err.find("refin"), std::string::npos) << refined.err;
  const TRunResults run = ReadResultsJson(refined.out);
  const int sub = 1;
  EXPECT_FALSE(run.refined[sub].empty());
  EXPECT_EQ(run.passes[sub].size(), 4u);  // two of the run's, two of the refinement's
  const std::vector<TStep> steps = AnalyseSeries(run, sub).steps;
  ASSERT_EQ(steps.size(), 1u);
  // Within a refined sample, 1/64 of a doubling, below and above the edge.
  EXPECT_LE(StepSize(run, sub, steps[0]), 12300);
  EXPECT_GE(StepSize(run, sub, steps[0]), 12300 / std::exp2(1.0 / 64) - 2);
  EXPECT_GT(StepEndSize(run, sub, steps[0]), 12300);
  EXPECT_LE(StepEndSize(run, sub, steps[0]), 12300 * std::exp2(1.0 / 64) + 2);

  std::vector<QString> coarseSweep = sweep;
  coarseSweep.push_back("--no-refine");
  const TInProcessResult coarse = RunInProcess(coarseSweep, machine);
  ASSERT_EQ(coarse.exitCode, ExitSuccess) << coarse.err;
  const TRunResults own = ReadResultsJson(coarse.out);
  EXPECT_TRUE(own.refined[sub].empty());
  EXPECT_EQ(own.sweeps[sub], LogSweep(64 * 1024, DefaultPerOctave, Patterns[sub]));
}

// check measures a sweep and a jump run, refined, and prints a row per structure; its report holds
// the table and both runs.
TEST(CheckCommand, PrintsATableAndWritesTheRunsBesideIt) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  TCliMachine machine = Synthetic();
  machine.measurePass = OpCachePass;
  const QString json = folder.filePath("check.json");
  const TInProcessResult result =
      RunInProcess({"check", "--passes", "1", "--json", json, "--tolerance", "2.5"}, machine);
  ASSERT_EQ(result.exitCode, ExitSuccess) << result.err;
  EXPECT_NE(result.out.find("structure"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("measured onset"), std::string::npos) << result.out;
  const std::vector<TRunResults> runs = ReadRunsJson(ReadFile(json.toStdString()));
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].kind, TRunKindId::LogSweep);
  EXPECT_EQ(runs[1].kind, TRunKindId::Jumps);
  const QJsonObject check =
      QJsonDocument::fromJson(QByteArray::fromStdString(ReadFile(json.toStdString())))
          .object()["check"]
          .toObject();
  EXPECT_EQ(check["tolerance_percent"].toDouble(), 2.5);
  EXPECT_TRUE(check["rows"].isArray());
}

TEST(CheckCommand, OptionsItDoesNotTakeOrOutOfRangeAreUsageErrors) {
  const struct {
    std::vector<QString> arguments;
    const char* message;
  } cases[] = {
      {{"check", "--tolerance", "101"},
       "--tolerance takes a percentage from 0 to 100, not \"101\""},
      {{"check", "--tolerance", "-1"}, "--tolerance takes a percentage from 0 to 100, not \"-1\""},
      {{"check", "--tolerance", "five"},
       "--tolerance takes a percentage from 0 to 100, not \"five\""},
      {{"render", "--input", "a.json", "--png", "a.png", "--strict"},
       "--strict does not go with render"},
      {{"measure", "--no-refine"}, "--no-refine does not go with measure"},
      {{"compare", "a.json", "b.json", "--no-refine"}, "--no-refine does not go with compare"},
      {{"sweep", "--tolerance", "5"}, "--tolerance does not go with sweep"},
      {{"check", "--cpu", "each-kind"}, "check holds one processor to its figures"},
  };
  for (const auto& c : cases) {
    const TInProcessResult result = RunInProcess(c.arguments, Synthetic());
    EXPECT_EQ(result.exitCode, ExitBadUsage) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
}

// --width and --height size a jump run's chart, as drawn when it is measured and when rendered.
TEST(JumpsCommand, WidthAndHeightSizeItsChart) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString json = folder.filePath("j.json"), png = folder.filePath("j.png"),
                again = folder.filePath("again.png");
  ASSERT_EQ(RunInProcess({"jumps", "--max-jumps", "64", "--passes", "1", "--json", json, "--png",
                          png, "--width", "640", "--height", "360"},
                         Synthetic())
                .exitCode,
            ExitSuccess);
  EXPECT_EQ(QImage(png).size(), QSize(640, 360));
  ASSERT_EQ(
      RunInProcess({"render", "--input", json, "--png", again, "--width", "700", "--height", "500"},
                   Synthetic())
          .exitCode,
      ExitSuccess);
  EXPECT_EQ(QImage(again).size(), QSize(700, 500));
}

// A count per doubling may stop short of the most jumps asked for: the run records the count its
// chains reach, so that its report, its CSV and its summary agree, and the two files compare alike.
TEST(JumpsCommand, RecordsTheCountItsChainsReach) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString csv = folder.filePath("k.csv"), json = folder.filePath("k.json");
  const TInProcessResult result = RunInProcess({"jumps", "--max-jumps", "100", "--per-octave", "1",
                                                "--passes", "1", "--csv", csv, "--json", json},
                                               Synthetic());
  ASSERT_EQ(result.exitCode, ExitSuccess) << result.err;
  EXPECT_NE(result.out.find("Jump chains of 1 to 64 jumps (the page chain to 64), 1 count per "
                            "doubling"),
            std::string::npos)
      << result.out;
  const TRunResults fromJson = ReadResultsJson(ReadFile(json.toStdString()));
  const TRunResults fromCsv = ReadResultsCsv(ReadFile(csv.toStdString()));
  EXPECT_EQ(fromJson.maxJumps, 64);
  EXPECT_EQ(fromCsv.maxJumps, 64);
  EXPECT_EQ(fromCsv.perOctave, fromJson.perOctave);
  const TInProcessResult compared = RunInProcess({"compare", json, csv}, Synthetic());
  ASSERT_EQ(compared.exitCode, ExitSuccess) << compared.err;
  EXPECT_EQ(compared.out.find("memory size"), std::string::npos) << compared.out;
}

// Memory the longest chain cannot have stops the run before any chain runs.
TEST(JumpsCommand, MemoryThatRunsOutStopsItBeforeAnythingRunsAndLeavesNoFiles) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  int passes = 0;
  std::int32_t asked = 0;
  TCliMachine machine = Synthetic();
  machine.measurePass = [&](const TKernelForm&, const TInstrPattern&, const TSweep&, TTickSeries&) {
    ++passes;
  };
  machine.requireMemory = [&](const TKernelForm&, const TSweep& sweep) {
    asked = LargestBody(sweep);
    throw TOutOfMemory("Out of memory: could not allocate 67129344 bytes of kernel code memory.");
  };
  const TInProcessResult result = RunInProcess(
      {"jumps", "--json", folder.filePath("j.json"), "--csv", folder.filePath("j.csv")}, machine);
  EXPECT_EQ(result.exitCode, ExitFailure);
  EXPECT_EQ(passes, 0);
  EXPECT_EQ(asked, 64 << 20) << "the page chain's 16384 pages";
  EXPECT_NE(result.err.find("kernel code memory. The longest chain spans 64 MiB; fewer jumps "
                            "(--max-jumps) need less.\n"),
            std::string::npos)
      << result.err;
  EXPECT_TRUE(FilesIn(Path(folder.path())).empty());
}

// Made-up passes on the two-kind machine, whose processors 4-7 are power-efficient cores and 0-3
// fast ones; where each run is kept goes to `keptOn`.
TCliMachine TwoKinds(std::vector<int>& keptOn, const char* xml = "two-kind-topology.xml") {
  TCliMachine machine = Synthetic();
  machine.topologyXml = ReadFile(std::string(TRELLION_TEST_DATA "/") + xml);
  machine.keepOn = [&keptOn](int processor) { keptOn.push_back(processor); };
  return machine;
}

TEST(EachKind, MeasuresOnTheFirstProcessorOfEachKindAndReportsEveryRun) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  std::vector<int> keptOn;
  TCliMachine machine = TwoKinds(keptOn);
  int calibrations = 0;
  machine.coreCyclesPerTick = [&] { return 1.0 + calibrations++ / 7; };
  const TInProcessResult result =
      RunInProcess({"measure", "--size", "4", "--passes", "1", "--cpu", "each-kind", "--json",
                    folder.filePath("run.json"), "--csv", folder.filePath("run.csv"), "--png",
                    folder.filePath("graph.png")},
                   machine);
  ASSERT_EQ(result.exitCode, ExitSuccess) << result.err;
  EXPECT_EQ(keptOn, (std::vector<int>{4, 0}));
  EXPECT_EQ(
      FilesIn(Path(folder.path())),
      (std::vector<std::string>{"graph-kind1-IntelAtom.png", "graph-kind2-IntelCore.png",
                                "run-kind1-IntelAtom.csv", "run-kind2-IntelCore.csv", "run.json"}));
  EXPECT_NE(result.err.find("On kind 1 of 2, IntelAtom, processor 4:\nMeasuring "),
            std::string::npos)
      << result.err;

  const std::vector<TRunResults> runs = ReadRunsJson(ReadFile(Path(folder.filePath("run.json"))));
  ASSERT_EQ(runs.size(), 2u);
  const struct {
    int processor;
    const char* kind;
    std::uint64_t l1i;
    double coreCyclesPerTick;
  } expected[] = {{4, "kind 1 of 2, IntelAtom", 65536, 1.0},
                  {0, "kind 2 of 2, IntelCore", 32768, 2.0}};
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const TRunContext& context = *runs[r].context;
    EXPECT_EQ(context.boundProcessor, expected[r].processor);
    ASSERT_TRUE(context.coreKind.has_value());
    EXPECT_EQ(CoreKindName(*context.coreKind), expected[r].kind);
    EXPECT_EQ(context.coreKind->rank, static_cast<int>(r));
    ASSERT_FALSE(context.caches.empty());
    EXPECT_EQ(context.caches.front().bytes, expected[r].l1i) << r;
    // Each run estimates its own clock: seven readings each.
    EXPECT_NEAR(context.clock->coreGHzMedian / context.clock->tscGHz, expected[r].coreCyclesPerTick,
                1e-9);
    EXPECT_EQ(runs[r].rows,
              ReadResultsCsv(ReadFile(Path(folder.filePath(r == 0 ? "run-kind1-IntelAtom.csv"
                                                                  : "run-kind2-IntelCore.csv"))))
                  .rows);
  }
  // A block per kind, each with its kind and caches.
  const std::size_t first = result.out.find("Core kind: kind 1 of 2, IntelAtom (processors 4-7;");
  const std::size_t firstCaches =
      result.out.find("Caches of processor 4:\n  L1 Instruction: 64 KiB");
  const std::size_t second = result.out.find("Core kind: kind 2 of 2, IntelCore (processors 0-3;");
  const std::size_t secondCaches =
      result.out.find("Caches of processor 0:\n  L1 Instruction: 32 KiB");
  EXPECT_LT(first, firstCaches) << result.out;
  EXPECT_LT(firstCaches, second) << result.out;
  EXPECT_LT(second, secondCaches) << result.out;
  EXPECT_NE(secondCaches, std::string::npos) << result.out;

  // render draws such a report again, a picture per kind.
  const TInProcessResult render = RunInProcess(
      {"render", "--input", folder.filePath("run.json"), "--png", folder.filePath("again.png")},
      machine);
  ASSERT_EQ(render.exitCode, ExitSuccess) << render.err;
  EXPECT_EQ(render.out, result.out);
  for (const char* kind : {"-kind1-IntelAtom.png", "-kind2-IntelCore.png"}) {
    EXPECT_EQ(ReadFile(Path(folder.filePath(QString("again") + kind))),
              ReadFile(Path(folder.filePath(QString("graph") + kind))))
        << kind;
  }
}

TEST(EachKind, ASweepDrawsOneChartWithALinePerKind) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  std::vector<int> keptOn;
  const TInProcessResult result = RunInProcess(
      {"sweep", "--max", "16KiB", "--per-octave", "2", "--patterns", "0", "--passes", "1", "--cpu",
       "each-kind", "--json", "-", "--png", folder.filePath("sweep.png")},
      TwoKinds(keptOn));
  ASSERT_EQ(result.exitCode, ExitSuccess) << result.err;
  EXPECT_EQ(keptOn, (std::vector<int>{4, 0}));
  EXPECT_EQ(FilesIn(Path(folder.path())), std::vector<std::string>{"sweep.png"});
  // A line, and a legend entry, in each run's colour.
  const QImage chart(folder.filePath("sweep.png"));
  for (const QRgb color : {RunColors[0], RunColors[1]}) {
    int pixels = 0;
    for (int y = 0; y < chart.height(); ++y) {
      for (int x = 0; x < chart.width(); ++x) pixels += chart.pixel(x, y) == color;
    }
    EXPECT_GT(pixels, 100) << std::hex << color;
  }
  const std::vector<TRunResults> runs = ReadRunsJson(result.out);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].context->sweep->seed, runs[1].context->sweep->seed);
  EXPECT_EQ(Count(result.err, "Sweep from 1 KiB to 16 KiB"), 2u) << result.err;
}

TEST(EachKind, AKindWithoutAUsableProcessorIsReportedAndSkipped) {
  std::vector<int> keptOn;
  const TInProcessResult result =
      RunInProcess({"measure", "--size", "4", "--cpu", "each-kind", "--json", "-"},
                   TwoKinds(keptOn, "two-kind-little-cores-offline-topology.xml"));
  ASSERT_EQ(result.exitCode, ExitSuccess) << result.err;
  EXPECT_EQ(keptOn, std::vector<int>{0});
  const std::size_t skipped = result.err.find("Skipped kind 1 of 2, IntelAtom (processors 4-7;");
  EXPECT_LT(skipped, result.err.find("Memory size 4 KB")) << result.err;
  // One run: a report as any other run's, its kind named.
  const TRunResults run = ReadResultsJson(result.out);
  ASSERT_TRUE(run.context->coreKind.has_value());
  EXPECT_EQ(CoreKindName(*run.context->coreKind), "kind 2 of 2, IntelCore");
}

TEST(EachKind, RefusedWhereItCannotRun) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // Little cores offline, and the fast kind moved to processors that hwloc does not list.
  std::string noKindUsable =
      ReadFile(TRELLION_TEST_DATA "/two-kind-little-cores-offline-topology.xml");
  const std::string fast = "<cpukind cpuset=\"0x0000000f\"";
  noKindUsable.replace(noKindUsable.find(fast), fast.size(), "<cpukind cpuset=\"0x00000f00\"");
  const struct {
    const char* name;
    std::string xml;
    std::vector<QString> arguments;
    std::string message;
  } rows[] = {
      {"NoUsableProcessor",
       noKindUsable,
       {"--json", folder.filePath("a.json")},
       "trellion-cli: no kind of core has a processor that this process may use:\nSkipped kind 1"},
      {"SeveralRunsAsCsvOnStandardOutput",
       ReadFile(TRELLION_TEST_DATA "/two-kind-topology.xml"),
       {"--csv", "-", "--png", folder.filePath("a.png")},
       "trellion-cli: the runs of several kinds of core cannot share standard output as CSV"},
  };
  for (const auto& row : rows) {
    std::vector<int> keptOn;
    TCliMachine machine = TwoKinds(keptOn);
    machine.topologyXml = row.xml;
    std::vector<QString> arguments{"measure", "--size", "4", "--cpu", "each-kind"};
    arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
    const TInProcessResult result = RunInProcess(arguments, machine);
    EXPECT_EQ(result.exitCode, ExitFailure) << row.name;
    EXPECT_EQ(result.err.rfind(row.message, 0), 0u) << row.name << "\n" << result.err;
    EXPECT_TRUE(keptOn.empty()) << row.name;
    EXPECT_TRUE(FilesIn(Path(folder.path())).empty()) << row.name;
  }
}

// On this machine, each run is kept on the processor planned for it. Where the machine has one
// kind of core (as the machine these tests were written on), that is one run on the first
// processor this process may use, with a report as that of --cpu N.
TEST(EachKind, OnThisMachineKeepsEachRunOnItsPlannedProcessor) {
  cpu_set_t original;
  ASSERT_EQ(sched_getaffinity(0, sizeof original, &original), 0);
  const TEachKindPlan plan = PlanEachKind(TMachineTopology());
  std::vector<int> pinned;
  TCliMachine machine;
  machine.measurePass = PinRecordingPasses(pinned);
  const TInProcessResult result = RunInProcess(
      {"measure", "--size", "4", "--passes", "1", "--cpu", "each-kind", "--json", "-"}, machine);
  sched_setaffinity(0, sizeof original, &original);
  ASSERT_EQ(result.exitCode, ExitSuccess) << result.err;
  std::vector<int> expected;
  for (const TPlannedRun& run : plan.runs) expected.resize(expected.size() + 6, *run.processor);
  EXPECT_EQ(pinned, expected);
  const std::vector<TRunResults> runs = ReadRunsJson(result.out);
  ASSERT_EQ(runs.size(), plan.runs.size());
  if (plan.runs.size() == 1) {
    EXPECT_NE(result.err.find("trellion-cli: note: " + plan.note + "\n"), std::string::npos)
        << result.err;
    EXPECT_EQ(runs.front().context->boundProcessor, plan.runs.front().processor);
    EXPECT_EQ(runs.front().context->coreKind.has_value(), plan.runs.front().kind.has_value());
    EXPECT_EQ(result.out, JsonOf(runs.front()).toStdString());
  }
}

// Any run on a machine of several kinds names the kind of its processor.
TEST(EachKind, APlainRunNamesTheKindOfItsProcessor) {
  std::vector<int> keptOn;
  const TInProcessResult result =
      RunInProcess({"measure", "--size", "4", "--cpu", "5", "--json", "-"}, TwoKinds(keptOn));
  ASSERT_EQ(result.exitCode, ExitSuccess) << result.err;
  EXPECT_EQ(keptOn, std::vector<int>{5});
  const TRunResults run = ReadResultsJson(result.out);
  ASSERT_TRUE(run.context->coreKind.has_value());
  EXPECT_EQ(CoreKindName(*run.context->coreKind), "kind 1 of 2, IntelAtom");
  EXPECT_NE(result.err.find("Core kind: kind 1 of 2, IntelAtom"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace trellion
