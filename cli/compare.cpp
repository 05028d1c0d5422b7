#include "cli/compare.h"

#include "measure/kernel.h"
#include "view/png_export.h"

namespace trellion {

static_assert(RunColors.size() == MaxComparedRuns, "every run a comparison takes has a colour");

TComparisonChart ComparisonChartOf(std::span<const TComparedRun> runs, TRateUnit unit) {
  TComparisonChart chart;
  chart.rateName = std::string("instructions per ") + RateUnitName(unit);
  for (const TComparedRun& run : runs) {
    TChartRun& line = chart.runs.emplace_back();
    line.label = run.label;
    line.series.resize(PatternCount);
    for (int k = 0; k < PatternCount; ++k) {
      if (!run.results.measured[k]) continue;
      const std::vector<double> rates = SeriesRates(run.results, k, unit);
      const TSweep& sweep = run.results.sweeps[k];
      for (std::size_t i = 0; i < rates.size(); ++i) {
        if (rates[i] > 0)
          line.series[k].push_back({static_cast<double>(sweep[i].bodyBytes), rates[i]});
      }
    }
  }
  if (!runs.empty() && runs.front().results.context) {
    for (const TCacheLevel& cache : runs.front().results.context->caches) {
      if (cache.kind != TCacheKind::Data && cache.bytes > 0) {
        chart.marks.push_back({CacheName(cache), static_cast<double>(cache.bytes)});
      }
    }
  }
  return chart;
}

QByteArray ComparisonPng(std::span<const TComparedRun> runs, TRateUnit unit, int width,
                         int height) {
  return EncodePng(DrawComparisonChart(ComparisonChartOf(runs, unit), width, height).image);
}

TComparison CompareRuns(const TCompareOptions& options, std::vector<TComparedRun> runs) {
  LabelRuns(runs, options.labels);
  const TRateUnit unit = options.unit.value_or(DefaultRateUnit(runs));
  TComparison comparison;
  comparison.table = FormatComparison(runs, unit);
  if (!options.pngPath.isEmpty()) {
    comparison.png = ComparisonPng(runs, unit, options.width, options.height);
  }
  return comparison;
}

}  // namespace trellion
