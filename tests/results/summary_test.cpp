#include "reports/summary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "measure/kernel.h"
#include "reports/report_text.h"
#include "tests/results/results_fixtures.h"

namespace trellion {
namespace {

int BodyBytes(std::int32_t memSize, int pattern, int sample) {
  return LinearSweep(memSize, Patterns[pattern])[sample].bodyBytes;
}

struct TIpcCase {
  const char* name;
  int instructions;
  std::uint32_t ticks;
  double expected;
};

TEST(Summary, SampleIpcCountsTheTimedIterations) {
  const TIpcCase cases[] = {
      {"OneInstructionPerTick", 64, 640, 1.0},
      {"FourPerTick", 64, 160, 4.0},
      {"EmptyBodyHasNone", 0, 63, 0},
      {"NoTicksHasNone", 64, 0, 0},
      {"LargestBodyInTheLongestTime", 262144, 4294967295u, 2621440.0 / 4294967295.0},
      {"CountsBeyondTwoToThe31", 262144, 2147483649u, 2621440.0 / 2147483649.0},
  };
  for (const TIpcCase& row : cases) {
    EXPECT_DOUBLE_EQ(SampleIpc(row.instructions, row.ticks), row.expected) << row.name;
  }
}

TEST(Summary, SeriesIpcCountsTheInstructionsOfEachBody) {
  TRunResults results = LinearRun(4096);
  results.measured[5] = true;
  results.rows[5].assign(SampleCount, 40);
  const std::vector<double> ipc = SeriesIpc(results, 5);
  ASSERT_EQ(ipc.size(), std::size_t(SampleCount));
  // Six-byte instructions at 4 KB: bodies of 0, 6, 12, 24 ... 4092 bytes.
  EXPECT_EQ(ipc[0], 0);
  EXPECT_DOUBLE_EQ(ipc[1], 1 * 10 / 40.0);
  EXPECT_DOUBLE_EQ(ipc[3], 4 * 10 / 40.0);
  EXPECT_DOUBLE_EQ(ipc[512], 682 * 10 / 40.0);
}

TEST(Summary, ListsEachMeasuredPatternWithItsRatesAndSteps) {
  TRunResults results = LinearRun(128 * 1024);
  results.measured[0] = true;
  results.rows[0] = StepRow(results.memSize, 0, 4.0, 4.0, 0);
  results.measured[1] = true;
  results.rows[1] = StepRow(results.memSize, 1, 10.0, 2.5, 256);
  results.measured[3] = true;
  results.rows[3] = StepRow(results.memSize, 3, 2.0, 3.0, 300);
  results.measured[4] = true;  // a row that was cleared and never filled

  const std::string text = SummaryOf(results);
  EXPECT_EQ(
      text.rfind("Memory size 128 KB (131072 bytes), IA-32 kernels. IPC: instructions per tick", 0),
      0u)
      << text;
  EXPECT_NE(text.find("\n0 NOP (1 byte): IPC 4.00 at the smallest bodies, 4.00 at the largest\n"
                      "  no steps\n"),
            std::string::npos)
      << text;
  // Sample 256 holds a body of 64 KiB, the first of the new level; the onset is the last
  // sample before it, 255 bodies of 256 bytes.
  EXPECT_NE(text.find("\n1 SUB reg,reg (2 bytes): IPC 10.00 at the smallest bodies, 2.50 at the "
                      "largest\n  step from 63.8 KiB to 64.0 KiB: IPC fell from 10.00 to 2.50 "
                      "(-75.0%)\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("  step from 74.8 KiB to 75.0 KiB: IPC rose from 2.00 to 3.00 (+50.0%)\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\n4 MOV load disp8 (3 bytes): IPC n/a at the smallest bodies, n/a at the "
                      "largest\n  no steps\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("LEA"), std::string::npos) << "a pattern never measured is left out";
}

// The run's steadiness in one line, from the passes it kept, and where its passes did not settle
// a warning of how slow its figures may read.
TEST(Summary, SaysHowSteadyTheRunWasAndWarnsWhereItDidNotSettle) {
  TRunResults results = LinearRun(128 * 1024);
  results.measured[0] = true;
  results.rows[0] = StepRow(results.memSize, 0, 4.0, 4.0, 0);
  EXPECT_EQ(SummaryOf(results).find("ettled"), std::string::npos)
      << "a run that kept no passes says nothing of them";

  TTickSeries slower = results.rows[0];
  for (std::uint32_t& count : slower) count = count * 6 / 5;
  results.passes[0] = {slower, results.rows[0], results.rows[0]};
  std::string text = SummaryOf(results);
  EXPECT_NE(text.find("\nSettled: 2 of 3 passes within 1 % of the best; 1 pass disturbed by "
                      "+20 %.\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("Warning"), std::string::npos) << text;

  results.passes[0] = {results.rows[0]};
  text = SummaryOf(results);
  EXPECT_NE(text.find("\nNot settled: 1 of 1 passes within 1 % of the best.\nWarning: a single "
                      "pass cannot show whether it was disturbed; measure 2 or more passes "
                      "(--passes auto does).\n"),
            std::string::npos)
      << text;

  results.passes[0] = {slower, results.rows[0]};
  results.context.emplace().load = TSystemLoad{true, 1.5, 0.5, 2, {}, std::nullopt};
  text = SummaryOf(results);
  EXPECT_NE(text.find("\nNot settled: 1 of 2 passes within 1 % of the best; 1 pass disturbed "
                      "by +20 %; 100 % of the sizes have their best two passes more than 2 % "
                      "apart.\nWarning: other work on this machine disturbed the passes, so "
                      "the figures may read up to 20 % slow. Keep the run on one processor (--cpu "
                      "N), measure at a quieter moment, or allow more passes (--max-passes N) or "
                      "time (--min-time SECONDS).\n"
                      "System: a virtual machine, 1.50 s stolen by the hypervisor, up to 2 other "
                      "tasks ready to run (0.5 on average).\n"),
            std::string::npos)
      << text;
}

// Over time: the share of the run that ran fast and its slowest stretch; a run settling over a
// span whose undisturbed passes lie close together did not settle, and may read slow throughout.
// The processor the probes chose and the core's busy sibling are said with it.
TEST(Summary, SaysHowThePassesFellOverTimeAndWhereTheRunStayed) {
  TRunResults results = LinearRun(128 * 1024);
  results.measured[0] = true;
  results.rows[0] = StepRow(results.memSize, 0, 4.0, 4.0, 0);
  TTickSeries slower = results.rows[0];
  for (std::uint32_t& count : slower) count = count * 6 / 5;
  results.passes[0] = {slower, slower, results.rows[0], results.rows[0]};
  results.passTimes[0] = {{0, 0.4}, {0.4, 0.8}, {2.8, 3.0}, {3.0, 3.2}};
  TRunContext& context = results.context.emplace();
  context.minTimeSeconds = 3;
  context.processorChoice = TProcessorChoice{2, {{0, 0.66}, {1, 0.7}, {2, 0.41}}};
  context.load = TSystemLoad{false, 0, 0, 0, {3}, 0.43};
  std::string text = SummaryOf(results);
  EXPECT_NE(text.find("\nNot settled: 2 of 4 passes within 1 % of the best; 2 passes disturbed by "
                      "+20 %.\n"
                      "Fast regime found in 33 % of 3.2 s; slowest stretch 0.8 s.\n"
                      "Warning: not every series had two undisturbed passes 1.0 s apart over at "
                      "least 3.0 s (the run spanned 3.2 s), so the whole run may read slow, its "
                      "disturbed passes by +20 %. Keep the run"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\nProcessor 2, chosen as the fastest by a probe of taken jumps: 0.41 ticks "
                      "per jump (processor 0: 0.66 and processor 1: 0.70).\n"
                      "The core's other thread (processor 3) was busy 43 % of the run; front-end "
                      "figures read slow while the core's other threads work.\n"),
            std::string::npos)
      << text;

  results.passTimes[0][3] = {4, 4.2};  // the undisturbed passes now lie 1.2 s apart
  text = SummaryOf(results);
  EXPECT_NE(text.find("\nSettled: 2 of 4 passes"), std::string::npos) << text;
  EXPECT_EQ(text.find("Warning"), std::string::npos) << text;
}

// The warning fits how the run was made: a single timed pass, as `--passes 1` makes, cannot show
// whether it was disturbed; a run made without a minimum time is not told of one.
TEST(Summary, TheWarningFitsHowTheRunWasMade) {
  TRunResults results = LinearRun(128 * 1024);
  results.measured[0] = true;
  results.rows[0] = StepRow(results.memSize, 0, 4.0, 4.0, 0);
  results.passes[0] = {results.rows[0]};
  results.passTimes[0] = {{0, 0.01}};
  results.context.emplace().passes = 1;
  std::string text = SummaryOf(results);
  EXPECT_NE(text.find("\nWarning: a single pass cannot show whether it was disturbed"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("may read up to"), std::string::npos) << text;

  TTickSeries slower = results.rows[0];
  for (std::uint32_t& count : slower) count = count * 6 / 5;
  results.passes[0] = {slower, slower, results.rows[0]};
  results.passTimes[0] = {{0, 0.4}, {0.4, 0.8}, {0.8, 1.2}};
  for (const double minSeconds : {0.0, 3.0}) {
    results.context->minTimeSeconds = minSeconds;
    text = SummaryOf(results);
    EXPECT_EQ(text.find("other work on this machine disturbed the passes, so the figures may read "
                        "up to 20 % slow.") != std::string::npos,
              minSeconds == 0)
        << text;
    EXPECT_EQ(text.find("not every series had two undisturbed passes") != std::string::npos,
              minSeconds > 0)
        << text;
  }
}

// With the run's context, rates are given per core cycle too, and a step names the reported cache
// nearest its body size when one lies within a quarter of it.
TEST(Summary, PerCycleRatesAndTheCacheNearAStep) {
  TRunResults results = LinearRun(128 * 1024);
  results.measured[1] = true;
  results.rows[1] = StepRow(results.memSize, 1, 10.0, 2.5, 256);  // steps at 64 KiB
  TRunContext& context = results.context.emplace();
  context.clock = TClockSummary{2.0, 3.9, 4.0, 4.1};  // two core cycles a tick
  context.caches = {{1, TCacheKind::Instruction, 64 * 1024}, {2, TCacheKind::Unified, 1 << 20}};

  std::string text = SummaryOf(results);
  EXPECT_NE(text.find("\nCore clock \u2248 4.00 GHz (3.90\u20134.10 over the run), TSC 2.00 GHz"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\n1 SUB reg,reg (2 bytes): IPC 10.00 per tick (5.00 per cycle) at the "
                      "smallest bodies, 2.50 per tick (1.25 per cycle) at the largest\n"
                      "  step from 63.8 KiB to 64.0 KiB: IPC fell from 10.00 to 2.50 per tick, "
                      "5.00 to 1.25 per cycle (-75.0%); L1i 64 KiB (reported): onset 63.8 KiB, "
                      "-0.4 %\n"),
            std::string::npos)
      << text;

  // 16 KiB lies further than a quarter of the onset, 63.75 KiB, from it; 79 KiB just within it.
  context.caches = {{1, TCacheKind::Instruction, 16 * 1024}};
  text = SummaryOf(results);
  EXPECT_NE(text.find("(-75.0%)\n"), std::string::npos) << text;
  context.caches = {{1, TCacheKind::Instruction, 16 * 1024}, {2, TCacheKind::Unified, 79 * 1024}};
  EXPECT_NE(SummaryOf(results).find("(-75.0%); L2 79 KiB (reported): onset 63.8 KiB, -19.3 %\n"),
            std::string::npos);

  // Without a clock estimate, rates are per tick alone.
  context.clock.reset();
  text = SummaryOf(results);
  EXPECT_EQ(text.find("per cycle"), std::string::npos) << text;
  EXPECT_EQ(text.find("Core clock"), std::string::npos) << text;
}

TEST(Summary, AnalysesTheSeriesOnItsBodySizes) {
  TRunResults results = LinearRun(4096);
  results.measured[5] = true;
  results.rows[5] = StepRow(results.memSize, 5, 3.0, 1.0, 300);
  const TStepAnalysis analysis = AnalyseSeries(results, 5);
  ASSERT_EQ(analysis.steps.size(), 1u);
  EXPECT_EQ(analysis.steps[0].sample, 300);
  // Tick counts are whole numbers, so the rates are only nearly those made.
  EXPECT_NEAR(analysis.steps[0].before, 3.0, 0.01);
  EXPECT_NEAR(analysis.steps[0].after, 1.0, 0.01);
  EXPECT_TRUE(analysis.steps[0].Fell());
}

// Runs on an x86-64 processor of a native build of the six kernels, 64-bit head and tail.
TRunResults Fixture(const std::string& name) {
  return ReadResultsCsv(ReadFile(std::string(TRELLION_TEST_DATA) + "/" + name));
}

struct TFixtureStep {
  const char* name;
  const char* file;
  int pattern;
  int fromBytes, toBytes;  // where the first sample of the new level lies
  double before, after;    // the levels on either side, to within 3 %
};

class FixtureStepTest : public testing::TestWithParam<TFixtureStep> {};

TEST_P(FixtureStepTest, FindsTheStepThatTheCurveShows) {
  const TFixtureStep& row = GetParam();
  const TRunResults results = Fixture(row.file);
  const TStepAnalysis analysis = AnalyseSeries(results, row.pattern);
  std::vector<TStep> inRange;
  std::string found;
  for (const TStep& step : analysis.steps) {
    const int body = BodyBytes(results.memSize, row.pattern, step.sample);
    found += " " + std::to_string(body);
    if (body >= row.fromBytes && body <= row.toBytes) inRange.push_back(step);
  }
  ASSERT_EQ(inRange.size(), 1u) << "steps at" << found << " bytes";
  EXPECT_TRUE(inRange[0].Fell());
  EXPECT_NEAR(inRange[0].before, row.before, 0.03 * row.before);
  EXPECT_NEAR(inRange[0].after, row.after, 0.03 * row.after);
}

INSTANTIATE_TEST_SUITE_P(
    RealRuns, FixtureStepTest,
    testing::Values(
        // 64 bytes per sample: sample 64 holds 4 KB.
        TFixtureStep{"Nop32kAt4k", "x86-64-kernels-32k.csv", 0, 62 * 64, 66 * 64, 11.6, 7.0},
        TFixtureStep{"Sub32kNear12k", "x86-64-kernels-32k.csv", 1, 11 * 1024, 13 * 1024, 7.6, 7.1},
        TFixtureStep{"Lea32kNear16k", "x86-64-kernels-32k.csv", 2, 15 * 1024, 17 * 1024, 7.7, 7.0},
        TFixtureStep{"Nop256kNear4k", "x86-64-kernels-256k.csv", 0, 3 * 1024, 5 * 1024, 11.6, 7.0},
        TFixtureStep{"Add256kBetween32kAnd37k", "x86-64-kernels-256k.csv", 5, 32 * 1024, 37 * 1024,
                     6.1, 4.8},
        TFixtureStep{"Sub256kNear12k", "x86-64-kernels-256k.csv", 1, 11 * 1024, 13 * 1024, 7.6,
                     7.1},
        TFixtureStep{"Lea256kNear16k", "x86-64-kernels-256k.csv", 2, 15 * 1024, 17 * 1024, 7.7,
                     7.0}),
    [](const testing::TestParamInfo<TFixtureStep>& info) { return info.param.name; });

// The smallest and largest of the rates of samples first..last that have one.
std::pair<double, double> RateRange(const std::vector<double>& ipc, int first, int last) {
  double low = std::numeric_limits<double>::infinity(), high = 0;
  for (int i = first; i <= last; ++i) {
    if (ipc[i] <= 0) continue;
    low = std::min(low, ipc[i]);
    high = std::max(high, ipc[i]);
  }
  return {low, high};
}

TEST(Summary, EveryLevelOfTheRealRunsLiesAmongTheRatesItSummarises) {
  for (const char* file : {"x86-64-kernels-32k.csv", "x86-64-kernels-256k.csv"}) {
    const TRunResults results = Fixture(file);
    for (int k = 0; k < PatternCount; ++k) {
      SCOPED_TRACE(std::string(file) + " pattern " + std::to_string(k));
      const std::vector<double> ipc = SeriesIpc(results, k);
      const TStepAnalysis analysis = AnalyseSeries(results, k);
      ASSERT_FALSE(analysis.levels.empty());
      for (const TLevel& level : analysis.levels) {
        const auto [low, high] = RateRange(ipc, level.first, level.last);
        EXPECT_GE(level.rate, low);
        EXPECT_LE(level.rate, high);
      }
      for (const TStep& step : analysis.steps) {
        // Sample 0 has no rate, so a step needs MinStepRun samples from sample 1 on before it:
        // none can stand at the first bodies.
        EXPECT_GT(step.sample, MinStepRun);
        const auto after = std::find_if(analysis.levels.begin(), analysis.levels.end(),
                                        [&](const TLevel& l) { return l.first == step.sample; });
        ASSERT_NE(after, analysis.levels.end());
        ASSERT_NE(after, analysis.levels.begin());
        EXPECT_EQ(step.after, after->rate);
        EXPECT_EQ(step.before, std::prev(after)->rate);
      }
      const int lastSample = SampleCount - 1;
      const auto [firstLow, firstHigh] = RateRange(ipc, 1, EdgeRun);
      EXPECT_GE(analysis.atSmallest, firstLow);
      EXPECT_LE(analysis.atSmallest, firstHigh);
      const auto [lastLow, lastHigh] = RateRange(ipc, lastSample - EdgeRun + 1, lastSample);
      EXPECT_GE(analysis.atLargest, lastLow);
      EXPECT_LE(analysis.atLargest, lastHigh);
    }
  }
}

TEST(Summary, RealRunReadsAsItsCurveDoes) {
  const std::string text = SummaryOf(Fixture("x86-64-kernels-256k.csv"));
  EXPECT_NE(text.find("0 NOP (1 byte): IPC 11.61 at the smallest bodies, 7.06 at the largest\n"
                      "  step from 4.0 KiB to 4.5 KiB: IPC fell from 11.61 to 7.06 (-39.2%)\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("step from 0.0 KiB"), std::string::npos) << text;
}

TEST(Summary, NamesTheKernelFormsThatMeasured) {
  TRunResults results = LinearRun(4096);
  for (int k : {0, 3}) {
    results.measured[k] = true;
    results.rows[k] = StepRow(results.memSize, k, 1.0, 1.0, 0);
    results.forms[k] = TKernelFormId::X86_64;
  }
  std::string text = SummaryOf(results);
  EXPECT_EQ(text.substr(0, text.find('.')), "Memory size 4 KB (4096 bytes), x86-64 kernels");
  EXPECT_EQ(text.find("[x86-64 kernels]"), std::string::npos) << text;

  // Rows measured by different runs can differ; each then says which form measured it.
  results.forms[3] = TKernelFormId::Ia32;
  text = SummaryOf(results);
  EXPECT_EQ(text.substr(0, text.find('.')),
            "Memory size 4 KB (4096 bytes), IA-32 and x86-64 kernels");
  EXPECT_NE(text.find("\n0 NOP (1 byte) [x86-64 kernels]: "), std::string::npos) << text;
  EXPECT_NE(text.find("\n3 MOV load (2 bytes) [IA-32 kernels]: "), std::string::npos) << text;
}

// A sweep to 4 MiB at 8 sizes per doubling whose ADD falls from 5 to 4 instructions per tick at
// 4 KiB, where no cache is reported, and to 2 past 64 KiB, by a reported L1i of 64 KiB; its
// largest bodies run fewer timed iterations.
TEST(Summary, ASweepListsItsLevelsInBytesOfCodeAndSaysWhereNoCacheIsNear) {
  TRunResults results;
  results.memSize = 4 << 20;
  results.kind = TRunKindId::LogSweep;
  results.perOctave = 8;
  results.measured[5] = true;
  results.sweeps[5] = LogSweep(4 << 20, 8, Patterns[5]);
  for (const TSweepSample& sample : results.sweeps[5]) {
    const double ipc = sample.bodyBytes < 4096 ? 5.0 : sample.bodyBytes < 65536 ? 4.0 : 2.0;
    results.rows[5].push_back(static_cast<std::uint32_t>(
        std::lround(static_cast<double>(sample.instructions) * sample.iterations / ipc)));
  }
  TRunContext& context = results.context.emplace();
  context.caches = {{1, TCacheKind::Instruction, 64 * 1024}};
  context.clock = TClockSummary{2.0, 4.0, 4.0, 4.0};  // two cycles a tick
  const std::string text = SummaryOf(results);
  EXPECT_NE(text.find("Sweep from 1 KiB to 4 MiB, 8 sizes per doubling, IA-32 kernels."),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("  level 1.0 KiB to 4.0 KiB: IPC 5.00 per tick (2.50 per cycle), 15.00 "
                      "bytes of code per cycle\n"
                      "  level 4.4 KiB to 64.0 KiB: IPC 4.00 per tick (2.00 per cycle), 12.00 "
                      "bytes of code per cycle\n"
                      "  level 69.8 KiB to 4.0 MiB: IPC 2.00 per tick (1.00 per cycle), 6.00 "
                      "bytes of code per cycle\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("(-20.0%); no reported cache lies within a quarter of this size"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("(-50.0%); L1i 64 KiB (reported): onset 64.0 KiB, 0.0 %\n"),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace trellion
