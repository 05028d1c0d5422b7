#pragma once

#include <QImage>
#include <QRect>
#include <QRgb>
#include <array>
#include <string>
#include <vector>

#include "measure/patterns.h"

namespace trellion {

// Line colours of the runs, in run order. Their CIE lightness runs from 15 to 75 in steps of
// about 8, so that they stay apart in greyscale; their hues keep every pair at least 33 CIELAB
// units apart for viewers with deuteranopia or protanopia as well. The first two, a dark blue
// and a light amber, are the furthest apart.
inline constexpr std::array<QRgb, 8> RunColors = {
    0xFF024A98, 0xFFFBA700, 0xFF471600, 0xFF0C98B3, 0xFF5F60FC, 0xFF023D50, 0xFF02B887, 0xFF994A01,
};

// The chart's text. Debian's fontconfig depends on it (fonts-dejavu-core), so it is there
// wherever Qt draws text.
inline constexpr const char* ChartFontFamily = "DejaVu Sans";

inline constexpr int DefaultChartWidth = 1200;  // pixels
inline constexpr int DefaultChartHeight = 800;  // pixels

// One sample of a run: a loop body's size and its instructions per tick or cycle.
struct TChartPoint {
  double bodyBytes = 0;
  double rate = 0;
};

struct TChartRun {
  std::string label;
  // One line per pattern, its points in order of body size; empty where the run has no data.
  std::array<std::vector<TChartPoint>, PatternCount> series;
};

// A size marked on every panel's body-size axis, such as a cache's.
struct TChartMark {
  std::string label;  // "L1i"
  double bytes = 0;
};

// What a comparison chart shows: for each pattern, the lines of the runs, rate against body size.
struct TComparisonChart {
  std::string rateName;  // what a rate counts, as in "instructions per cycle"
  std::vector<TChartRun> runs;
  std::vector<TChartMark> marks;
};

// Where DrawComparisonChart put what, in pixels.
struct TChartLayout {
  // Panel k's plotting area, at column k % 3 and row k / 3. Its left and right columns hold the
  // smallest and the largest body of any run, on a log2 scale; its bottom row holds rate 0.
  std::array<QRect, PatternCount> plots;
  std::vector<QRect> legendSwatches;  // run r's colour in the legend
};

struct TChartPicture {
  QImage image;
  TChartLayout layout;
};

// Draws six panels, one per pattern in a 3 x 2 grid under a title naming the rate: in each, one
// line per run in its RunColors entry, rate upward from 0 against body size rightward, on a log2
// axis from the smallest non-empty body to the largest body of any run, with ticks at the powers
// of two ("512", "1K", "2K" ... for KiB) and the marks as thin labelled vertical lines. One legend
// below names the runs. Text is drawn in ChartFontFamily, so a QGuiApplication must exist.
// Throws std::invalid_argument for more runs than RunColors, a point that is not positive and
// finite or a side below 1, and std::runtime_error without a QGuiApplication or when the image
// cannot be allocated.
TChartPicture DrawComparisonChart(const TComparisonChart& chart, int width, int height);

}  // namespace trellion
