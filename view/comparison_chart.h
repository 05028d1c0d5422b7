#pragma once

#include <QImage>
#include <QRect>
#include <QRgb>
#include <QString>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "view/rate_axis.h"
#include "view/size_window.h"

namespace trellion {

// Line colours of the runs, in run order: told apart by people with protanopia, deuteranopia or
// tritanopia as well as by others, each pair at least as far apart (CIEDE2000, under Machado et
// al.'s simulation) as the closest pair of the Okabe–Ito palette of eight, and each far from the
// white background. The first two, a blue and an amber, are the furthest apart.
inline constexpr std::array<QRgb, 8> RunColors = {
    0xFF0004E0, 0xFFCC9720, 0xFF0B8976, 0xFFEB0D67, 0xFF956CE7, 0xFF6B6007, 0xFF7A1460, 0xFF2D4935,
};

// The chart's text. Debian's fontconfig depends on it (fonts-dejavu-core), so it is there
// wherever Qt draws text.
inline constexpr const char* ChartFontFamily = "DejaVu Sans";

inline constexpr int DefaultChartWidth = 1200;  // pixels
inline constexpr int DefaultChartHeight = 800;  // pixels

// One sample of a run: its place on the size axis (bytes or a count) and its instructions per
// tick or cycle there.
struct TChartPoint {
  double size = 0;
  double rate = 0;
};

// Two rates at one size, as a band spans them.
struct TChartSpan {
  double size = 0;
  double from = 0;
  double to = 0;
};

struct TChartRun {
  std::string label;
  // One line per panel, in panel order, its points in order of size; empty, or missing at the
  // end, where the run has no data.
  std::vector<std::vector<TChartPoint>> series;
  QRgb color = 0;  // of its line; 0: its RunColors entry by its place
  // Its line's dashes and gaps in turn, in widths of the line; empty: solid.
  std::vector<qreal> dashes{};
  // Per panel, where given: a pale band of its colour across these rates, such as from its best
  // pass to its second-best, drawn under the lines.
  std::vector<std::vector<TChartSpan>> bands{};
  // Per panel: points drawn as hollow rings of its colour rather than as part of its line, such
  // as samples whose passes disagree.
  std::vector<std::vector<TChartPoint>> apart{};
};

// An entry of a legend given in place of the runs' own: a swatch and a label. A dimmed entry
// stands for a line that is not drawn.
struct TChartLegendEntry {
  std::string label;
  QRgb color = 0;
  std::vector<qreal> dashes{};  // as TChartRun's
  bool dimmed = false;
  // Stands for a panel rather than a line: its swatch is a small empty frame.
  bool panel = false;
};

// A size marked on a panel's size axis, such as a cache's.
struct TChartMark {
  std::string label;                 // "L1i"
  double size = 0;                   // bytes or a count, as the axis counts
  std::optional<std::size_t> panel;  // the one panel it is marked on; every panel where empty
};

// A size marked by a small triangle at the foot of one panel, in a line's colour, such as where a
// step of that line starts.
struct TChartTick {
  std::size_t panel = 0;
  double size = 0;
  QRgb color = 0;
};

// A rate axis fitted to the points from `fromSize` on, so that a few far higher rates below it
// do not flatten the rest into its bottom: rates above its top run along the top edge, and a
// panel with such rates says `note`.
struct TRateFit {
  double fromSize = 0;
  std::string note;  // "costs at fewer than 8 jumps clipped"
  // Per panel, where given: its own note, such as one counting pages.
  std::vector<std::string> panelNotes{};
};

// What K stands for in the size axis' labels: KiB of a size in bytes, or 1024 of a count.
enum class TSizeAxis { Bytes, Count };

// The titles of the six pattern panels, in pattern order.
std::vector<std::string> PatternPanels();

// What a comparison chart shows: for each panel, the lines of the runs, rate against size.
struct TComparisonChart {
  std::string rateName;  // what a rate counts, as in "instructions per cycle"
  std::vector<std::string> panels = PatternPanels();  // one panel per title, in order
  std::string sizeName = "loop body size in bytes";   // what the horizontal axis counts
  // Per panel, where given: what its own size axis counts, such as pages beside jumps.
  std::vector<std::string> panelSizeNames{};
  TSizeAxis sizeAxis = TSizeAxis::Bytes;
  std::vector<TChartRun> runs;
  std::vector<TChartMark> marks;
  std::vector<TChartTick> ticks{};
  std::optional<TRateFit> rateFit;  // where empty, the axis holds every rate
  // Rates on a log₂ axis: for costs that run from under a cycle to tens of cycles, where a
  // linear axis flattens the small ones into its bottom.
  bool logRates = false;
  // Each run is one line (labelled by the run) unless a legend is given: then it lists these.
  std::optional<std::vector<TChartLegendEntry>> legend;
  // The sizes the axis shows; where empty, from the smallest to the largest size of any run.
  std::optional<TSizeWindow> sizeWindow;
  // Per panel, where given: the sizes its own axis shows instead, such as a series that stops
  // short of the others.
  std::vector<TSizeWindow> panelSizeWindows{};
  // A rate marked by a horizontal line across every panel, such as 1 on an axis of ratios.
  std::optional<double> referenceRate;
  // A linear rate axis starts at 0, or else a step below the lowest rate, for rates that differ
  // by a few percent, such as ratios.
  bool ratesFromZero = true;
  // Each panel's axes titled beside it, rateName up its left and sizeName under it, for panels
  // read one at a time.
  bool axisTitles = false;
};

// The line above the panels, as in "Instructions per cycle against loop body size in bytes
// (log₂ scale; K = KiB)".
std::string ComparisonChartTitle(const TComparisonChart& chart);

// Where DrawComparisonChart put what, in pixels.
struct TChartLayout {
  // Panel k's plotting area, one per panel. Its left and right columns hold the smallest and the
  // largest size of any run, on a log2 scale; its bottom row holds rate 0.
  std::vector<QRect> plots;
  std::vector<QRect> legendSwatches;   // run r's colour in the legend
  std::vector<QRect> legendEntries;    // each legend entry's swatch and label, in order
  TSizeWindow sizes;                   // the log2 size range the plots show
  std::vector<TSizeWindow> plotSizes;  // each plot's, which panelSizeWindows may set apart
  // Each plot's mark labels, in the order of the chart's marks it shows.
  std::vector<std::vector<QRect>> markLabels;
};

struct TChartPicture {
  QImage image;
  TChartLayout layout;
};

// Draws one panel per title in chart.panels, in rows of up to three under the chart's title
// (panel k at column k % columns and row k / columns): in each, one line per run with data there
// in its RunColors entry, rate upward from 0 against size rightward, on a log2 axis from the
// smallest to the largest size of any run, with ticks at the powers of two ("512", "1K", "2K"
// ..., K as sizeAxis says) and the marks as thin labelled vertical lines; or over sizeWindow where
// given, which where it holds fewer than two powers has ticks at the multiples of a power-of-two
// step instead ("16K", "16.5K", ...). A run's line takes its own colour and dash where it has them.
// The rate axis is RateAxisOf's; a line above its top runs along the top edge. One legend below
// names the runs, or lists chart.legend. Without panels only the title and the legend are drawn.
// Text is drawn in ChartFontFamily, so a QGuiApplication must exist. Throws std::invalid_argument
// for more runs than RunColors where any lacks a colour, a run with more series than panels, a
// point that is not positive and finite or a side below 1, and std::runtime_error without a
// QGuiApplication or when the image cannot be allocated.
TChartPicture DrawComparisonChart(const TComparisonChart& chart, int width, int height);

}  // namespace trellion
