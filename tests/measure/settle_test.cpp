#include "measure/settle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "measure/result_store.h"

namespace trellion {
namespace {

// Eight samples of one pass: `base` counts, each sample slowed by its factor.
TTickSeries Pass(std::vector<double> factors) {
  const std::uint32_t base[] = {1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000};
  TTickSeries pass;
  for (std::size_t i = 0; i < factors.size(); ++i) {
    pass.push_back(static_cast<std::uint32_t>(base[i] * factors[i]));
  }
  return pass;
}

// A pass slowed evenly by `factor`.
TTickSeries Even(double factor) {
  return Pass(std::vector<double>(8, factor));
}

// Pass p of a machine whose noise moves from sample to sample: sample i is slowed by 5 % times
// (i + p) mod 4. Four such passes run alike: each has every sample's spread once.
TTickSeries Noisy(int p) {
  std::vector<double> factors;
  for (int i = 0; i < 8; ++i) factors.push_back(1 + 0.05 * ((i + p) % 4));
  return Pass(factors);
}

// Passes back to back from time 0, each taking its seconds.
std::vector<TPassTime> InARow(const std::vector<double>& seconds) {
  std::vector<TPassTime> times;
  double at = 0;
  for (const double each : seconds) {
    times.push_back({at, at + each});
    at += each;
  }
  return times;
}

TEST(Settle, ExcessBestAndSpreadsWorkedByHand) {
  const std::vector<TTickSeries> passes = {{110, 100, 0, 100}, {100, 103, 0, 0}, {105, 110, 7, 0}};
  EXPECT_EQ(BestCounts(passes), (TTickSeries{100, 100, 7, 100}));
  // Sample medians 105, 103, 7, 100. Levels: pass 0 the median of 110/105, 100/103 and 100/100,
  // which is 1; pass 1 the mean of 100/105 and 103/103, 0.97619; pass 2 that of 105/105,
  // 110/103 and 7/7, 1. Excesses over the least level: 1/0.97619 - 1 = 0.02439, 0, 0.02439.
  const std::vector<double> excesses = PassExcesses(passes);
  ASSERT_EQ(excesses.size(), 3u);
  EXPECT_NEAR(excesses[0], 1 / ((100.0 / 105 + 1) / 2) - 1, 1e-12);
  EXPECT_EQ(excesses[1], 0);
  EXPECT_NEAR(excesses[2], excesses[0], 1e-12);
  EXPECT_TRUE(PassExcesses({}).empty());
  // Second best over best: 105/100, 103/100; one count only, and one: no spread.
  const std::vector<double> spreads = SampleSpreads(passes);
  ASSERT_EQ(spreads.size(), 4u);
  EXPECT_NEAR(spreads[0], 0.05, 1e-12);
  EXPECT_NEAR(spreads[1], 0.03, 1e-12);
  EXPECT_EQ(spreads[2], 0);
  EXPECT_EQ(spreads[3], 0);
  EXPECT_TRUE(SampleSpreads({}).empty());
  EXPECT_EQ(Median(std::span<const double>{}), 0);
  EXPECT_EQ(Median(std::vector<double>{3, 1, 2, 10}), 2.5);
}

// Recorded pass tables, passes in the order measured: after each, whether settling goes on.
TEST(Settle, GoesOnUntilTwoPassesAreUndisturbedOrACapIsReached) {
  struct TRow {
    const char* name;
    std::vector<TTickSeries> passes;
    std::vector<double> seconds;  // each pass's time
    int maxPasses;
    std::vector<bool> goesOn;  // after each pass
  };
  const std::vector<TRow> rows = {
      {"undisturbed", {Even(1.0), Even(1.004)}, {1, 1}, 16, {true, false}},
      {"bimodal",
       {Even(1.19), Even(1.0), Even(1.21), Even(1.005)},
       {1, 1, 1, 1},
       16,
       {true, true, true, false}},
      {"disturbed first, then two undisturbed",
       {Even(1.2), Even(1.0), Even(1.0)},
       {1, 1, 1},
       16,
       {true, true, false}},
      {"noise that moves from sample to sample evens out",
       {Noisy(0), Noisy(1), Noisy(2), Noisy(3)},
       {1, 1, 1, 1},
       16,
       {true, true, true, false}},
      {"all disturbed, capped by passes",
       {Even(1.3), Even(1.0), Even(1.2), Even(1.1)},
       {1, 1, 1, 1},
       4,
       {true, true, true, false}},
      {"all disturbed, capped by time",
       {Even(1.3), Even(1.0), Even(1.2), Even(1.1)},
       {1, 4, 4.5, 0.5},
       16,
       {true, true, true, false}},
  };
  for (const TRow& row : rows) {
    const TPassRule rule = TPassRule::Settling(row.maxPasses, 0);
    const std::vector<TPassTime> times = InARow(row.seconds);
    for (std::size_t made = 1; made <= row.passes.size(); ++made) {
      EXPECT_EQ(
          NeedsAnotherPass(rule, std::span(row.passes.data(), made), std::span(times.data(), made)),
          row.goesOn[made - 1])
          << row.name << ", after pass " << made;
    }
  }
}

// Recorded series of 20 ms passes with their start times, against the rule over 3 s: two
// undisturbed passes must lie 1 s apart, within a span of 3 s, so that one slow burst covering
// passes in a row cannot pose as settled.
TEST(Settle, OverTimeUndisturbedPassesMustLieApartInASpanOfTheMinimum) {
  struct TRow {
    const char* name;
    std::vector<double> slowdowns;  // of each pass
    std::vector<double> starts;     // s
    int maxPasses;
    std::vector<bool> goesOn;          // after each pass
    std::vector<double> seconds = {};  // each pass's time; 20 ms where not given
  };
  const std::vector<TRow> rows = {
      {"quiet: fast passes 1 s apart, span reached",
       {1.0, 1.0, 1.0, 1.003},
       {0, 1, 2, 3},
       16,
       {true, true, true, false}},
      {"a burst shorter than the spacing: its pass is left out",
       {1.0, 1.3, 1.0, 1.0},
       {0, 1, 2, 3},
       16,
       {true, true, true, false}},
      {"a burst longer than the spacing: the fast passes are too close",
       {1.3, 1.3, 1.3, 1.0, 1.0},
       {0, 1, 2, 3, 3.3},
       16,
       {true, true, true, true, true}},
      {"fast passes in a row within one moment do not settle",
       {1.0, 1.0, 1.0},
       {0, 0.02, 0.04},
       16,
       {true, true, true}},
      {"all slow alike reads settled: a slow regime looks steady from inside",
       {1.3, 1.3, 1.3, 1.3},
       {0, 1, 2, 3},
       16,
       {true, true, true, false}},
      {"all disturbed, capped by passes",
       {1.3, 1.0, 1.3, 1.1},
       {0, 1, 2, 3},
       4,
       {true, true, true, false}},
      {"all disturbed, capped once the passes took ten times the first and span ten times 3 s",
       {1.3, 1.0, 1.2, 1.1},
       {0, 10, 20, 30},
       16,
       {true, true, true, false},
       {0.5, 0.5, 4, 1}},
  };
  for (const TRow& row : rows) {
    const TPassRule rule = TPassRule::Settling(row.maxPasses, 3);
    std::vector<TTickSeries> passes;
    std::vector<TPassTime> times;
    for (std::size_t p = 0; p < row.slowdowns.size(); ++p) {
      passes.push_back(Even(row.slowdowns[p]));
      times.push_back(
          {row.starts[p], row.starts[p] + (row.seconds.empty() ? 0.02 : row.seconds[p])});
      EXPECT_EQ(NeedsAnotherPass(rule, passes, times), row.goesOn[p])
          << row.name << ", after pass " << p + 1;
    }
  }
}

// A pass exactly 1 % slower than the best is within 1 %, whatever the rounding of its excess.
TEST(Settle, APassExactlyOnePercentSlowIsUndisturbed) {
  const std::vector<TTickSeries> passes = {{100, 200, 300}, {101, 202, 303}};
  EXPECT_EQ(UndisturbedPasses(passes), 2);
}

// A size is unsteady only where its best two passes lie more than 2 % apart: 1.5 % and exactly
// 2 % are not.
TEST(Settle, UnsteadySizesAreThoseMoreThanTwoPercentApart) {
  TResultStore store;
  store.measured[0] = true;
  store.passes[0] = {{1000, 1000, 1000, 1000}, {1015, 1020, 1021, 1000}};
  EXPECT_DOUBLE_EQ(SteadinessOf(store)->unsteadyShare, 0.25);
}

TEST(Settle, SteadinessOverTimeWorkedByHand) {
  // Two series; times out of order on purpose. Slow: 1–1.5 and 1.5–2 (one stretch of 1 s, with
  // the other series' slow pass beside it), 4–4.5.
  const std::optional<TSteadinessOverTime> over = SteadinessOverTime({
      {{0, 0.5}, 0},
      {{1.5, 2}, 0.3},
      {{1, 1.5}, 0.2},
      {{2, 2.5}, 0.005},
      {{4, 4.5}, 0.5},
      {{3, 3.5}, 0.01},
  });
  ASSERT_TRUE(over.has_value());
  EXPECT_DOUBLE_EQ(over->spanSeconds, 4.5);
  EXPECT_DOUBLE_EQ(over->fastShare, 0.5);
  EXPECT_DOUBLE_EQ(over->longestSlowSeconds, 1);
  EXPECT_FALSE(SteadinessOverTime({}).has_value());

  // On a clock too coarse to time them, passes weigh one each: two of three undisturbed.
  const std::optional<TSteadinessOverTime> untimed =
      SteadinessOverTime({{{0, 0}, 0}, {{0, 0}, 0.2}, {{0, 0}, 0.005}});
  ASSERT_TRUE(untimed.has_value());
  EXPECT_DOUBLE_EQ(untimed->fastShare, 2.0 / 3);
  EXPECT_DOUBLE_EQ(untimed->spanSeconds, 0);
}

TEST(Settle, AFixedCountMakesExactlyThatManyPasses) {
  const std::vector<TTickSeries> passes = {Even(1.2), Even(1.0), Even(1.1)};
  for (int fixed : {1, 2, 3}) {
    for (std::size_t made = 1; made <= passes.size(); ++made) {
      const std::vector<TPassTime> times = InARow(std::vector<double>(made, 1));
      EXPECT_EQ(NeedsAnotherPass(fixed, std::span(passes.data(), made), times),
                static_cast<int>(made) < fixed)
          << fixed << " passes, after " << made;
    }
  }
}

TEST(Settle, SteadinessSumsThePatternsPasses) {
  TResultStore store;
  EXPECT_FALSE(SteadinessOf(store).has_value()) << "nothing measured";
  store.measured[0] = store.measured[3] = true;
  TTickSeries wide = Even(1.0);
  wide[7] = static_cast<std::uint32_t>(wide[7] * 1.05);  // one sample 5 % apart
  store.passes[0] = {Even(1.0), wide};
  store.passes[3] = {Even(1.2), Even(1.0), Even(1.003)};
  std::optional<TSteadiness> steadiness = SteadinessOf(store);
  ASSERT_TRUE(steadiness.has_value());
  EXPECT_EQ(steadiness->passes, 5);
  EXPECT_EQ(steadiness->undisturbed, 4);
  EXPECT_NEAR(steadiness->disturbedExcess, 0.2, 1e-12);
  EXPECT_TRUE(steadiness->settled);
  EXPECT_DOUBLE_EQ(steadiness->unsteadyShare, 1.0 / 16);

  EXPECT_FALSE(steadiness->overTime.has_value()) << "no pass times";

  // With times, settling over 3 s also asks for undisturbed passes 1 s apart.
  store.passTimes[0] = {{0, 0.1}, {3, 3.1}};
  store.passTimes[3] = {{0.1, 0.2}, {1, 1.1}, {1.5, 1.6}};
  steadiness = SteadinessOf(store, 3);
  EXPECT_FALSE(steadiness->settled) << "pattern 3's undisturbed passes are 0.5 s apart";
  EXPECT_TRUE(SteadinessOf(store, 0.5)->settled) << "0.5 s apart is enough over 0.5 s";
  ASSERT_TRUE(steadiness->overTime.has_value());
  EXPECT_DOUBLE_EQ(steadiness->overTime->spanSeconds, 3.1);
  EXPECT_DOUBLE_EQ(steadiness->overTime->fastShare, 0.8);
  EXPECT_DOUBLE_EQ(steadiness->overTime->longestSlowSeconds, 0.1);

  store.passTimes = {};
  store.passes[3] = {Even(1.2), Even(1.0)};
  EXPECT_FALSE(SteadinessOf(store)->settled) << "pattern 3 has one undisturbed pass";
  store.passes[3].clear();
  EXPECT_FALSE(SteadinessOf(store).has_value()) << "a measured pattern kept no passes";
}

}  // namespace
}  // namespace trellion
