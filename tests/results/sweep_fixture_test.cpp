#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "measure/sweep.h"
#include "results/analysis.h"
#include "results/results_csv.h"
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
    const int body = StepBodyBytes(results, row.pattern, step);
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
