#include "view/run_chart.h"

#include <algorithm>
#include <string>

#include "measure/jump_chain.h"
#include "measure/kernel.h"
#include "results/run_kind.h"
#include "view/png_export.h"

namespace trellion {

static_assert(RunColors.size() == MaxComparedRuns, "every run a comparison takes has a colour");

namespace {

// The chart's axes and panels for runs of `kind`: one panel per series.
TComparisonChart ChartFor(const TRunKind& kind, TRateUnit unit) {
  TComparisonChart chart;
  if (kind.series.rateForm == TRateForm::PerJump) {
    chart.rateName = std::string(RateUnitName(unit)) + "s per jump";
    chart.sizeName = "jumps in the chain";
    chart.sizeAxis = TSizeAxis::Count;
  } else {
    chart.rateName = std::string("instructions per ") + RateUnitName(unit);
  }
  chart.panels.clear();
  for (int k = 0; k < PatternCount; ++k) chart.panels.push_back(kind.series.title(k));
  return chart;
}

// Series k of a run as points of the chart: its samples' sizes as its kind tells them apart, and
// their rates in `unit`.
std::vector<TChartPoint> ChartPoints(const TRunResults& results, int k, TRateUnit unit) {
  std::vector<TChartPoint> points;
  if (!results.measured[k]) return points;
  const TRunKind& kind = RunKindFor(results.kind);
  const std::vector<double> rates = SeriesRates(results, k, unit);
  const TSweep& sweep = results.sweeps[k];
  for (std::size_t i = 0; i < rates.size(); ++i) {
    if (rates[i] > 0)
      points.push_back({static_cast<double>(kind.series.sampleSize(sweep[i])), rates[i]});
  }
  return points;
}

}  // namespace

TComparisonChart ComparisonChartOf(std::span<const TComparedRun> runs, TRateUnit unit) {
  RequireOneKindOfSeries(runs);
  const TRunKind& kind = runs.empty() ? LogSweepKind : RunKindFor(runs.front().results.kind);
  TComparisonChart chart = ChartFor(kind, unit);
  for (const TComparedRun& run : runs) {
    TChartRun& line = chart.runs.emplace_back();
    line.label = run.label;
    for (int k = 0; k < PatternCount; ++k) line.series.push_back(ChartPoints(run.results, k, unit));
  }
  // Caches hold bytes, which a count axis does not show.
  if (!runs.empty() && runs.front().results.context && chart.sizeAxis == TSizeAxis::Bytes) {
    for (const TCacheLevel& cache : runs.front().results.context->caches) {
      if (cache.kind != TCacheKind::Data && cache.bytes > 0) {
        chart.marks.push_back({CacheName(cache), static_cast<double>(cache.bytes)});
      }
    }
  }
  return chart;
}

TComparisonChart JumpRunChart(const TRunResults& results, TRateUnit unit) {
  TComparisonChart chart = ChartFor(JumpRunKind, unit);
  chart.panels = {"Jump chains", "Page chain"};
  for (int k = 0; k < PatternCount; ++k) {
    if (!results.measured[k]) continue;
    const bool pages = JumpSeriesTable[k].family == TJumpFamily::Pages;
    TChartRun& line = chart.runs.emplace_back();
    line.label = JumpSeriesName(JumpSeriesTable[k]);
    line.series.resize(pages ? 2 : 1);
    line.series.back() = ChartPoints(results, k, unit);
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
  // One jump run shows its chains side by side; runs of several kinds of core, a chain a panel.
  if (runs.size() == 1 && RunKindFor(runs.front().kind).series.rateForm == TRateForm::PerJump) {
    return {EncodePng(
        DrawComparisonChart(JumpRunChart(runs.front(), unit), chart.width, chart.height).image)};
  }
  return {ComparisonPng(compared, unit, chart.width, chart.height)};
}

}  // namespace trellion
