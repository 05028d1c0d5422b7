#pragma once

#include <QByteArray>
#include <span>
#include <string>
#include <vector>

#include "cli/options.h"
#include "results/compare.h"
#include "view/comparison_chart.h"

namespace trellion {

// The runs' rates in `unit` as a chart, with the first run's caches that hold code (instruction
// and unified caches) as marks.
TComparisonChart ComparisonChartOf(std::span<const TComparedRun> runs, TRateUnit unit);

// The chart of the runs in `unit`, `width` × `height` pixels, as PNG.
QByteArray ComparisonPng(std::span<const TComparedRun> runs, TRateUnit unit, int width, int height);

struct TComparison {
  std::string table;
  QByteArray png;  // empty unless a picture was asked for
};

// Labels the runs, settles the unit, and makes the table and, with a picture file, the picture.
// Throws TCompareError when some run cannot give the unit asked for.
TComparison CompareRuns(const TCompareOptions& options, std::vector<TComparedRun> runs);

}  // namespace trellion
