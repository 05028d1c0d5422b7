#include "cli/compare.h"

#include "view/run_chart.h"

namespace trellion {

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
