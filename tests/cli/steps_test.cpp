#include "cli/steps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace trellion {
namespace {

constexpr int Samples = 513;
constexpr double BytesPerSample = 256;  // a 128 KB run of one-byte instructions

struct TBend {
  int sample;       // the corner: the last sample on the old slope
  double slope;     // ticks per byte after it
  double jump = 0;  // ticks added just after it, as when a loop starts to miss on every line
};

struct TSeriesShape {
  double firstSlope = 1.0;
  std::vector<TBend> bends;
  double noise = 0;  // standard deviation of the multiplicative noise, as a fraction
  int spikeAt = -1;  // one sample multiplied by spikeFactor, if >= 0
  double spikeFactor = 3;
  double drift = 0;  // correlation of the noise from one sample to the next
};

std::vector<double> BodySizes() {
  std::vector<double> x(Samples);
  for (int i = 0; i < Samples; ++i) x[i] = i * BytesPerSample;
  return x;
}

// A continuous piecewise-linear tick curve with a fixed loop overhead, noise and an optional spike.
std::vector<double> Ticks(const TSeriesShape& shape, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0.0, shape.noise);
  std::vector<double> y(Samples);
  double value = 40, slope = shape.firstSlope, error = 0;
  std::size_t bend = 0;
  for (int i = 0; i < Samples; ++i) {
    if (i > 0) {
      if (bend < shape.bends.size() && shape.bends[bend].sample == i - 1) {
        value += shape.bends[bend].jump;
        slope = shape.bends[bend++].slope;
      }
      value += slope * BytesPerSample;
    }
    if (shape.noise > 0) {
      error = shape.drift * error + std::sqrt(1 - shape.drift * shape.drift) * noise(random);
    }
    y[i] = value * (1 + error);
  }
  if (shape.spikeAt >= 0) y[shape.spikeAt] *= shape.spikeFactor;
  return y;
}

struct TStepCase {
  std::string name;
  TSeriesShape shape;
  std::vector<int> expectedSteps;  // corners where a rise was made
};

void PrintTo(const TStepCase& row, std::ostream* out) {
  *out << row.name;
}

class StepFinderTest : public testing::TestWithParam<TStepCase> {};

TEST_P(StepFinderTest, FindsTheRisesThatWereMadeAndNoOthers) {
  const TStepCase& row = GetParam();
  const std::vector<double> x = BodySizes();
  for (unsigned seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const TStepAnalysis analysis = FindSteps(x, Ticks(row.shape, seed));
    std::string found;
    for (const TStep& step : analysis.steps) found += " " + std::to_string(step.sample);
    ASSERT_EQ(analysis.steps.size(), row.expectedSteps.size()) << "steps at" << found;
    for (std::size_t s = 0; s < row.expectedSteps.size(); ++s) {
      const TStep& step = analysis.steps[s];
      EXPECT_NEAR(step.sample, row.expectedSteps[s], 2);
      EXPECT_EQ(step.bodyBytes, x[step.sample]);
      EXPECT_GT(step.slopeAfter, step.slopeBefore * (1 + MinSlopeChange));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Synthetic, StepFinderTest,
    testing::Values(
        TStepCase{"SlopeDoublesAt128WithHalfAPercentNoise", {1.0, {{128, 2.0}}, 0.005}, {128}},
        TStepCase{"TwoCacheLevels", {0.5, {{64, 1.5}, {320, 4.0}}, 0.005}, {64, 320}},
        TStepCase{"ThirtyPercentRiseWithLittleNoise", {1.0, {{200, 1.3}}, 0.002}, {200}},
        TStepCase{
            "SlopeAndLevelJumpTogether", {1.0, {{200, 2.0, 200 * BytesPerSample}}, 0.005}, {200}},
        TStepCase{"RiseHeldForTwelveSamplesAtTheEnd", {1.0, {{500, 3.0}}, 0.002}, {500}},
        TStepCase{"RiseRightAfterTheFirstSamples", {0.25, {{10, 1.0}}, 0.01}, {10}},
        TStepCase{"SpikeBesideAStep", {1.0, {{256, 2.0}}, 0.005, 252, 4.0}, {256}},
        TStepCase{"StraightLineWith3PercentNoise", {1.0, {}, 0.03}, {}},
        TStepCase{"StraightLineWith5PercentNoise", {1.0, {}, 0.05}, {}},
        TStepCase{"StraightLineWithDriftingNoise", {1.0, {}, 0.02, -1, 3, 0.5}, {}},
        TStepCase{"SingleSpikeOnAStraightLine", {1.0, {}, 0.0, 300, 5.0}, {}},
        TStepCase{"SingleSpikeNearTheEndOfANoisyLine", {1.0, {}, 0.02, 508, 5.0}, {}},
        TStepCase{"TenPercentRiseIsBelowTheThreshold", {1.0, {{256, 1.1}}, 0.0}, {}},
        TStepCase{"RiseHeldForOnlyFiveSamples", {1.0, {{507, 3.0}}, 0.0}, {}},
        TStepCase{"FallingSlopeIsNoStep", {2.0, {{256, 1.0}}, 0.01}, {}}),
    [](const testing::TestParamInfo<TStepCase>& info) { return info.param.name; });

TEST(StepFinder, SegmentsCoverEverySampleAndCarryTheSlopesOnEachSide) {
  const std::vector<double> x = BodySizes();
  const TStepAnalysis analysis = FindSteps(x, Ticks({1.0, {{128, 2.0}, {384, 5.0}}, 0.0}, 1));
  ASSERT_EQ(analysis.segments.size(), 3u);
  EXPECT_EQ(analysis.segments.front().first, 0);
  EXPECT_EQ(analysis.segments.back().last, Samples - 1);
  for (std::size_t j = 1; j < analysis.segments.size(); ++j) {
    EXPECT_EQ(analysis.segments[j].first, analysis.segments[j - 1].last + 1);
  }
  ASSERT_EQ(analysis.steps.size(), 2u);
  EXPECT_NEAR(analysis.steps[0].slopeBefore, 1.0, 0.05);
  EXPECT_NEAR(analysis.steps[0].slopeAfter, 2.0, 0.05);
  EXPECT_NEAR(analysis.steps[1].slopeBefore, 2.0, 0.05);
  EXPECT_NEAR(analysis.steps[1].slopeAfter, 5.0, 0.05);
}

TEST(StepFinder, ShortAndEmptySeriesHaveNoSteps) {
  const std::vector<double> x{0, 8, 16, 24, 32};
  const std::vector<double> y{10, 90, 170, 900, 2000};
  const TStepAnalysis shortSeries = FindSteps(x, y);
  EXPECT_TRUE(shortSeries.steps.empty());
  ASSERT_EQ(shortSeries.segments.size(), 1u);
  EXPECT_EQ(shortSeries.segments[0].last, 4);
  EXPECT_TRUE(FindSteps({}, {}).segments.empty());
}

TEST(StepFinder, RejectsMismatchedOrUnorderedBodySizes) {
  const std::vector<double> y{1, 2, 3};
  const std::vector<double> tooFew{0, 8};
  const std::vector<double> unordered{0, 16, 8};
  EXPECT_THROW(FindSteps(tooFew, y), std::invalid_argument);
  EXPECT_THROW(FindSteps(unordered, y), std::invalid_argument);
}

}  // namespace
}  // namespace trellion
