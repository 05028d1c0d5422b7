#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "measure/sweep.h"
#include "reports/summary.h"
#include "results/results_csv.h"
#include "results/results_json.h"
#include "tests/results/results_fixtures.h"

namespace trellion {
namespace {

constexpr const char* SweepFile = "x86-64-sweep-64m.csv";
constexpr std::int64_t SweepMax = std::int64_t{64} << 20;
constexpr int KiB = 1024;
constexpr int MiB = 1024 * 1024;

// A real sweep of the six patterns to 64 MiB on an x86-64 processor, native 64-bit kernels.
TRunResults SweepFixture() {
  return ReadResultsCsv(ReadFile(std::string(TRELLION_TEST_DATA) + "/" + SweepFile));
}

// The file names no sizes per doubling; the bodies alone must give 8, with the timed iterations
// of each size, and the file must come back byte for byte.
TEST(SweepFixture, ReadsAsASweepOfEightSizesPerDoubling) {
  const std::string csv = ReadFile(std::string(TRELLION_TEST_DATA) + "/" + SweepFile);
  const TRunResults results = ReadResultsCsv(csv);
  EXPECT_EQ(results.memSize, SweepMax);
  EXPECT_EQ(results.perOctave, 8);
  for (int k = 0; k < PatternCount; ++k) {
    SCOPED_TRACE("pattern " + std::to_string(k));
    EXPECT_TRUE(results.measured[k]);
    EXPECT_EQ(results.forms[k], TKernelFormId::X86_64);
    EXPECT_EQ(results.sweeps[k], LogSweep(SweepMax, 8, Patterns[k]));
  }
  EXPECT_EQ(WriteResultsCsv(results), csv);
}

// The machine the fixture was made on, as a run records it: a Zen 5 core under a hypervisor,
// which reports its caches and both levels of its instruction TLB with 64 entries.
TRunContext Zen5Context() {
  TRunContext context;
  context.caches = {{1, TCacheKind::Instruction, 32 * KiB},
                    {1, TCacheKind::Data, 48 * KiB},
                    {2, TCacheKind::Unified, 1 * MiB},
                    {3, TCacheKind::Unified, 32 * MiB}};
  context.identity = TProcessorIdentity{AmdVendor, 0x1A, 0x02, 1, true, std::nullopt, "Zen 5"};
  context.tlbs = {{1, TCacheKind::Instruction, Page4KiB, 64},
                  {2, TCacheKind::Instruction, Page4KiB, 64}};
  context.sweep = TSweepContext{1, 4096, "madvise"};
  return context;
}

// Steps past the caches are named after the structures the processor is known to have: the op
// cache of 6 K instructions for the short instructions, the L1i for the longest, the L2, and the
// reach of the L2 instruction TLB, which the hypervisor reports wrongly.
TEST(SweepFixture, StepsAreNamedAfterTheFrontEndsStructures) {
  TRunResults results = SweepFixture();
  results.context = Zen5Context();
  const std::string text = SummaryOf(results);
  for (const char* line : {
           "Front end: Zen 5 (AuthenticAMD family 0x1A model 0x02 stepping 1)",
           // Onsets of the run's own samples, eight to a doubling: the last sample before each
           // fall, up to 9 % short of where refinement would place it.
           "  step from 11.3 KiB to 12.3 KiB: IPC fell from 7.18 to 6.65 (-7.4%); op cache 6 K "
           "instructions on Zen 5 (published): onset 5,792 instructions, -5.7 %\n",
           // An entry limit: 1,024 entries of four 3-byte instructions to a 64-byte line.
           "  step from 16.0 KiB to 17.4 KiB: IPC fell from 7.23 to 6.59 (-8.8%); op cache 6 K "
           "instructions on Zen 5 (published): onset 5,461 instructions, -11.1 %\n",
           "  step from 32.0 KiB to 38.1 KiB: IPC fell from 5.43 to 4.10 (-24.4%); L1i 32 KiB on "
           "Zen 5 (published): onset 32.0 KiB, 0.0 %\n",
           // ADD leaves its level long before the L2 is full: the fall is gradual from 664 KiB.
           "  step from 664.0 KiB to 1.2 MiB: IPC fell from 4.10 to 1.77 (-56.9%); no reported "
           "cache or TLB, nor a published structure of Zen 5 lies within a quarter of this size\n",
           "  step from 8.0 MiB to 12.3 MiB: IPC fell from 1.58 to 0.20 (-87.1%); L2 iTLB 2,048 "
           "pages \u00d7 4 KiB = 8 MiB on Zen 5 (published; the processor reports 64): onset 8.0 "
           "MiB, 0.0 %\n",
           "  step from 939.0 KiB to 1.0 MiB: IPC fell from 6.89 to 6.46 (-6.3%); L2 1 MiB "
           "(reported): onset 939.0 KiB, -8.3 %\n",
           "  step from 4.0 KiB to 4.4 KiB: IPC fell from 11.30 to 6.89 (-39.0%); no reported "
           "cache or TLB, nor a published structure of Zen 5 lies within a quarter of this size\n",
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
}

// A processor the table does not know: steps are named after what it reports only, and the
// summary says why.
TEST(SweepFixture, AnUnknownProcessorsStepsAreNamedAfterWhatItReports) {
  TRunResults results = SweepFixture();
  results.context = Zen5Context();
  results.context->identity = TProcessorIdentity{AmdVendor, 0x1A, 0x30, 0, true, std::nullopt, ""};
  const std::string text = SummaryOf(results);
  EXPECT_NE(text.find("The processor (AuthenticAMD family 0x1A model 0x30 stepping 0) is not in "
                      "the table of known front ends"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("op cache"), std::string::npos) << text;
  EXPECT_NE(text.find("(-24.4%); L1i 32 KiB (reported): onset 32.0 KiB, 0.0 %\n"),
            std::string::npos)
      << text;
}

struct TSweepStep {
  const char* name;
  int pattern;
  int fromBytes, toBytes;  // where the first sample of the new level lies
  double before, after;    // instructions per tick on either side
  double tolerance;        // of each level, as a fraction of it
};

class SweepStepTest : public testing::TestWithParam<TSweepStep> {};

TEST_P(SweepStepTest, FindsTheLevelThatTheCurveShows) {
  const TSweepStep& row = GetParam();
  const TRunResults results = SweepFixture();
  const TStepAnalysis analysis = AnalyseSeries(results, row.pattern);
  std::vector<TStep> inRange;
  std::string found;
  for (const TStep& step : analysis.steps) {
    const int body =
        results.sweeps[row.pattern].at(static_cast<std::size_t>(step.sample)).bodyBytes;
    found += " " + std::to_string(body);
    if (body >= row.fromBytes && body <= row.toBytes) inRange.push_back(step);
  }
  ASSERT_EQ(inRange.size(), 1u) << "steps at" << found << " bytes";
  EXPECT_TRUE(inRange[0].Fell());
  EXPECT_NEAR(inRange[0].before, row.before, row.tolerance * row.before);
  EXPECT_NEAR(inRange[0].after, row.after, row.tolerance * row.after);
}

// Levels read off the curves: the micro-op cache (NOP at 4 KiB), the 32 KiB L1i and the 1 MiB L2
// (ADD, and NOP by less), the smaller falls of SUB and LEA at 12 and 16 KiB, and the last-level
// cache, which every pattern outgrows between 8 and 16 MiB. Levels on a slope, or in the noisier
// counts past 1 MiB, are held more loosely; past 1 MiB ADD holds about 1.75 up to 2 MiB.
INSTANTIATE_TEST_SUITE_P(
    RealSweep, SweepStepTest,
    testing::Values(TSweepStep{"NopMicroOpCache", 0, 4 * KiB, 8 * KiB, 11.3, 6.9, 0.03},
                    TSweepStep{"AddL1i", 5, 32 * KiB, 64 * KiB, 5.5, 4.1, 0.03},
                    TSweepStep{"SubNear12k", 1, 11 * KiB, 14 * KiB, 7.18, 6.64, 0.03},
                    TSweepStep{"LeaNear16k", 2, 14 * KiB, 18 * KiB, 7.19, 6.59, 0.03},
                    TSweepStep{"AddL2", 5, 900 * KiB, 1200 * KiB, 4.1, 1.75, 0.1},
                    TSweepStep{"NopL2", 0, 900 * KiB, 1200 * KiB, 6.89, 6.38, 0.03},
                    TSweepStep{"NopLastLevel", 0, 8 * MiB, 16 * MiB, 3.3, 0.88, 0.1},
                    TSweepStep{"SubLastLevel", 1, 8 * MiB, 16 * MiB, 5.25, 0.43, 0.1},
                    TSweepStep{"LeaLastLevel", 2, 8 * MiB, 16 * MiB, 3.4, 0.29, 0.1},
                    TSweepStep{"LoadLastLevel", 3, 8 * MiB, 16 * MiB, 4.7, 0.65, 0.1},
                    TSweepStep{"LoadDisp8LastLevel", 4, 8 * MiB, 16 * MiB, 3.35, 0.43, 0.1},
                    TSweepStep{"AddLastLevel", 5, 8 * MiB, 16 * MiB, 1.6, 0.2, 0.1}),
    [](const testing::TestParamInfo<TSweepStep>& info) { return info.param.name; });

}  // namespace
}  // namespace trellion

namespace trellion {
namespace {

// A default sweep of this project's Zen 5 host, refined: SUB's op-cache step lies at its refined
// onset, within a refined sample (1.1 %) of the 6 K instructions AMD publishes, and the refined
// sizes survive the CSV form.
TEST(SweepFixture, ARefinedRunPlacesTheOpCacheAtItsPublishedSize) {
  const TRunResults results =
      ReadResultsJson(ReadFile(std::string(TRELLION_TEST_DATA) + "/zen5-sweep-refined.json"));
  const int sub = 1;
  ASSERT_FALSE(results.refined[sub].empty());
  bool named = false;
  for (const TStep& step : AnalyseSeries(results, sub).steps) {
    const TStepFacts facts = StepFactsOf(results, sub, step);
    if (!facts.name || facts.name->structure != "op cache") continue;
    named = true;
    EXPECT_TRUE(facts.refined);
    ASSERT_TRUE(facts.deviation);
    EXPECT_LE(std::abs(*facts.deviation), 1.1) << facts.measured;
    EXPECT_LT(facts.onset, facts.end);
  }
  EXPECT_TRUE(named);
  const TRunResults csv = ReadResultsCsv(WriteResultsCsv(results));
  EXPECT_EQ(csv.sweeps, results.sweeps);
  EXPECT_EQ(csv.refined, results.refined);
}

}  // namespace
}  // namespace trellion
