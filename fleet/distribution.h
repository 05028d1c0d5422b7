#pragma once

#include <span>
#include <vector>

namespace trellion {

// How the values of one figure over a group of runs spread.
struct TDistribution {
  int n = 0;
  double median = 0;
  double p10 = 0;  // the 10th percentile
  double p90 = 0;  // the 90th percentile
  double min = 0;
  double max = 0;
  double mad = 0;  // the median absolute deviation from the median
};

// The percentile `fraction` (0 to 1) of values sorted in ascending order, interpolated linearly
// between the two nearest ranks: at rank h = (n - 1) x fraction, counted from 0, it is
// sorted[floor h] + (h - floor h) x (sorted[floor h + 1] - sorted[floor h]). The median is the
// percentile 0.5 by the same rule. Throws std::invalid_argument for no values or a fraction
// outside 0 to 1.
double Percentile(std::span<const double> sorted, double fraction);

// The distribution of `values`, in any order, its percentiles and MAD as Percentile takes them.
// Throws std::invalid_argument for no values.
TDistribution DistributionOf(std::vector<double> values);

}  // namespace trellion
