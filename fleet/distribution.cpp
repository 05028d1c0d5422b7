#include "fleet/distribution.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace trellion {

double Percentile(std::span<const double> sorted, double fraction) {
  if (sorted.empty()) throw std::invalid_argument("a percentile of no values");
  if (!(fraction >= 0 && fraction <= 1)) {
    throw std::invalid_argument("a percentile takes a fraction from 0 to 1");
  }
  const double rank = (static_cast<double>(sorted.size()) - 1) * fraction;
  const auto below = static_cast<std::size_t>(std::floor(rank));
  if (below + 1 >= sorted.size()) return sorted[below];
  // Written as a weighted sum, so that neighbours far apart cannot overflow their difference.
  const double weight = rank - static_cast<double>(below);
  return sorted[below] * (1 - weight) + sorted[below + 1] * weight;
}

TDistribution DistributionOf(std::vector<double> values) {
  if (values.empty()) throw std::invalid_argument("a distribution of no values");
  std::sort(values.begin(), values.end());
  TDistribution distribution;
  distribution.n = static_cast<int>(values.size());
  distribution.median = Percentile(values, 0.5);
  distribution.p10 = Percentile(values, 0.1);
  distribution.p90 = Percentile(values, 0.9);
  distribution.min = values.front();
  distribution.max = values.back();
  for (double& value : values) value = std::abs(value - distribution.median);
  std::sort(values.begin(), values.end());
  distribution.mad = Percentile(values, 0.5);
  return distribution;
}

}  // namespace trellion
