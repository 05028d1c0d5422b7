#include "analysis/steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace trellion {
namespace {

constexpr int Samples = 513;

struct TLevelFrom {
  int sample;   // first sample at this rate
  double rate;  // instructions per tick
};

struct TSeriesShape {
  std::vector<TLevelFrom> levels;  // the first starts at sample 0
  double noise = 0;                // standard deviation of the multiplicative noise, as a fraction
  double drift = 0;                // correlation of the noise from one sample to the next
  int spikeAt = -1;                // one sample multiplied by spikeFactor, if >= 0
  double spikeFactor = 0.5;
  int firstRated = 1;  // samples before it have no rate; sample 0 has an empty body
  // From rampFrom to rampTo the rate moves evenly from the level there to rampRate.
  int rampFrom = -1, rampTo = -1;
  double rampRate = 0;
  // Ticks of an empty loop, added to every sample, with the counter read in steps of 21 ticks,
  // on bodies of 64 instructions per sample: the slow start of a real run at 32 KB.
  double overheadTicks = 0;
};

double LevelAt(const TSeriesShape& shape, int sample) {
  double rate = shape.levels.front().rate;
  for (const TLevelFrom& level : shape.levels) {
    if (sample >= level.sample) rate = level.rate;
  }
  if (shape.rampFrom >= 0 && sample >= shape.rampFrom) {
    const double start = rate;
    const double share =
        std::min(1.0, double(sample - shape.rampFrom) / (shape.rampTo - shape.rampFrom));
    rate = start + share * (shape.rampRate - start);
  }
  return rate;
}

std::vector<double> Rates(const TSeriesShape& shape, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0.0, shape.noise);
  std::vector<double> rates(Samples, 0.0);
  double error = 0;
  for (int i = 0; i < Samples; ++i) {
    double rate = LevelAt(shape, i);
    if (shape.overheadTicks > 0) {
      const double instructions = 64.0 * i;
      const double ticks = std::round((shape.overheadTicks + instructions * 10 / rate) / 21) * 21;
      rate = instructions * 10 / ticks;
    }
    if (shape.noise > 0) {
      error = shape.drift * error + std::sqrt(1 - shape.drift * shape.drift) * noise(random);
    }
    if (i >= shape.firstRated) rates[i] = rate * (1 + error);
  }
  if (shape.spikeAt >= 0) rates[shape.spikeAt] *= shape.spikeFactor;
  return rates;
}

struct TStepCase {
  std::string name;
  TSeriesShape shape;
  std::vector<int> expectedSteps;  // first samples of the new levels
};

void PrintTo(const TStepCase& row, std::ostream* out) {
  *out << row.name;
}

class StepFinderTest : public testing::TestWithParam<TStepCase> {};

TEST_P(StepFinderTest, FindsTheChangesThatWereMadeAndNoOthers) {
  const TStepCase& row = GetParam();
  for (unsigned seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const TStepAnalysis analysis = FindSteps(Rates(row.shape, seed));
    std::string found;
    for (const TStep& step : analysis.steps) found += " " + std::to_string(step.sample);
    ASSERT_EQ(analysis.steps.size(), row.expectedSteps.size()) << "steps at" << found;
    for (std::size_t s = 0; s < row.expectedSteps.size(); ++s) {
      const TStep& step = analysis.steps[s];
      const int expected = row.expectedSteps[s];
      EXPECT_NEAR(step.sample, expected, 2);
      // The levels on either side, as made, away from any transition.
      const double before = LevelAt(row.shape, expected - MinStepRun);
      const double after = LevelAt(row.shape, expected + MinStepRun);
      EXPECT_NEAR(step.before, before, 0.03 * before);
      EXPECT_NEAR(step.after, after, 0.03 * after);
      EXPECT_EQ(step.Fell(), after < before);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Synthetic, StepFinderTest,
    testing::Values(
        TStepCase{"FallAtSample200", {.levels = {{0, 8.0}, {200, 6.0}}, .noise = 0.003}, {200}},
        TStepCase{"RiseAtSample300", {.levels = {{0, 5.0}, {300, 6.0}}, .noise = 0.003}, {300}},
        TStepCase{
            "TwoFalls", {.levels = {{0, 10.0}, {64, 7.0}, {320, 4.0}}, .noise = 0.003}, {64, 320}},
        TStepCase{"FallAndRise",
                  {.levels = {{0, 7.0}, {150, 5.0}, {350, 6.0}}, .noise = 0.003},
                  {150, 350}},
        TStepCase{"ExactFallWithoutNoise", {.levels = {{0, 7.0}, {256, 6.0}}}, {256}},
        TStepCase{"ThreeAndAHalfPercentFall",
                  {.levels = {{0, 7.0}, {256, 6.755}}, .noise = 0.003},
                  {256}},
        TStepCase{"TwoPercentFallIsBelowTheThreshold", {.levels = {{0, 7.0}, {256, 6.86}}}, {}},
        TStepCase{
            "EightSamplesBeforeTheStep", {.levels = {{0, 11.6}, {9, 7.0}}, .noise = 0.003}, {9}},
        // As at 256 KB for NOPs, where the first sample still carries the loop's own cost.
        TStepCase{
            "EightSamplesBeforeTheStepTheFirstLow",
            {.levels = {{0, 11.6}, {9, 7.0}}, .noise = 0.003, .spikeAt = 1, .spikeFactor = 0.8},
            {9}},
        TStepCase{
            "SevenSamplesBeforeTheStep", {.levels = {{0, 11.6}, {8, 7.0}}, .noise = 0.003}, {}},
        TStepCase{
            "EightSamplesAfterTheStep", {.levels = {{0, 7.0}, {505, 5.0}}, .noise = 0.003}, {505}},
        TStepCase{
            "SevenSamplesAfterTheStep", {.levels = {{0, 7.0}, {506, 5.0}}, .noise = 0.003}, {}},
        TStepCase{"SingleSpike", {.levels = {{0, 7.0}}, .noise = 0.003, .spikeAt = 300}, {}},
        TStepCase{"SingleSpikeBesideAStep",
                  {.levels = {{0, 7.0}, {256, 5.0}}, .noise = 0.003, .spikeAt = 252},
                  {256}},
        TStepCase{
            "ThreeSampleDip", {.levels = {{0, 7.0}, {200, 5.0}, {203, 7.0}}, .noise = 0.003}, {}},
        TStepCase{"ThreeSampleTransition",
                  {.levels = {{0, 7.6}, {190, 7.4}, {193, 7.1}}, .noise = 0.003},
                  {192}},
        TStepCase{
            "SlowRampIsNoStep",
            {.levels = {{0, 8.0}}, .noise = 0.003, .rampFrom = 100, .rampTo = 400, .rampRate = 6.0},
            {}},
        TStepCase{"FlatWith5PercentNoise", {.levels = {{0, 7.0}}, .noise = 0.05}, {}},
        TStepCase{
            "FallWith5PercentNoise", {.levels = {{0, 7.0}, {256, 5.0}}, .noise = 0.05}, {256}},
        TStepCase{"FourPercentFallHiddenIn5PercentNoise",
                  {.levels = {{0, 7.0}, {256, 6.72}}, .noise = 0.05},
                  {}},
        TStepCase{"SpikeIn5PercentNoise",
                  {.levels = {{0, 7.0}}, .noise = 0.05, .spikeAt = 300, .spikeFactor = 0.3},
                  {}},
        TStepCase{"DriftingNoise", {.levels = {{0, 7.0}}, .noise = 0.02, .drift = 0.5}, {}},
        TStepCase{"EmptyAtTheStart",
                  {.levels = {{0, 7.0}, {100, 5.0}}, .noise = 0.003, .firstRated = 40},
                  {100}},
        TStepCase{"EmptyAtTheStartThenEightSamples",
                  {.levels = {{0, 7.0}, {48, 5.0}}, .noise = 0.003, .firstRated = 40},
                  {48}},
        TStepCase{"LoopOverheadAtSmallBodiesIsNoStep",
                  {.levels = {{0, 11.6}}, .noise = 0.003, .overheadTicks = 63},
                  {}},
        TStepCase{"FallAfterTheLoopOverhead",
                  {.levels = {{0, 11.6}, {66, 7.0}}, .noise = 0.003, .overheadTicks = 63},
                  {66}}),
    [](const testing::TestParamInfo<TStepCase>& info) { return info.param.name; });

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t half = values.size() / 2;
  return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

TEST(StepFinder, LevelsHoldEveryRatedSampleInOrderAtTheirMedians) {
  std::vector<double> rates =
      Rates({.levels = {{0, 10.0}, {128, 5.0}, {384, 8.0}}, .noise = 0.003, .firstRated = 4}, 1);
  rates[200] = 0;  // a sample without a rate inside a level
  const TStepAnalysis analysis = FindSteps(rates);
  ASSERT_EQ(analysis.levels.size(), 3u);
  EXPECT_EQ(analysis.levels.front().first, 4);
  EXPECT_EQ(analysis.levels.back().last, Samples - 1);
  for (std::size_t j = 0; j < analysis.levels.size(); ++j) {
    const TLevel& level = analysis.levels[j];
    if (j > 0) {
      EXPECT_EQ(level.first, analysis.levels[j - 1].last + 1);
    }
    std::vector<double> own;
    for (int i = level.first; i <= level.last; ++i) {
      if (rates[i] > 0) own.push_back(rates[i]);
    }
    EXPECT_DOUBLE_EQ(level.rate, Median(own));
  }
  ASSERT_EQ(analysis.steps.size(), 2u);
  EXPECT_EQ(analysis.steps[0].sample, analysis.levels[1].first);
  EXPECT_EQ(analysis.steps[0].before, analysis.levels[0].rate);
  EXPECT_EQ(analysis.steps[0].after, analysis.levels[1].rate);
  EXPECT_TRUE(analysis.steps[0].Fell());
  EXPECT_EQ(analysis.steps[1].before, analysis.levels[1].rate);
  EXPECT_FALSE(analysis.steps[1].Fell());
}

TEST(StepFinder, EdgeRatesAreMediansThatOneDisturbedSampleDoesNotMove) {
  // The first and last EdgeRun rated samples spread evenly over 49 to 51 and 49.5 to 51.5 in a
  // scrambled order, 50 between them, and one sample at each end far off.
  std::vector<double> rates(Samples, 50.0);
  rates[0] = 0;
  for (int k = 0; k < EdgeRun; ++k) {
    rates[1 + (k * 7) % EdgeRun] = 49 + 2.0 * k / (EdgeRun - 1);
    rates[Samples - EdgeRun + (k * 11) % EdgeRun] = 49.5 + 2.0 * k / (EdgeRun - 1);
  }
  rates[5] = 1000;
  rates[Samples - 3] = 0.001;
  const TStepAnalysis analysis = FindSteps(rates);
  ASSERT_TRUE(analysis.steps.empty());
  EXPECT_DOUBLE_EQ(analysis.atSmallest,
                   Median(std::vector<double>(rates.begin() + 1, rates.begin() + 1 + EdgeRun)));
  EXPECT_DOUBLE_EQ(analysis.atLargest,
                   Median(std::vector<double>(rates.end() - EdgeRun, rates.end())));
  EXPECT_NEAR(analysis.atSmallest, 50.0, 0.1);
  EXPECT_NEAR(analysis.atLargest, 50.5, 0.1);
}

TEST(StepFinder, EdgeRatesStopAtTheFirstAndLastStep) {
  // Eight samples of 11.6 before a step, as at 256 KB for NOPs, and eight of 3.0 after the last.
  const std::vector<double> rates =
      Rates({.levels = {{0, 11.6}, {9, 7.0}, {Samples - MinStepRun, 3.0}}, .noise = 0.001}, 1);
  const TStepAnalysis analysis = FindSteps(rates);
  ASSERT_EQ(analysis.steps.size(), 2u);
  EXPECT_NEAR(analysis.atSmallest, 11.6, 0.05);
  EXPECT_NEAR(analysis.atLargest, 3.0, 0.02);
}

TEST(StepFinder, SeriesWithFewOrNoRates) {
  const TStepAnalysis empty = FindSteps({});
  EXPECT_TRUE(empty.levels.empty());
  EXPECT_TRUE(empty.steps.empty());
  EXPECT_EQ(empty.atSmallest, 0);
  EXPECT_EQ(empty.atLargest, 0);

  const std::vector<double> none(Samples, 0.0);
  EXPECT_TRUE(FindSteps(none).levels.empty());

  const std::vector<double> few{0, 2, 4, 8, 16, 32};
  const TStepAnalysis fewRates = FindSteps(few);
  EXPECT_TRUE(fewRates.steps.empty());
  ASSERT_EQ(fewRates.levels.size(), 1u);
  EXPECT_EQ(fewRates.levels[0].first, 1);
  EXPECT_EQ(fewRates.levels[0].last, 5);
  EXPECT_EQ(fewRates.levels[0].rate, 8);
  EXPECT_EQ(fewRates.atSmallest, 8);
}

// A clean fall of 5 % at sample 200 is a step only where the run's best two passes agree more
// closely than that on both of its levels.
TEST(StepFinder, AStepMustExceedTheRunsOwnSpreadOnBothLevels) {
  std::vector<double> rates(Samples, 10.0);
  for (int i = 200; i < Samples; ++i) rates[i] = 9.5;
  rates[0] = 0;
  struct TRow {
    const char* name;
    double spreadBefore, spreadAfter;
    bool step;
  };
  for (const TRow& row : std::vector<TRow>{{"spreads unknown", -1, -1, true},
                                           {"passes 2 % apart", 0.02, 0.02, true},
                                           {"passes 8 % apart before", 0.08, 0.01, false},
                                           {"passes 8 % apart after", 0.01, 0.08, false}}) {
    std::vector<double> spreads;
    if (row.spreadBefore >= 0) {
      for (int i = 0; i < Samples; ++i)
        spreads.push_back(i < 200 ? row.spreadBefore : row.spreadAfter);
    }
    const TStepAnalysis analysis = FindSteps(rates, TSampleOrder::BySize, spreads);
    EXPECT_EQ(analysis.steps.size(), row.step ? 1u : 0u) << row.name;
  }
  EXPECT_THROW(FindSteps(rates, TSampleOrder::BySize, std::vector<double>(Samples - 1, 0.0)),
               std::invalid_argument);
}

// A log-spaced run at 4 counts per doubling: a level of a doubling is 4 samples. A rise there
// is a step once a level of 4 samples is asked for, and still no bump of 2 samples is.
TEST(StepFinder, LevelsOfADoublingAtFewSamplesToIt) {
  std::vector<double> rates(24, 4.0);
  for (int i = 16; i < 20; ++i) rates[i] = 1.0;
  rates[8] = rates[9] = 2.0;
  EXPECT_TRUE(FindSteps(rates).steps.empty());
  const TStepAnalysis analysis = FindSteps(rates, TSampleOrder::Shuffled, {}, StepRunFor(4));
  ASSERT_EQ(analysis.steps.size(), 2u);
  EXPECT_EQ(analysis.steps[0].sample, 16);
  EXPECT_EQ(analysis.steps[1].sample, 20);
  EXPECT_EQ(analysis.atLargest, 4.0);
  EXPECT_THROW(FindSteps(rates, TSampleOrder::Shuffled, {}, 1), std::invalid_argument);
}

TEST(StepFinder, RejectsRatesThatAreNotNumbers) {
  std::vector<double> rates(20, 5.0);
  rates[7] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_THROW(FindSteps(rates), std::invalid_argument);
  rates[7] = std::numeric_limits<double>::infinity();
  EXPECT_THROW(FindSteps(rates), std::invalid_argument);
  rates[7] = -1;
  EXPECT_NO_THROW(FindSteps(rates)) << "a rate of 0 or less marks a sample without one";
}

}  // namespace
}  // namespace trellion

namespace trellion {
namespace {

// The spread at each end is taken over the samples its rate is taken from: samples without a
// rate (a jump run's chains too short to rate) have spreads of their own, which must not count.
TEST(FindSteps, EndSpreadsComeFromTheSamplesOfTheEndRates) {
  std::vector<double> rates(100, 2.0), spreads(100, 0.01);
  for (int i = 0; i < 20; ++i) {
    rates[i] = 0;  // no rate
    spreads[i] = 0.5;
  }
  for (int i = 80; i < 100; ++i) spreads[i] = 0.04;
  const TStepAnalysis analysis = FindSteps(rates, TSampleOrder::Shuffled, spreads);
  EXPECT_EQ(analysis.atSmallest, 2.0);
  EXPECT_DOUBLE_EQ(analysis.spreadAtSmallest, 0.01);
  // The last 32 rated samples: 12 at 1 %, 20 at 4 %.
  EXPECT_DOUBLE_EQ(analysis.spreadAtLargest, 0.04);
  EXPECT_EQ(FindSteps(rates).spreadAtSmallest, 0) << "no spreads";
}

// A level holds MinStepRun samples on each side of a step, or in a log-spaced run with fewer to a
// doubling a doubling's worth, but never fewer than ShortestStepRun: a run of one count per
// doubling still finds its steps.
TEST(FindSteps, TheRunLengthFollowsTheSamplesPerDoubling) {
  const struct {
    int perOctave;
    int run;
  } rows[] = {{0, 8}, {1, 4}, {2, 4}, {4, 4}, {6, 6}, {8, 8}, {16, 8}, {64, 8}};
  for (const auto& row : rows) EXPECT_EQ(StepRunFor(row.perOctave), row.run) << row.perOctave;
  // At one count per doubling from 1 to 64 Ki jumps: a step after the 9th count, four on each side.
  std::vector<double> rates(17, 2.0);
  for (int i = 9; i < 17; ++i) rates[i] = 1.0;
  const TStepAnalysis analysis = FindSteps(rates, TSampleOrder::Shuffled, {}, StepRunFor(1));
  ASSERT_EQ(analysis.steps.size(), 1u);
  EXPECT_EQ(analysis.steps[0].sample, 9);
}

}  // namespace
}  // namespace trellion

namespace trellion {
namespace {

struct TPlacementCase {
  std::string name;
  TSeriesShape shape;
  int onset;  // the last sample on the level before
  int end;    // the first sample on the new level
  // How many samples further into the slope each may lie: as far as the slope takes to leave
  // the levels' noise.
  int slack = 1;
};

void PrintTo(const TPlacementCase& row, std::ostream* out) {
  *out << row.name;
}

class StepPlacementTest : public testing::TestWithParam<TPlacementCase> {};

// A step's onset is the last sample still on the level before, its end the first on the new
// level, however the level finder splits the slope between them.
TEST_P(StepPlacementTest, OnsetAndEndBracketTheChange) {
  const TPlacementCase& row = GetParam();
  for (unsigned seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const TStepAnalysis analysis = FindSteps(Rates(row.shape, seed));
    ASSERT_EQ(analysis.steps.size(), 1u);
    const TStep& step = analysis.steps.front();
    EXPECT_GE(step.onset, row.onset - 1);
    EXPECT_LE(step.onset, row.onset + row.slack);
    EXPECT_GE(step.end, row.end - row.slack);
    EXPECT_LE(step.end, row.end + 1);
    EXPECT_LT(step.onset, step.end);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Synthetic, StepPlacementTest,
    testing::Values(
        TPlacementCase{"SharpFall", {.levels = {{0, 8.0}, {200, 6.0}}, .noise = 0.003}, 199, 200},
        TPlacementCase{"SharpRise", {.levels = {{0, 5.0}, {300, 6.0}}, .noise = 0.003}, 299, 300},
        // Replacement that is not strict LRU: the rate falls over two thirds of a doubling.
        TPlacementCase{
            "GradualFall",
            {.levels = {{0, 8.0}}, .noise = 0.003, .rampFrom = 200, .rampTo = 216, .rampRate = 6.0},
            200,
            216},
        TPlacementCase{
            "GradualFallIn2PercentNoise",
            {.levels = {{0, 8.0}}, .noise = 0.02, .rampFrom = 200, .rampTo = 210, .rampRate = 5.0},
            200,
            210,
            2}),
    [](const testing::TestParamInfo<TPlacementCase>& info) { return info.param.name; });

TEST(PlaceStep, FindsTheOnsetAndEndAmongDenserSamples) {
  // A coarse step from sample 2 to 4, with refined samples between: the rate holds to sample 5
  // and has fallen from sample 6 on; a sample without a rate is passed over.
  const std::vector<double> rates{8, 8, 8, 8.02, 7.99, 8.01, 6.01, 0, 5.99, 6, 6};
  TStep step{9, 8.0, 6.0};
  step.tolerance = 0.01;
  PlaceStep(rates, 2, 8, 9, step);
  EXPECT_EQ(step.onset, 5);
  EXPECT_EQ(step.end, 6);

  // Where no sample between reaches either level, the bounds given stand.
  const std::vector<double> between{8, 7, 7, 7, 6};
  PlaceStep(between, 0, 3, 4, step);
  EXPECT_EQ(step.onset, 0);
  EXPECT_EQ(step.end, 4);
}

}  // namespace
}  // namespace trellion
