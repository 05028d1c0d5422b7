#pragma once

#include <QFont>
#include <QImage>
#include <QRgb>
#include <cstddef>

#include "view/comparison_chart.h"

namespace trellion {

// The colours and sizes the comparison chart and its legend are drawn with.
inline constexpr QRgb Background = 0xFFFFFFFF;
inline constexpr QRgb AxisColor = 0xFF404040;
inline constexpr QRgb GridColor = 0xFFE6E6E6;
inline constexpr QRgb MarkColor = 0xFF8C8C8C;
inline constexpr QRgb MarkTextColor = 0xFF5A5A5A;
inline constexpr QRgb TextColor = 0xFF202020;

// Sizes in pixels at the default picture size; other sizes scale them by the smaller ratio of
// their sides to the default's, within these bounds.
inline constexpr double MinSizeScale = 0.75;
inline constexpr double MaxSizeScale = 4.0;
inline constexpr double TextPixels = 13;
inline constexpr double TitlePixels = 15;
inline constexpr double MarkTextPixels = 11;
// A run's line, and no thinner at smaller sizes: at 2 pixels some of its pixels always lie
// wholly inside it and show its colour unblended.
inline constexpr double LinePixels = 2;
inline constexpr double MarginPixels = 12;
inline constexpr double GapPixels = 6;
inline constexpr double TickPixels = 4;

// The sizes above for a picture of `image`'s size.
struct TChartScale {
  explicit TChartScale(const QImage& image);

  int Pixels(double atDefaultSize) const;
  QFont Font(double pixels, bool bold = false) const;

  double factor;
};

// Run r's line colour: its own, or its RunColors entry by its place.
QRgb LineColor(const TChartRun& run, std::size_t r);

}  // namespace trellion
