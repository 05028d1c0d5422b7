#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "view/explorer_lines.h"
#include "view/size_window.h"

namespace trellion {

// What a legend entry stands for: a run (by its index) or a series (by its number).
struct TLegendKey {
  enum class TWhat { Run, Series } what;
  std::size_t index;
  bool operator==(const TLegendKey&) const = default;
};

struct TExplorerPicture {
  QImage image;
  std::vector<QRect> plots;                          // the plotting areas
  std::vector<std::vector<std::size_t>> plotSeries;  // the series each plot shows
  std::vector<std::pair<QRect, TLegendKey>> legend;  // each legend entry's area, to click
  TSizeWindow shown;                                 // the size range asked for
  std::vector<TSizeWindow> plotShown;  // each plot's: `shown` kept inside its panel's sizes
  TSizeWindow whole;                   // every size of the runs
  bool logRates = false;               // the rate axis is log₂
  TExplorerLines lines;                // what was drawn, for the read-out that follows the pointer
};

// The picture of the runs as the view asks, `width` x `height` pixels, drawn by
// DrawComparisonChart on a log2 size axis whatever the runs' kind: a panel per shown series (a
// single jump run's chains in one panel and its page chain in another, as its own chart), or all
// in one. Lines keep their run's RunColors entry; one run's series sharing a panel take a colour
// each, and several runs' series a dash each. The legend lists the runs (where there are several)
// and the series, hidden ones dimmed. With a baseline, the other runs' rates are ratios to its
// rates at the same sizes (between its samples on log2 size where they differ; left out beyond
// its sizes), about a line at 1, and the baseline itself is not drawn.
// Throws as ExplorerLines and DrawComparisonChart do.
TExplorerPicture DrawExplorer(std::span<const TExplorerRun> runs, const TExplorerView& view,
                              int width, int height);

// The log2 size at column x of plot `plot`, and the column of a log2 size: the arithmetic the
// chart draws by.
double Log2SizeAt(const TExplorerPicture& picture, std::size_t plot, int x);
int ColumnOf(const TExplorerPicture& picture, std::size_t plot, double log2Size);
// The window between two columns of a plot, as a drag selects it, kept inside the whole range.
TSizeWindow WindowBetween(const TExplorerPicture& picture, std::size_t plot, int x0, int x1);

std::optional<std::size_t> PlotAt(const TExplorerPicture& picture, QPoint point);
std::optional<TLegendKey> LegendAt(const TExplorerPicture& picture, QPoint point);
// Hides what `key` stands for where it is shown, and shows it where it is hidden.
void Toggle(TExplorerView& view, TLegendKey key);

// A step of a run, for a list beside the chart: where it is and how the summary words it.
struct TStepLink {
  std::size_t run = 0;
  std::size_t series = 0;
  double log2Size = 0;
  std::string text;
};
// Every step of the runs, run by run in the order their summaries list them.
std::vector<TStepLink> StepLinks(std::span<const TExplorerRun> runs);

}  // namespace trellion
