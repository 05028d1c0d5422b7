#include "fleet/distribution.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace trellion {
namespace {

struct TPercentileCase {
  const char* name;
  std::vector<double> sorted;
  double fraction;
  double expected;  // worked by hand: rank (n - 1) x fraction, then between its neighbours
};

TEST(Percentile, InterpolatesBetweenTheNearestRanks) {
  const double twoTo32 = 4294967296.0;
  const TPercentileCase cases[] = {
      {"median of an even count lies halfway", {1, 2, 3, 4}, 0.5, 2.5},
      {"p10 of four: rank 0.3", {1, 2, 3, 4}, 0.1, 1.3},
      {"p90 of four: rank 2.7", {1, 2, 3, 4}, 0.9, 3.7},
      {"p10 of five: rank 0.4", {10, 20, 30, 40, 50}, 0.1, 14},
      {"median of an odd count is its middle", {10, 20, 30, 40, 50}, 0.5, 30},
      {"the lowest rank", {10, 20, 30}, 0, 10},
      {"the highest rank", {10, 20, 30}, 1, 30},
      {"one value is every percentile", {7}, 0.9, 7},
      {"values 2^32 apart", {0, twoTo32}, 0.5, twoTo32 / 2},
      {"far apart either side of zero", {-3e18, 3e18}, 0.25, -1.5e18},
  };
  for (const TPercentileCase& c : cases) {
    EXPECT_DOUBLE_EQ(Percentile(c.sorted, c.fraction), c.expected) << c.name;
  }
}

TEST(Percentile, RefusesNoValuesAndFractionsOutsideZeroToOne) {
  const std::vector<double> values{1, 2};
  EXPECT_THROW(Percentile({}, 0.5), std::invalid_argument);
  EXPECT_THROW(Percentile(values, -0.1), std::invalid_argument);
  EXPECT_THROW(Percentile(values, 1.5), std::invalid_argument);
}

TEST(Distribution, SortsItsValuesAndStatesEveryPercentileByOneRule) {
  // Sorted: 1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024: eleven values, ranks 0 to 10.
  const TDistribution d = DistributionOf({1024, 1, 512, 2, 256, 4, 128, 8, 64, 16, 32});
  EXPECT_EQ(d.n, 11);
  EXPECT_DOUBLE_EQ(d.median, 32);  // rank 5
  EXPECT_DOUBLE_EQ(d.p10, 2);      // rank 1
  EXPECT_DOUBLE_EQ(d.p90, 512);    // rank 9
  EXPECT_DOUBLE_EQ(d.min, 1);
  EXPECT_DOUBLE_EQ(d.max, 1024);
  EXPECT_THROW(DistributionOf({}), std::invalid_argument);
}

}  // namespace
}  // namespace trellion
