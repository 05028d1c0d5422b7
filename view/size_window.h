#pragma once

#include <QRect>

namespace trellion {

// A range of the size axis, in log2 of the smallest and largest size shown.
struct TSizeWindow {
  double log2Lowest = 0;
  double log2Highest = 0;

  double Octaves() const { return log2Highest - log2Lowest; }
  bool operator==(const TSizeWindow&) const = default;
};

// The narrowest window zooming gives, in octaves: a quarter octave still holds a few samples of a
// sweep of 8 sizes to a doubling.
constexpr double MinWindowOctaves = 0.25;

// The column of `log2Size` in `plot` when it shows `window`: the lowest size at its left column,
// the highest at its right, unrounded. The charts draw and hit-test through this one function.
double SizeColumn(const TSizeWindow& window, const QRect& plot, double log2Size);
// The log2 size at `column` of `plot`, the inverse of SizeColumn.
double Log2SizeAtColumn(const TSizeWindow& window, const QRect& plot, double column);

// `window` made to lie inside `whole`: no wider than it, no narrower than MinWindowOctaves
// (or whole, where that is narrower), moved rather than cut where it sticks out.
TSizeWindow KeptInside(TSizeWindow window, const TSizeWindow& whole);

// `shown` scaled by `factor` about `log2Centre` (taken at the nearer edge of `shown` where it lies
// outside), which stays where it is unless the limits move it: below 1 zooms in. Kept inside
// `whole`. Throws std::invalid_argument for a factor that is not positive and finite.
TSizeWindow ZoomAround(TSizeWindow shown, TSizeWindow whole, double log2Centre, double factor);
// `shown` moved by `octaves` (towards larger sizes where positive), its width kept, stopping at
// the edges of `whole`.
TSizeWindow Pan(TSizeWindow shown, TSizeWindow whole, double octaves);
// About an octave either side of `log2Size`, inside `whole`.
TSizeWindow WindowAround(TSizeWindow whole, double log2Size);

}  // namespace trellion
