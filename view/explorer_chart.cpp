#include "view/explorer_chart.h"

#include <algorithm>
#include <cmath>

#include "front_ends/front_ends.h"
#include "reports/summary.h"
#include "results/run_kind.h"
#include "view/run_chart.h"

namespace trellion {
namespace {

// The swatch of a series' legend entry where the runs' colours tell the lines apart: a dash
// pattern or a panel's frame, in a grey no run is drawn in.
constexpr QRgb SeriesSwatchColor = 0xFF606060;

// Runs of a form whose one run is drawn with its series together in a few panels.
bool OfTogetherForm(std::span<const TExplorerRun> runs) {
  return !runs.empty() && !RunKindFor(runs.front().results.kind).series.togetherPanels.empty();
}

// A single run of such a form is drawn as its own chart (a jump run: its chains beside its page
// chain).
bool OneRunTogether(std::span<const TExplorerRun> runs) {
  return runs.size() == 1 && OfTogetherForm(runs);
}

bool SameCaches(const TRunContext& first, const TRunContext& second) {
  return std::equal(first.caches.begin(), first.caches.end(), second.caches.begin(),
                    second.caches.end(), [](const TCacheLevel& a, const TCacheLevel& b) {
                      return a.level == b.level && a.kind == b.kind && a.bytes == b.bytes;
                    });
}

// The first run the view shows whose marks hold for every run shown: all of one front end, as the
// table of front ends knows it (or knows none), with the same caches reported. None where they
// differ, or where one says nothing of its machine.
std::optional<std::size_t> MarkedRun(std::span<const TExplorerRun> runs,
                                     const TExplorerView& view) {
  std::optional<std::size_t> first;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    if (view.runsHidden[r]) continue;
    const std::optional<TRunContext>& context = runs[r].results.context;
    if (!context) return std::nullopt;
    if (!first) {
      first = r;
      continue;
    }
    const TRunContext& marked = *runs[*first].results.context;
    if (KnownFrontEndOf(*context) != KnownFrontEndOf(marked) || !SameCaches(*context, marked)) {
      return std::nullopt;
    }
  }
  return first;
}

// The chart's titles, axes and marks as the command line draws the runs, without their lines: a
// single run's own chart where its form draws it together, else the comparison chart, on the
// together chart's fitted axis; the marks of the MarkedRun, as its own chart has them.
TComparisonChart FrameOf(std::span<const TExplorerRun> runs, const TExplorerView& view) {
  const TRateUnit unit = view.unit;
  if (OneRunTogether(runs)) return TogetherFrame(runs.front().results, unit);
  const TRunKind& kind = runs.empty() ? LogSweepKind : RunKindFor(runs.front().results.kind);
  const std::optional<std::size_t> marked = MarkedRun(runs, view);
  if (OfTogetherForm(runs)) {
    TComparisonChart chart = RunChartFrame(kind, nullptr, unit);
    FitCosts(chart, kind.series);
    if (marked) chart.marks = TogetherFrame(runs[*marked].results, unit).marks;
    return chart;
  }
  return RunChartFrame(kind, marked ? &*runs[*marked].results.context : nullptr, unit);
}

// The frame's panel that series k's marks are on: the together chart's panel of the series (a
// jump run's chains' in panel 0, its page chain's in panel 1); a sweep's marks are on every panel.
std::size_t FramePanelOf(std::span<const TExplorerRun> runs, std::size_t k) {
  if (OfTogetherForm(runs))
    return RunKindFor(runs.front().results.kind).series.togetherPanelOf(int(k));
  return k;
}

// The panel's title, its size axis' title and its clipping note, as the form of its first series
// words them.
void AddPanelTitles(TComparisonChart& chart, std::span<const TExplorerRun> runs,
                    const TExplorerPanel& panel) {
  chart.panels.push_back(panel.title);
  const TSeriesForm* form = runs.empty() || panel.series.empty()
                                ? nullptr
                                : &RunKindFor(runs.front().results.kind).series;
  const int k = form ? int(panel.series.front()) : 0;
  chart.panelSizeNames.push_back(form ? SizeAxisName(*form, k, chart.sizeName) : chart.sizeName);
  if (chart.rateFit) {
    chart.rateFit->panelNotes.push_back(form ? ClipNote(*form, k) : chart.rateFit->note);
  }
}

// The explorer's line in panel p as a run of the chart: its points on the line or apart, and the
// band to its second-best pass where the view shows spreads.
void AddLine(TComparisonChart& chart, std::span<const TExplorerRun> runs, const TExplorerView& view,
             const TExplorerLine& line, std::size_t p) {
  TChartRun& run = chart.runs.emplace_back();
  run.label = runs[line.run].label;
  run.color = line.color;
  run.dashes = line.dashes;
  run.series.resize(p + 1);
  run.apart.resize(p + 1);
  for (std::size_t i = 0; i < line.points.size(); ++i) {
    (line.apart[i] ? run.apart[p] : run.series[p]).push_back(line.points[i]);
  }
  const bool spread =
      std::any_of(line.spreads.begin(), line.spreads.end(), [](double each) { return each > 0; });
  if (view.spreadBand && spread && !line.secondBest.empty()) {
    run.bands.resize(p + 1);
    for (std::size_t i = 0; i < line.points.size(); ++i) {
      run.bands[p].push_back({line.points[i].size, line.points[i].rate, line.secondBest[i]});
    }
  }
}

// The frame's marks on the panels that show the series they were marked beside.
std::vector<TChartMark> MarksOf(const TComparisonChart& frame, std::span<const TExplorerRun> runs,
                                const std::vector<TExplorerPanel>& panels) {
  std::vector<TChartMark> marks;
  for (const TChartMark& mark : frame.marks) {
    if (!mark.panel) {
      marks.push_back(mark);
      continue;
    }
    for (std::size_t p = 0; p < panels.size(); ++p) {
      const std::vector<std::size_t>& series = panels[p].series;
      if (std::any_of(series.begin(), series.end(),
                      [&](std::size_t k) { return FramePanelOf(runs, k) == *mark.panel; })) {
        marks.push_back({mark.label, mark.size, p});
      }
    }
  }
  return marks;
}

// The legend: the runs where there are several, then every series any run measured.
std::vector<std::pair<TChartLegendEntry, TLegendKey>> LegendOf(std::span<const TExplorerRun> runs,
                                                               const TExplorerView& view,
                                                               const TExplorerLines& lines) {
  std::vector<std::pair<TChartLegendEntry, TLegendKey>> legend;
  if (runs.size() > 1) {
    for (std::size_t r = 0; r < runs.size(); ++r) {
      const bool baseline = view.baseline && *view.baseline == r;
      legend.push_back(
          {{runs[r].label + (baseline ? " (baseline)" : ""), RunColors[r], {}, view.runsHidden[r]},
           {TLegendKey::TWhat::Run, r}});
    }
  }
  if (runs.empty()) return legend;
  const TSeriesForm& form = RunKindFor(runs.front().results.kind).series;
  for (int k = 0; k < PatternCount; ++k) {
    if (std::none_of(runs.begin(), runs.end(),
                     [&](const TExplorerRun& run) { return run.results.measured[k]; })) {
      continue;
    }
    // A series is told apart by its colour, its dash, or else by its panel alone.
    const bool panel = !lines.colouredBySeries && !lines.dashedBySeries;
    legend.push_back({{form.name(k), lines.colouredBySeries ? RunColors[k] : SeriesSwatchColor,
                       lines.dashedBySeries ? SeriesDashes(k) : std::vector<qreal>{},
                       view.seriesHidden[k], panel},
                      {TLegendKey::TWhat::Series, std::size_t(k)}});
  }
  return legend;
}

// Where each drawn line's steps start, as its run's summary names them, at the foot of its panel.
std::vector<TChartTick> StepTicks(std::span<const TExplorerRun> runs, const TExplorerLines& lines) {
  std::vector<TChartTick> ticks;
  const std::vector<TStepLink> steps = StepLinks(runs);
  for (std::size_t p = 0; p < lines.panels.size(); ++p) {
    for (const TExplorerLine& line : lines.panels[p].lines) {
      for (const TStepLink& step : steps) {
        if (step.run == line.run && step.series == std::size_t(line.series)) {
          ticks.push_back({p, std::exp2(step.log2Size), line.color});
        }
      }
    }
  }
  return ticks;
}

}  // namespace

TExplorerPicture DrawExplorer(std::span<const TExplorerRun> runs, const TExplorerView& view,
                              int width, int height) {
  TExplorerPicture picture;
  picture.lines = ExplorerLines(runs, view);
  const TExplorerLines& lines = picture.lines;
  TComparisonChart chart = FrameOf(runs, view);
  chart.marks = MarksOf(chart, runs, lines.panels);
  chart.panels.clear();
  chart.panelSizeNames.clear();
  if (chart.rateFit) chart.rateFit->panelNotes.clear();
  chart.runs.clear();
  picture.whole = lines.whole;
  picture.shown = view.window ? KeptInside(*view.window, lines.whole) : lines.whole;
  chart.sizeWindow = picture.shown;
  for (std::size_t p = 0; p < lines.panels.size(); ++p) {
    const TExplorerPanel& panel = lines.panels[p];
    picture.plotShown.push_back(view.window ? KeptInside(*view.window, panel.whole) : panel.whole);
    AddPanelTitles(chart, runs, panel);
    picture.plotSeries.push_back(panel.series);
    for (const TExplorerLine& line : panel.lines) AddLine(chart, runs, view, line, p);
  }
  chart.ticks = StepTicks(runs, lines);
  chart.axisTitles = true;
  if (view.logRates) chart.logRates = *view.logRates;
  if (view.baseline) {
    chart.rateName = "ratio to " + runs[*view.baseline].label;
    chart.logRates = false;
    chart.rateFit.reset();
    chart.ratesFromZero = false;
    chart.referenceRate = 1;
  }
  const std::vector<std::pair<TChartLegendEntry, TLegendKey>> legend = LegendOf(runs, view, lines);
  chart.panelSizeWindows = picture.plotShown;
  chart.legend.emplace();
  for (const auto& [entry, key] : legend) chart.legend->push_back(entry);
  picture.logRates = chart.logRates;
  TChartPicture drawn = DrawComparisonChart(chart, width, height);
  picture.image = std::move(drawn.image);
  picture.plots = std::move(drawn.layout.plots);
  for (std::size_t i = 0; i < legend.size(); ++i) {
    picture.legend.push_back({drawn.layout.legendEntries.at(i), legend[i].second});
  }
  return picture;
}

double Log2SizeAt(const TExplorerPicture& picture, std::size_t plot, int x) {
  return Log2SizeAtColumn(picture.plotShown.at(plot), picture.plots.at(plot), x);
}

int ColumnOf(const TExplorerPicture& picture, std::size_t plot, double log2Size) {
  return static_cast<int>(
      std::lround(SizeColumn(picture.plotShown.at(plot), picture.plots.at(plot), log2Size)));
}

TSizeWindow WindowBetween(const TExplorerPicture& picture, std::size_t plot, int x0, int x1) {
  return KeptInside(
      {Log2SizeAt(picture, plot, std::min(x0, x1)), Log2SizeAt(picture, plot, std::max(x0, x1))},
      picture.whole);
}

std::optional<std::size_t> PlotAt(const TExplorerPicture& picture, QPoint point) {
  for (std::size_t p = 0; p < picture.plots.size(); ++p) {
    if (picture.plots[p].contains(point)) return p;
  }
  return std::nullopt;
}

std::optional<TLegendKey> LegendAt(const TExplorerPicture& picture, QPoint point) {
  for (const auto& [area, key] : picture.legend) {
    if (area.contains(point)) return key;
  }
  return std::nullopt;
}

void Toggle(TExplorerView& view, TLegendKey key) {
  if (key.what == TLegendKey::TWhat::Run) {
    view.runsHidden.at(key.index) = !view.runsHidden.at(key.index);
  } else {
    view.seriesHidden.at(key.index) = !view.seriesHidden.at(key.index);
  }
}

std::vector<TStepLink> StepLinks(std::span<const TExplorerRun> runs) {
  std::vector<TStepLink> links;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    if (!runs[r].analysis) continue;
    for (const TSummaryStep& step : SummarySteps(runs[r].results, *runs[r].analysis)) {
      links.push_back({r, std::size_t(step.series), std::log2(double(step.size)), step.text});
    }
  }
  return links;
}

}  // namespace trellion
