#include "view/explorer_lines.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "measure/settle.h"
#include "results/run_kind.h"
#include "view/run_chart.h"

namespace trellion {
namespace {

// Size range of runs without a sample, as the comparison chart draws them.
constexpr double EmptyLog2Lowest = 12;
constexpr double EmptyLog2Highest = 18;

const TSeriesForm& FormOf(const TExplorerRun& run) {
  return RunKindFor(run.results.kind).series;
}

// Every series of a run as drawn in the view's unit, with each point's spread.
struct TRunSeries {
  std::array<TSeriesPoints, PatternCount> series;
  std::array<std::vector<double>, PatternCount> spreads;
  double noise = 0;  // the median spread of its samples
};

TRunSeries SeriesOf(const TRunResults& results, TRateUnit unit) {
  TRunSeries run;
  std::vector<double> all;
  for (int k = 0; k < PatternCount; ++k) {
    run.series[k] = SeriesPoints(results, k, unit);
    const std::vector<double> spreads = SampleSpreads(results.passes[k]);
    for (const std::size_t sample : run.series[k].samples) {
      run.spreads[k].push_back(sample < spreads.size() ? spreads[sample] : 0);
    }
    all.insert(all.end(), run.spreads[k].begin(), run.spreads[k].end());
  }
  run.noise = all.empty() ? 0 : Median(std::move(all));
  return run;
}

// The rate of a line's second-best pass at each point: a cost per jump lies above the best
// one, a rate of instructions below it.
std::vector<double> SecondBest(const TExplorerLine& line, TRateForm form) {
  std::vector<double> rates;
  for (std::size_t i = 0; i < line.points.size(); ++i) {
    const double factor = 1 + line.spreads[i];
    rates.push_back(form == TRateForm::PerJump ? line.points[i].rate * factor
                                               : line.points[i].rate / factor);
  }
  return rates;
}

// The sizes of series `shown` (every series where empty) in any run; the empty chart's range
// where they have none.
TSizeWindow WholeOf(const std::vector<TRunSeries>& runs, std::span<const std::size_t> shown = {}) {
  double lowest = std::numeric_limits<double>::infinity(), highest = 0;
  for (const TRunSeries& run : runs) {
    for (std::size_t k = 0; k < run.series.size(); ++k) {
      if (!shown.empty() && std::find(shown.begin(), shown.end(), k) == shown.end()) continue;
      for (const TChartPoint& point : run.series[k].points) {
        lowest = std::min(lowest, point.size);
        highest = std::max(highest, point.size);
      }
    }
  }
  if (highest == 0) return {EmptyLog2Lowest, EmptyLog2Highest};
  // A single size gets an octave on either side, as on the comparison chart.
  if (lowest == highest) return {std::log2(lowest) - 1, std::log2(highest) + 1};
  return {std::log2(lowest), std::log2(highest)};
}

// The panels before their lines: per series, or one; a single jump run's chains beside its page
// chain, as its own chart has them, and the page chain apart from the others in one panel too.
std::vector<TExplorerPanel> PanelsOf(std::span<const TExplorerRun> runs, const TExplorerView& view,
                                     const TSeriesForm& form) {
  std::vector<std::size_t> shown;
  for (int k = 0; k < PatternCount; ++k) {
    if (!view.seriesHidden[k]) shown.push_back(k);
  }
  std::vector<TExplorerPanel> panels;
  const bool together = view.layout == TPanelLayout::AllInOne || runs.size() == 1;
  if (together && !form.togetherPanels.empty()) {
    std::vector<TExplorerPanel> own;
    for (const char* title : form.togetherPanels) own.push_back({title, {}, {}});
    for (const std::size_t k : shown) own.at(form.togetherPanelOf(int(k))).series.push_back(k);
    for (TExplorerPanel& panel : own) {
      if (!panel.series.empty()) panels.push_back(std::move(panel));
    }
  } else if (view.layout == TPanelLayout::AllInOne) {
    panels.push_back({std::string("All ") + form.what, shown, {}});
  } else {
    for (const std::size_t k : shown) panels.push_back({form.title(int(k)), {k}, {}});
  }
  return panels;
}

// Turns a line's rates into ratios to the baseline's series at the same sizes, leaving out the
// sizes the baseline does not reach.
void MakeRatios(TExplorerLine& line, const TSeriesPoints& baseline,
                std::span<const double> baselineSpreads) {
  TExplorerLine ratios = line;
  ratios.points.clear();
  ratios.samples.clear();
  ratios.spreads.clear();
  for (std::size_t i = 0; i < line.points.size(); ++i) {
    const std::optional<TBaselineRate> base =
        BaselineRateAt(baseline.points, baselineSpreads, std::log2(line.points[i].size));
    if (!base) continue;
    ratios.points.push_back({line.points[i].size, line.points[i].rate / base->rate});
    ratios.samples.push_back(line.samples[i]);
    ratios.spreads.push_back(line.spreads[i]);
    ratios.baselineSpreads.push_back(base->spread);
  }
  line = std::move(ratios);
}

// The panel's lines: each shown run's series that the panel shows and the run has points of.
void AddLines(TExplorerPanel& panel, const TExplorerLines& lines,
              const std::vector<TRunSeries>& series, const TExplorerView& view,
              const TSeriesForm& form) {
  for (std::size_t r = 0; r < series.size(); ++r) {
    // The baseline's ratio to itself would be the reference line.
    if (view.runsHidden[r] || (view.baseline && *view.baseline == r)) continue;
    for (const std::size_t k : panel.series) {
      const TSeriesPoints& points = series[r].series[k];
      if (points.points.empty()) continue;
      TExplorerLine line{r,
                         int(k),
                         lines.colouredBySeries ? RunColors[k] : RunColors[r],
                         lines.dashedBySeries ? SeriesDashes(int(k)) : std::vector<qreal>{},
                         points.points,
                         points.samples,
                         series[r].spreads[k],
                         {},
                         {},
                         {}};
      if (view.baseline) {
        MakeRatios(line, series[*view.baseline].series[k], series[*view.baseline].spreads[k]);
        if (line.points.empty()) continue;
      } else {
        line.secondBest = SecondBest(line, form.rateForm);
      }
      for (const double spread : line.spreads) {
        line.apart.push_back(BeyondRunNoise(spread, series[r].noise));
      }
      panel.lines.push_back(std::move(line));
    }
  }
}

}  // namespace

void RequireOneForm(std::span<const TExplorerRun> runs) {
  for (const TExplorerRun& run : runs) {
    if (&FormOf(run) != &FormOf(runs.front())) {
      throw TCompareError("\"" + runs.front().label + "\" holds " + FormOf(runs.front()).what +
                          " and \"" + run.label + "\" holds " + FormOf(run).what +
                          "; one chart overlays runs of one kind of series only");
    }
  }
}

bool BeyondRunNoise(double spread, double runNoise) {
  return !WithinBound(spread, UnsteadySpread) && !WithinBound(spread, BeyondNoiseFactor * runNoise);
}

std::vector<qreal> SeriesDashes(int k) {
  // Solid, long dashes, dots, dash-dot, dash-dot-dot and short dashes: told apart at a glance.
  static const std::array<std::vector<qreal>, PatternCount> dashes = {{
      {},
      {5, 2},
      {1, 2},
      {5, 2, 1, 2},
      {5, 2, 1, 2, 1, 2},
      {2, 2},
  }};
  return dashes.at(static_cast<std::size_t>(k));
}

std::optional<TBaselineRate> BaselineRateAt(std::span<const TChartPoint> points,
                                            std::span<const double> spreads, double log2Size) {
  const auto spreadOf = [&](std::size_t i) { return i < spreads.size() ? spreads[i] : 0.0; };
  const auto above = std::lower_bound(
      points.begin(), points.end(), log2Size,
      [](const TChartPoint& point, double log2) { return std::log2(point.size) < log2; });
  if (above == points.end()) return std::nullopt;
  const std::size_t i = static_cast<std::size_t>(above - points.begin());
  const double log2Above = std::log2(above->size);
  if (log2Above == log2Size) return TBaselineRate{above->rate, spreadOf(i)};
  if (i == 0) return std::nullopt;
  const TChartPoint& below = points[i - 1];
  const double share = (log2Size - std::log2(below.size)) / (log2Above - std::log2(below.size));
  return TBaselineRate{below.rate + share * (above->rate - below.rate),
                       std::max(spreadOf(i - 1), spreadOf(i))};
}

TExplorerLines ExplorerLines(std::span<const TExplorerRun> runs, const TExplorerView& view) {
  if (runs.size() > RunColors.size()) {
    throw std::invalid_argument("the explorer shows at most " + std::to_string(RunColors.size()) +
                                " runs, not " + std::to_string(runs.size()));
  }
  if (view.baseline && *view.baseline >= runs.size()) {
    throw std::invalid_argument("the baseline is run " + std::to_string(*view.baseline + 1) +
                                " of " + std::to_string(runs.size()));
  }
  RequireOneForm(runs);
  TExplorerLines lines;
  if (runs.empty()) {
    lines.whole = {EmptyLog2Lowest, EmptyLog2Highest};
    return lines;
  }
  const TSeriesForm& form = FormOf(runs.front());
  std::vector<TRunSeries> series;
  for (const TExplorerRun& run : runs) {
    series.push_back(SeriesOf(run.results, view.unit));
    lines.runNoise.push_back(series.back().noise);
  }
  lines.whole = WholeOf(series);
  lines.panels = PanelsOf(runs, view, form);
  // A panel without points yet, as of a run going, keeps to the others' sizes.
  for (TExplorerPanel& panel : lines.panels) {
    const bool any = std::any_of(series.begin(), series.end(), [&](const TRunSeries& run) {
      return std::any_of(panel.series.begin(), panel.series.end(),
                         [&](std::size_t k) { return !run.series[k].points.empty(); });
    });
    panel.whole = any ? WholeOf(series, panel.series) : lines.whole;
  }
  const bool oneRun = runs.size() == 1;
  lines.colouredBySeries =
      oneRun && (view.layout == TPanelLayout::AllInOne || !form.togetherPanels.empty());
  lines.dashedBySeries = !oneRun && view.layout == TPanelLayout::AllInOne;
  for (TExplorerPanel& panel : lines.panels) AddLines(panel, lines, series, view, form);
  return lines;
}

}  // namespace trellion
