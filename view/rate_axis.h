#pragma once

#include <QString>
#include <cstddef>
#include <vector>

namespace trellion {

struct TComparisonChart;

// A panel's rate axis: from 0 to `top` in `step`s, labelled with `decimals` digits after the
// point.
struct TRateAxis {
  double top = 1;
  double step = 1;
  int decimals = 0;
  bool clipped = false;  // a rate of the panel lies above top
  // A log₂ axis from `bottom` to `top`, both powers of two, a gridline at each power between.
  bool logScale = false;
  // Where the axis starts: a power of two on a log₂ axis; a whole number of steps on a linear
  // axis that does not start at 0 (TComparisonChart::ratesFromZero).
  double bottom = 0;

  // The rates of its gridlines, from the bottom up, and their labels.
  std::vector<double> Ticks() const;
  std::vector<QString> Labels() const;
};

// Panel k's rate axis: about five steps of a whole 1, 2, 2.5 or 5 times a power of ten, up to
// a little above the highest rate of the panel, or of its points from chart.rateFit's size on
// where it has any there; with chart.logRates, the powers of two around those rates; without
// chart.ratesFromZero, from a whole step below the lowest rate of those (and the reference rate).
// With chart.sizeWindow, only the points of the sizes it shows count, where it shows any.
TRateAxis RateAxisOf(const TComparisonChart& chart, std::size_t panel);

}  // namespace trellion
