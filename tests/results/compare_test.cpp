#include "reports/compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "reports/summary.h"
#include "tests/results/results_fixtures.h"

namespace trellion {
namespace {

constexpr std::int32_t KB128 = 128 * 1024;

TRunContext Context(const std::string& processor, std::optional<int> boundProcessor, double coreGHz,
                    std::uint64_t l1iBytes) {
  TRunContext context;
  context.processor = processor;
  context.hostName = "bench";
  context.logicalProcessors = 2;
  context.boundProcessor = boundProcessor;
  context.caches = {{1, TCacheKind::Instruction, l1iBytes}};
  context.clock = TClockSummary{2.0, coreGHz, coreGHz, coreGHz};
  context.passes = 2;
  context.version = "1.0";
  return context;
}

// A run at 128 KB: NOP at `nop` per tick; SUB at `before`, falling to `after` at sample `step`.
TComparedRun NopAndSub(const std::string& label, const std::string& source, double nop,
                       double before, double after, int step, const TRunContext& context) {
  TComparedRun run{label, source, LinearRun(KB128)};
  run.results.measured[0] = run.results.measured[1] = true;
  run.results.rows[0] = StepRow(KB128, 0, nop, nop, 0);
  run.results.rows[1] = StepRow(KB128, 1, before, after, step);
  run.results.context = context;
  return run;
}

// A: SUB falls at sample 256 (a 64 KiB body; the onset is sample 255), by its L1i of 64 KiB; two
// core cycles a tick.
TComparedRun RunA() {
  return NopAndSub("A", "runs/a.json", 4.0, 10.0, 2.5, 256, Context("Alpha", 0, 4.0, 64 * 1024));
}

// B: SUB falls at sample 128 (32 KiB), by its L1i of 32 KiB; 1.5 core cycles a tick.
TComparedRun RunB() {
  return NopAndSub("B", "runs/b.json", 3.0, 8.0, 4.0, 128, Context("Alpha", 1, 3.0, 32 * 1024));
}

// C: a CSV file at 64 KB, SUB only, at 6 per tick throughout.
TComparedRun RunC() {
  TComparedRun run{"C", "runs/c.csv", LinearRun(64 * 1024)};
  run.results.measured[1] = true;
  run.results.rows[1] = StepRow(64 * 1024, 1, 6.0, 6.0, 0);
  return run;
}

TEST(Compare, TableGivesEachRunsRatesAndStepsThenTheRatiosToTheFirst) {
  const std::vector<TComparedRun> runs{RunA(), RunB(), RunC()};
  ASSERT_EQ(DefaultRateUnit(runs), TRateUnit::Tick);
  const std::vector<std::string> expected = {
      "Comparing 3 runs:",
      "  A                          runs/a.json",
      "  B                          runs/b.json",
      "  C                          runs/c.csv",
      "IPC per tick: instructions x 10 / ticks; without a core-clock estimate: runs/c.csv.",
      "Without a record of their machine: runs/c.csv.",
      "They differ in",
      "  memory size: 128 KB | 128 KB | 64 KB",
      "  kept on processor: 0 | 1 | unknown",
      "  caches: L1i 64 KiB | L1i 32 KiB | unknown",
      "  core clock: 4.00 GHz | 3.00 GHz | unknown",
      "Ratios are to the first run, A.",
      "A run differs where it lies more than 2 % and more than both runs' best two passes apart.",
      "",
      "0 NOP (1 byte)               smallest   largest  steps",
      "  A                              4.00      4.00  none",
      "  B                              3.00      3.00  none",
      "  C                                not measured",
      "  B / first                     0.750     0.750  differs at both ends",
      "  C / first                       n/a       n/a",
      "",
      "1 SUB reg,reg (2 bytes)      smallest   largest  steps",
      "  A                             10.00      2.50  from 63.8 KiB to 64.0 KiB: 10.00 \u2192 "
      "2.50, L1i 64 KiB (reported): onset 63.8 KiB, -0.4 %",
      "  B                              8.00      4.00  from 31.8 KiB to 32.0 KiB: 8.00 \u2192 "
      "4.00, L1i 32 KiB (reported): onset 31.8 KiB, -0.8 %",
      "  C                              6.00      6.00  none",
      "  B / first                     0.800     1.600  differs at both ends",
      "  C / first                     0.600     2.400  differs at both ends",
  };
  EXPECT_EQ(SplitLines(FormatComparison(runs, TRateUnit::Tick)), expected);
}

TEST(Compare, PerCycleDividesEachRunByItsOwnCyclesPerTick) {
  const std::vector<TComparedRun> runs{RunA(), RunB()};
  ASSERT_EQ(DefaultRateUnit(runs), TRateUnit::Cycle);
  const std::vector<std::string> lines = SplitLines(FormatComparison(runs, TRateUnit::Cycle));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[3], "IPC per core cycle: instructions x 10 / ticks x TSC rate / core clock.");
  // A: 2 cycles a tick; B: 1.5.
  const std::vector<std::string> sub(lines.end() - 4, lines.end());
  EXPECT_EQ(sub, (std::vector<std::string>{
                     "1 SUB reg,reg (2 bytes)      smallest   largest  steps",
                     "  A                              5.00      1.25  from 63.8 KiB to 64.0 KiB: "
                     "5.00 \u2192 1.25, L1i 64 KiB (reported): onset 63.8 KiB, -0.4 %",
                     "  B                              5.33      2.67  from 31.8 KiB to 32.0 KiB: "
                     "5.33 \u2192 2.67, L1i 32 KiB (reported): onset 31.8 KiB, -0.8 %",
                     "  B / first                     1.067     2.133  differs at both ends",
                 }));
}

TEST(Compare, RatesPerCycleNeedEveryRunsClock) {
  const std::vector<TComparedRun> runs{RunA(), RunB(), RunC()};
  try {
    RequireRateUnit(runs, TRateUnit::Cycle);
    FAIL() << "a CSV run has no core clock";
  } catch (const TCompareError& error) {
    EXPECT_EQ(std::string(error.what()),
              "runs/c.csv has no core-clock estimate, so it cannot be compared per cycle; "
              "compare per tick instead");
  }
  EXPECT_THROW(FormatComparison(runs, TRateUnit::Cycle), TCompareError);
  EXPECT_THROW(SeriesRates(runs[2].results, 1, TRateUnit::Cycle), TCompareError);
  EXPECT_NO_THROW(RequireRateUnit(runs, TRateUnit::Tick));
}

TEST(Compare, SeriesRatesPerTickArePerCycleTimesCyclesPerTick) {
  const TRunResults results = RunA().results;
  const std::vector<double> perTick = SeriesRates(results, 1, TRateUnit::Tick);
  const std::vector<double> perCycle = SeriesRates(results, 1, TRateUnit::Cycle);
  EXPECT_EQ(perTick, SeriesIpc(results, 1));
  ASSERT_EQ(perCycle.size(), std::size_t(SampleCount));
  EXPECT_EQ(perCycle[0], 0) << "the empty body has no rate in either unit";
  EXPECT_DOUBLE_EQ(perCycle[1], 5.0);
  EXPECT_DOUBLE_EQ(perCycle[512], 1.25);
}

// Two passes of `row`: the row itself and one `spread` slower, or none without a spread.
std::vector<TTickSeries> PassesWithSpread(const TTickSeries& row, double spread) {
  if (spread == 0) return {};
  TTickSeries slower = row;
  for (std::uint32_t& count : slower) count = static_cast<std::uint32_t>(count * (1 + spread));
  return {row, slower};
}

TEST(Compare, RunsDifferOnlyBeyondTwoPercentAndBothRunsOwnSpread) {
  struct TRow {
    const char* name;
    double nopOfB;  // A runs NOP at 4.0 per tick
    double spreadOfA;
    double spreadOfB;
    const char* verdict;
  };
  for (const TRow& row : std::vector<TRow>{
           {"1.5 % apart, passes not kept", 4.06, 0, 0, "same within noise"},
           {"5 % apart, passes not kept", 4.2, 0, 0, "differs at both ends"},
           {"5 % apart, B's passes 8 % apart", 4.2, 0, 0.08, "same within noise"},
           {"5 % apart, A's passes 8 % apart", 4.2, 0.08, 0, "same within noise"},
           {"5 % apart, both runs' passes 3 % apart", 4.2, 0.03, 0.03, "differs at both ends"},
       }) {
    TComparedRun a = RunA();
    TComparedRun b =
        NopAndSub("B", "runs/b.json", row.nopOfB, 10.0, 2.5, 256, a.results.context.value());
    a.results.passes[0] = PassesWithSpread(a.results.rows[0], row.spreadOfA);
    b.results.passes[0] = PassesWithSpread(b.results.rows[0], row.spreadOfB);
    const std::vector<TComparedRun> runs{a, b};
    const std::vector<std::string> lines = SplitLines(FormatComparison(runs, TRateUnit::Tick));
    const auto nop = std::find(lines.begin(), lines.end(),
                               "0 NOP (1 byte)               smallest   largest  steps");
    ASSERT_GT(lines.end() - nop, 3) << row.name;
    const std::string ratios = nop[3];
    EXPECT_EQ(ratios.substr(ratios.size() - std::string(row.verdict).size()), row.verdict)
        << row.name << ": " << ratios;
  }
}

// Each end is judged by its own rates and by the spread of the same samples: a run that differs
// at one end only says which, and passes that scatter at one end do not hide a difference at the
// other.
TEST(Compare, EachEndIsJudgedByItsOwnRateAndSpread) {
  struct TRow {
    const char* name;
    double subBefore, subAfter;      // of B; A runs SUB at 10.0, then 2.5 past sample 256
    int scatteredFrom, scatteredTo;  // samples of B whose passes lie 8 % apart
    const char* verdict;
  };
  for (const TRow& row : std::vector<TRow>{
           {"5 % apart at the smallest", 10.5, 2.5, 0, 0, "differs at the smallest"},
           {"5 % apart at the largest", 10.0, 2.625, 0, 0, "differs at the largest"},
           {"5 % apart at the largest, scattered at the smallest", 10.0, 2.625, 0, 256,
            "differs at the largest"},
           {"5 % apart at the smallest, scattered at the largest", 10.5, 2.5, 256, SampleCount,
            "differs at the smallest"},
           {"5 % apart at the largest, scattered there", 10.0, 2.625, 256, SampleCount,
            "same within noise"},
       }) {
    const TComparedRun a = RunA();
    TComparedRun b = NopAndSub("B", "runs/b.json", 4.0, row.subBefore, row.subAfter, 256,
                               a.results.context.value());
    TTickSeries scattered = b.results.rows[1];
    for (int i = row.scatteredFrom; i < row.scatteredTo; ++i) {
      scattered[i] = static_cast<std::uint32_t>(scattered[i] * 1.08);
    }
    b.results.passes[1] = {b.results.rows[1], scattered};
    const std::vector<TComparedRun> runs{a, b};
    const std::vector<std::string> lines = SplitLines(FormatComparison(runs, TRateUnit::Tick));
    const auto sub = std::find(lines.begin(), lines.end(),
                               "1 SUB reg,reg (2 bytes)      smallest   largest  steps");
    ASSERT_GT(lines.end() - sub, 3) << row.name;
    const std::string ratios = sub[3];
    EXPECT_EQ(ratios.substr(ratios.size() - std::string(row.verdict).size()), row.verdict)
        << row.name << ": " << ratios;
  }
}

TEST(Compare, HeaderSaysWhenNothingElseDiffers) {
  TComparedRun again = RunA();
  again.label = "A again";
  const std::vector<TComparedRun> runs{RunA(), again};
  const std::string text = FormatComparison(runs, TRateUnit::Cycle);
  EXPECT_NE(
      text.find(
          "\nNothing else they record differs.\nRatios are to the first run, A.\nA run differs "),
      std::string::npos)
      << text;
}

// Each fact a run records of how it was made is compared, one run changing it at a time.
TEST(Compare, HeaderNamesEveryFactOfHowTheRunsWereMade) {
  const struct {
    const char* name;
    void (*change)(TRunContext&);
    const char* line;
  } rows[] = {
      {"processor identity", [](TRunContext& c) { c.identity->model = 0x44; },
       "\n  processor identity: AuthenticAMD family 0x1A model 0x02 stepping 1 | AuthenticAMD "
       "family 0x1A model 0x44 stepping 1\n"},
      {"TLBs",
       [](TRunContext& c) {
         c.tlbs.push_back({2, TCacheKind::Unified, Page2MiB, 2048});
       },
       "\n  TLBs: L1 iTLB 64 x 4 KiB | L1 iTLB 64 x 4 KiB, L2 TLB 2048 x 2 MiB\n"},
      {"processor choice",
       [](TRunContext& c) {
         c.processorChoice = TProcessorChoice{1, {{0, 0.6}, {1, 0.4}}};
       },
       "\n  processor choice: none | processor 1 of 0, 1\n"},
      {"settling", [](TRunContext& c) { c.settling = true; },
       "\n  settling: a fixed count | until settled\n  minimum time: none | 0.0 s\n"},
      {"minimum time",
       [](TRunContext& c) {
         c.settling = true;
         c.minTimeSeconds = 3;
       },
       "\n  minimum time: none | 3.0 s\n"},
  };
  TComparedRun first = RunA();
  first.results.context->identity =
      TProcessorIdentity{AmdVendor, 0x1A, 0x02, 1, false, std::nullopt, ""};
  first.results.context->tlbs = {{1, TCacheKind::Instruction, Page4KiB, 64}};
  for (const auto& row : rows) {
    TComparedRun other = first;
    other.label = "A again";
    row.change(*other.results.context);
    const std::vector<TComparedRun> runs{first, other};
    const std::string text = FormatComparison(runs, TRateUnit::Cycle);
    EXPECT_NE(text.find(row.line), std::string::npos) << row.name << "\n" << text;
    EXPECT_EQ(text.find("Nothing else"), std::string::npos) << row.name;
  }
}

TEST(Compare, HeaderNamesDifferentKernelsAndProcessors) {
  TComparedRun other = RunB();
  other.results.context->processor = "Beta";
  other.results.forms.fill(TKernelFormId::X86_64);
  const std::vector<TComparedRun> runs{RunA(), other};
  const std::string text = FormatComparison(runs, TRateUnit::Tick);
  EXPECT_NE(text.find("\n  kernels: IA-32 | x86-64\n  processor: Alpha | Beta\n"),
            std::string::npos)
      << text;
}

struct TLabelCase {
  const char* name;
  std::vector<TComparedRun> runs;
  std::vector<std::string> given;
  std::vector<std::string> expected;
};

TComparedRun LabelledRun(const std::string& source, const std::string& processor,
                         std::vector<TKernelFormId> forms) {
  TComparedRun run{"", source, {}};
  for (std::size_t k = 0; k < forms.size(); ++k) {
    run.results.measured[k] = true;
    run.results.forms[k] = forms[k];
  }
  if (!processor.empty()) run.results.context = Context(processor, std::nullopt, 3.0, 32768);
  return run;
}

TEST(Compare, LabelsComeFromTheCommandLineTheContextOrTheFile) {
  const auto ia32 = TKernelFormId::Ia32;
  const auto x86_64 = TKernelFormId::X86_64;
  const TLabelCase cases[] = {
      {"GivenLabelsInOrder",
       {LabelledRun("a.json", "Alpha", {ia32}), LabelledRun("b.json", "Beta", {ia32})},
       {"before", "after"},
       {"before", "after"}},
      {"ProcessorAndKernelForms",
       {LabelledRun("a.json", "Alpha", {ia32}), LabelledRun("b.json", "Beta", {x86_64, ia32})},
       {},
       {"Alpha (IA-32)", "Beta (IA-32 and x86-64)"}},
      {"FileNameWithoutAContext",
       {LabelledRun("old/run.csv", "", {ia32}), LabelledRun("b.json", "Beta", {x86_64})},
       {},
       {"run.csv", "Beta (x86-64)"}},
      {"FirstGivenRestFromTheContext",
       {LabelledRun("a.json", "Alpha", {ia32}), LabelledRun("b.json", "Beta", {ia32})},
       {"mine"},
       {"mine", "Beta (IA-32)"}},
      {"OneProcessorToldApartByFileName",
       {LabelledRun("x/cpu0.json", "Alpha", {x86_64}),
        LabelledRun("x/cpu1.json", "Alpha", {x86_64}), LabelledRun("y.json", "Beta", {x86_64})},
       {},
       {"cpu0.json", "cpu1.json", "Beta (x86-64)"}},
      {"OneFileNameToldApartByPath",
       {LabelledRun("monday/run.json", "Alpha", {x86_64}),
        LabelledRun("tuesday/run.json", "Alpha", {x86_64})},
       {},
       {"monday/run.json", "tuesday/run.json"}},
      {"GivenLabelsStayEvenWhenAlike",
       {LabelledRun("a.json", "Alpha", {ia32}), LabelledRun("b.json", "Beta", {ia32})},
       {"same", "same"},
       {"same", "same"}},
  };
  for (const TLabelCase& row : cases) {
    std::vector<TComparedRun> runs = row.runs;
    LabelRuns(runs, row.given);
    std::vector<std::string> labels;
    for (const TComparedRun& run : runs) labels.push_back(run.label);
    EXPECT_EQ(labels, row.expected) << row.name;
  }
}

TEST(Compare, NeedsARun) {
  EXPECT_THROW(FormatComparison({}, TRateUnit::Tick), std::invalid_argument);
}

}  // namespace
}  // namespace trellion
