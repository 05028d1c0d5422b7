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
// (i + p) mod 4. Of two such passes one is always undisturbed; of three or four, none is.
TTickSeries Noisy(int p) {
  std::vector<double> factors;
  for (int i = 0; i < 8; ++i) factors.push_back(1 + 0.05 * ((i + p) % 4));
  return Pass(factors);
}

TEST(Settle, ExcessBestAndSpreadsWorkedByHand) {
  const std::vector<TTickSeries> passes = {{110, 100, 0, 100}, {100, 103, 0, 0}, {105, 110, 7, 0}};
  EXPECT_EQ(BestCounts(passes), (TTickSeries{100, 100, 7, 100}));
  // Excesses over the best: 0.1, 0, (none), 0 → median 0; 0, 0.03 → 0.015.
  EXPECT_DOUBLE_EQ(PassExcess(passes[0], BestCounts(passes)), 0.0);
  EXPECT_NEAR(PassExcess(passes[1], BestCounts(passes)), 0.015, 1e-12);
  // Second best over best: 105/100, 103/100; one count only, and one: no spread.
  const std::vector<double> spreads = SampleSpreads(passes);
  ASSERT_EQ(spreads.size(), 4u);
  EXPECT_NEAR(spreads[0], 0.05, 1e-12);
  EXPECT_NEAR(spreads[1], 0.03, 1e-12);
  EXPECT_EQ(spreads[2], 0);
  EXPECT_EQ(spreads[3], 0);
  EXPECT_TRUE(SampleSpreads({}).empty());
  EXPECT_EQ(Median({}), 0);
  EXPECT_EQ(Median({3, 1, 2, 10}), 2.5);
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
      {"all disturbed, capped by passes",
       {Noisy(0), Noisy(1), Noisy(2), Noisy(3)},
       {1, 1, 1, 1},
       4,
       {true, true, true, false}},
      {"all disturbed, capped by time",
       {Noisy(0), Noisy(1), Noisy(2), Noisy(3)},
       {1, 4, 4.5, 0.5},
       16,
       {true, true, true, false}},
  };
  for (const TRow& row : rows) {
    const TPassRule rule = TPassRule::Settling(row.maxPasses);
    double all = 0;
    for (std::size_t made = 1; made <= row.passes.size(); ++made) {
      all += row.seconds[made - 1];
      const std::span<const TTickSeries> passes(row.passes.data(), made);
      EXPECT_EQ(NeedsAnotherPass(rule, passes, row.seconds[0], all), row.goesOn[made - 1])
          << row.name << ", after pass " << made;
    }
  }
}

TEST(Settle, AFixedCountMakesExactlyThatManyPasses) {
  const std::vector<TTickSeries> passes = {Noisy(0), Noisy(1), Noisy(2)};
  for (int fixed : {1, 2, 3}) {
    for (std::size_t made = 1; made <= passes.size(); ++made) {
      EXPECT_EQ(NeedsAnotherPass(fixed, std::span(passes.data(), made), 1, 1000),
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

  store.passes[3] = {Even(1.2), Even(1.0)};
  EXPECT_FALSE(SteadinessOf(store)->settled) << "pattern 3 has one undisturbed pass";
  store.passes[3].clear();
  EXPECT_FALSE(SteadinessOf(store).has_value()) << "a measured pattern kept no passes";
}

}  // namespace
}  // namespace trellion
