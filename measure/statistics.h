#pragma once

#include <span>
#include <vector>

namespace trellion {

// The middle value, or the mean of the middle two; 0 without values. Every median of this program
// is this one: of counts, rates, spreads and a fleet's figures.
double Median(std::span<const double> values);
// The same of values the caller gives up, ordered in place rather than copied.
double Median(std::vector<double>&& values);

}  // namespace trellion
