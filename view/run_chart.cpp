#include "view/run_chart.h"

#include <algorithm>
#include <string>

#include "analysis/step_names.h"
#include "front_ends/front_ends.h"
#include "measure/kernel.h"
#include "results/run_kind.h"
#include "view/png_export.h"

namespace trellion {

static_assert(RunColors.size() == MaxComparedRuns, "every run a comparison takes has a colour");

namespace {

// The chart's axes and panels for runs of `kind`: one panel per series, each size axis titled by
// what its series counts.
TComparisonChart ChartFor(const TRunKind& kind, TRateUnit unit) {
  const TSeriesForm& form = kind.series;
  TComparisonChart chart;
  chart.rateName = form.rateName(unit);
  if (const char* axis = form.countAxis(0)) {
    chart.sizeName = axis;
    chart.sizeAxis = TSizeAxis::Count;
  }
  chart.panels.clear();
  for (int k = 0; k < PatternCount; ++k) {
    chart.panels.push_back(form.title(k));
    chart.panelSizeNames.push_back(SizeAxisName(form, k, chart.sizeName));
  }
  return chart;
}

// "L2 iTLB reach (Zen 5)": a structure's published figure, not the processor's report.
std::string PublishedLabel(const std::string& structure, const TKnownFrontEnd& frontEnd) {
  return structure + " (" + frontEnd.name + ")";
}

// The published structures that hold bytes of code, beside the reported caches in `marks`: the
// L1i where none is reported, and the L1 and L2 iTLB reach in 4 KiB pages, each where no reported
// cache is already marked at its size. Op caches count instructions, which a byte axis shows at
// a different place for each pattern, so they are left out.
void AddPublishedCodeMarks(const TRunContext& context, std::vector<TChartMark>& marks) {
  const TKnownFrontEnd* frontEnd = KnownFrontEndOf(context);
  if (frontEnd == nullptr) return;
  const std::size_t reported = marks.size();
  const auto add = [&](const std::string& structure, double bytes) {
    const bool taken = std::any_of(marks.begin(), marks.begin() + reported,
                                   [&](const TChartMark& mark) { return mark.size == bytes; });
    if (!taken) marks.push_back({PublishedLabel(structure, *frontEnd), bytes, {}});
  };
  const bool l1iReported =
      std::any_of(context.caches.begin(), context.caches.end(), [](const TCacheLevel& cache) {
        return cache.level == 1 && cache.kind == TCacheKind::Instruction;
      });
  if (frontEnd->l1iBytes && !l1iReported) {
    add("L1i", static_cast<double>(frontEnd->l1iBytes->value));
  }
  if (frontEnd->l1ItlbEntries) {
    add("L1 iTLB reach", static_cast<double>(frontEnd->l1ItlbEntries->value * Page4KiB));
  }
  if (frontEnd->l2ItlbEntries) {
    add("L2 iTLB reach", static_cast<double>(frontEnd->l2ItlbEntries->value * Page4KiB));
  }
}

}  // namespace

TSeriesPoints SeriesPoints(const TRunResults& results, int k, TRateUnit unit) {
  TSeriesPoints series;
  if (!results.measured[k]) return series;
  const TRunKind& kind = RunKindFor(results.kind);
  const std::vector<double> rates = SeriesRates(results, k, unit);
  const TSweep& sweep = results.sweeps[k];
  for (std::size_t i = 0; i < rates.size(); ++i) {
    if (rates[i] > 0) {
      series.points.push_back({static_cast<double>(kind.series.sampleSize(sweep[i])), rates[i]});
      series.samples.push_back(i);
    }
  }
  return series;
}

std::string SizeAxisName(const TSeriesForm& form, int k, const std::string& bytes) {
  const char* axis = form.countAxis(k);
  return axis ? axis : bytes;
}

std::string ClipNote(const TSeriesForm& form, int k) {
  return "costs at fewer than " + std::to_string(form.rateFitFrom) + " " + form.sizeNoun(k) +
         " clipped";
}

void FitCosts(TComparisonChart& chart, const TSeriesForm& form) {
  if (form.rateFitFrom == 0) return;
  chart.logRates = true;
  chart.rateFit = TRateFit{static_cast<double>(form.rateFitFrom), ClipNote(form, 0)};
  // A panel per series, each noting what its own sizes count.
  if (chart.panels.size() == PatternCount) {
    for (int k = 0; k < PatternCount; ++k) chart.rateFit->panelNotes.push_back(ClipNote(form, k));
  }
}

TComparisonChart RunChartFrame(const TRunKind& kind, const TRunContext* marked, TRateUnit unit) {
  TComparisonChart chart = ChartFor(kind, unit);
  // Caches hold bytes, which a count axis does not show.
  if (marked != nullptr && chart.sizeAxis == TSizeAxis::Bytes) {
    for (const TCacheLevel& cache : marked->caches) {
      if (cache.kind != TCacheKind::Data && cache.bytes > 0) {
        chart.marks.push_back({CacheName(cache), static_cast<double>(cache.bytes), {}});
      }
    }
    AddPublishedCodeMarks(*marked, chart.marks);
  }
  return chart;
}

TComparisonChart ComparisonChartOf(std::span<const TComparedRun> runs, TRateUnit unit) {
  RequireOneKindOfSeries(runs);
  const TRunKind& kind = runs.empty() ? LogSweepKind : RunKindFor(runs.front().results.kind);
  const TRunContext* marked =
      runs.empty() || !runs.front().results.context ? nullptr : &*runs.front().results.context;
  TComparisonChart chart = RunChartFrame(kind, marked, unit);
  for (const TComparedRun& run : runs) {
    TChartRun& line = chart.runs.emplace_back();
    line.label = run.label;
    for (int k = 0; k < PatternCount; ++k)
      line.series.push_back(SeriesPoints(run.results, k, unit).points);
  }
  return chart;
}

TComparisonChart TogetherFrame(const TRunResults& results, TRateUnit unit) {
  const TRunKind& kind = RunKindFor(results.kind);
  const TSeriesForm& form = kind.series;
  TComparisonChart chart = ChartFor(kind, unit);
  chart.panels.assign(form.togetherPanels.begin(), form.togetherPanels.end());
  chart.panelSizeNames.assign(chart.panels.size(), chart.sizeName);
  FitCosts(chart, form);
  if (chart.rateFit) chart.rateFit->panelNotes.assign(chart.panels.size(), {});
  const TKnownFrontEnd* frontEnd = results.context ? KnownFrontEndOf(*results.context) : nullptr;
  // Each panel takes its first series' size axis, and the structures its steps are held to.
  std::vector<bool> titled(chart.panels.size());
  for (int k = 0; k < PatternCount; ++k) {
    const std::size_t panel = form.togetherPanelOf(k);
    if (titled.at(panel)) continue;
    titled[panel] = true;
    chart.panelSizeNames[panel] = SizeAxisName(form, k, chart.sizeName);
    if (chart.rateFit) chart.rateFit->panelNotes[panel] = ClipNote(form, k);
    if (frontEnd == nullptr) continue;
    for (const TStepName& name :
         PublishedFiguresFor(form.stepFamily(k), *frontEnd, results.context->tlbs)) {
      chart.marks.push_back({PublishedLabel(name.structure, *frontEnd), name.figure, panel});
    }
  }
  return chart;
}

TComparisonChart TogetherChart(const TRunResults& results, TRateUnit unit) {
  TComparisonChart chart = TogetherFrame(results, unit);
  const TSeriesForm& form = RunKindFor(results.kind).series;
  for (int k = 0; k < PatternCount; ++k) {
    if (!results.measured[k]) continue;
    TChartRun& line = chart.runs.emplace_back();
    line.label = form.name(k);
    line.series.resize(form.togetherPanelOf(k) + 1);
    line.series.back() = SeriesPoints(results, k, unit).points;
  }
  return chart;
}

QByteArray ComparisonPng(std::span<const TComparedRun> runs, TRateUnit unit, int width,
                         int height) {
  return EncodePng(DrawComparisonChart(ComparisonChartOf(runs, unit), width, height).image);
}

bool OneChart(std::span<const TRunResults> runs) {
  return std::any_of(runs.begin(), runs.end(), [](const TRunResults& results) {
    return RunKindFor(results.kind).drawnOnLogAxis;
  });
}

std::vector<QByteArray> RunPictures(const TViewSettings& view, TChartSize chart,
                                    std::span<const TRunResults> runs) {
  if (!OneChart(runs)) {
    std::vector<QByteArray> pictures;
    for (const TRunResults& results : runs) pictures.push_back(GraphPng(view, results));
    return pictures;
  }
  std::vector<TComparedRun> compared;
  for (const TRunResults& results : runs) {
    compared.push_back(
        {ContextLabel(results, ""), "run " + std::to_string(compared.size() + 1), results});
  }
  LabelRuns(compared, {});
  const TRateUnit unit = DefaultRateUnit(compared);
  // One run of a form drawn together shows its series side by side; runs of several kinds of
  // core, a series a panel.
  if (runs.size() == 1 && !RunKindFor(runs.front().kind).series.togetherPanels.empty()) {
    return {EncodePng(
        DrawComparisonChart(TogetherChart(runs.front(), unit), chart.width, chart.height).image)};
  }
  return {ComparisonPng(compared, unit, chart.width, chart.height)};
}

}  // namespace trellion
