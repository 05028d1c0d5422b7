#include "view/size_window.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace trellion {

// WindowAround's reach on either side of its size, in octaves.
constexpr double AroundOctaves = 1;

double SizeColumn(const TSizeWindow& window, const QRect& plot, double log2Size) {
  return plot.left() + (log2Size - window.log2Lowest) / (window.log2Highest - window.log2Lowest) *
                           (plot.right() - plot.left());
}

double Log2SizeAtColumn(const TSizeWindow& window, const QRect& plot, double column) {
  const int width = std::max(plot.right() - plot.left(), 1);
  return window.log2Lowest + (column - plot.left()) / width * window.Octaves();
}

TSizeWindow KeptInside(TSizeWindow window, const TSizeWindow& whole) {
  if (window.log2Highest < window.log2Lowest) std::swap(window.log2Lowest, window.log2Highest);
  const double widest = whole.Octaves();
  const double octaves = std::clamp(window.Octaves(), std::min(MinWindowOctaves, widest), widest);
  // Widened or narrowed about its middle, then moved in.
  const double middle = (window.log2Lowest + window.log2Highest) / 2;
  double lowest = middle - octaves / 2;
  lowest = std::clamp(lowest, whole.log2Lowest, whole.log2Highest - octaves);
  return {lowest, lowest + octaves};
}

TSizeWindow ZoomAround(TSizeWindow shown, TSizeWindow whole, double log2Centre, double factor) {
  if (!std::isfinite(factor) || factor <= 0) {
    throw std::invalid_argument("a zoom needs a positive factor, not " + std::to_string(factor));
  }
  const double widest = whole.Octaves();
  const double octaves =
      std::clamp(shown.Octaves() * factor, std::min(MinWindowOctaves, widest), widest);
  // The centre keeps its share of the window, so that it stays under the pointer.
  log2Centre =
      std::clamp(log2Centre, shown.log2Lowest, std::max(shown.log2Lowest, shown.log2Highest));
  const double share =
      shown.Octaves() > 0 ? (log2Centre - shown.log2Lowest) / shown.Octaves() : 0.5;
  const double lowest = log2Centre - share * octaves;
  return KeptInside({lowest, lowest + octaves}, whole);
}

TSizeWindow Pan(TSizeWindow shown, TSizeWindow whole, double octaves) {
  const TSizeWindow kept = KeptInside(shown, whole);
  const double lowest =
      std::clamp(kept.log2Lowest + octaves, whole.log2Lowest, whole.log2Highest - kept.Octaves());
  return {lowest, lowest + kept.Octaves()};
}

TSizeWindow WindowAround(TSizeWindow whole, double log2Size) {
  return KeptInside({log2Size - AroundOctaves, log2Size + AroundOctaves}, whole);
}

}  // namespace trellion
