#pragma once

#include <QRgb>
#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "measure/patterns.h"
#include "reports/compare.h"
#include "results/run_results.h"
#include "view/comparison_chart.h"
#include "view/size_window.h"

namespace trellion {

// A run the explorer shows, under the label its legend and read-out give it.
struct TExplorerRun {
  std::string label;
  TRunResults results;
  // The run's analysis, kept with it; null for a run still being measured, whose steps are not
  // marked until it ends.
  std::shared_ptr<const TRunAnalysis> analysis{};
};

// A panel per series, or every series in one panel.
enum class TPanelLayout { PerSeries, AllInOne };

// What the explorer is asked to show of its runs.
struct TExplorerView {
  TRateUnit unit = TRateUnit::Tick;
  TPanelLayout layout = TPanelLayout::PerSeries;
  std::optional<TSizeWindow> window{};  // empty: every size
  std::array<bool, PatternCount> seriesHidden{};
  std::array<bool, RunColors.size()> runsHidden{};
  std::optional<std::size_t> baseline{};  // a run index: rates become ratios to its rates
  // A band about each curve from its best pass to its second-best (not with a baseline).
  bool spreadBand = true;
  // Rates on a log₂ axis or a linear one; where empty, as the command line draws the runs' kind.
  std::optional<bool> logRates{};
};

// A sample's best two passes disagree beyond its run's own noise where they lie further apart
// than this many times the run's typical spread (the median of its samples'), and further than
// UnsteadySpread: such a sample is drawn apart from its curve and its spread flagged, never
// taken for a level.
constexpr double BeyondNoiseFactor = 4;
bool BeyondRunNoise(double spread, double runNoise);

// One series of one run as the explorer draws it.
struct TExplorerLine {
  std::size_t run = 0;
  int series = 0;
  QRgb color = 0;
  std::vector<qreal> dashes;
  // Sizes as the run's kind tells its samples apart; rates in the view's unit, or with a
  // baseline, ratios to its rate at the same size.
  std::vector<TChartPoint> points;
  std::vector<std::size_t> samples;     // each point's sample number in the run's series
  std::vector<double> spreads;          // each point's sample spread (SampleSpreads); 0 without
  std::vector<double> baselineSpreads;  // with a baseline: the baseline's spread there
  std::vector<bool> apart;              // each point's sample, BeyondRunNoise
  // Each point's rate at its second-best pass, for the spread band; empty with a baseline.
  std::vector<double> secondBest;
};

struct TExplorerPanel {
  std::string title;
  std::vector<std::size_t> series;  // the series it shows, in order
  std::vector<TExplorerLine> lines;
  TSizeWindow whole{};  // log2 of the smallest and largest size of its series in any run
};

// The panels and lines of the runs as the view asks, and the sizes of every series of theirs.
struct TExplorerLines {
  std::vector<TExplorerPanel> panels;
  TSizeWindow whole;              // log2 of the smallest and largest size of any run, hidden or not
  bool colouredBySeries = false;  // one run's several series share panels: a colour each
  bool dashedBySeries = false;    // several runs' series share a panel: a dash each
  std::vector<double> runNoise;   // each run's typical spread: the median of its samples'
};

// Throws TCompareError naming two runs whose series differ in form (instruction patterns and
// jump chains), which no panel can overlay.
void RequireOneForm(std::span<const TExplorerRun> runs);

// Throws std::invalid_argument for more runs than RunColors or a baseline that is not a run,
// TCompareError as RequireOneForm does, or where a run has no rates in the view's unit.
TExplorerLines ExplorerLines(std::span<const TExplorerRun> runs, const TExplorerView& view);

// Series k's dash pattern where several runs share a panel.
std::vector<qreal> SeriesDashes(int k);

// The baseline's rate at `log2Size`, from its points in order of size: its own where it has a
// sample there, else between its two nearest samples on log2 size; none outside its sizes.
// `spread` is the larger spread of the samples it is taken from.
struct TBaselineRate {
  double rate = 0;
  double spread = 0;
};
std::optional<TBaselineRate> BaselineRateAt(std::span<const TChartPoint> points,
                                            std::span<const double> spreads, double log2Size);

}  // namespace trellion
