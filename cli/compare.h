#pragma once

#include <QByteArray>
#include <span>
#include <string>
#include <vector>

#include "cli/options.h"
#include "results/compare.h"
#include "view/comparison_chart.h"

namespace trellion {

// The runs' rates in `unit` as a chart, a panel per series, with the first run's caches that hold
// code (instruction and unified caches) as marks where the size axis is in bytes. Throws
// TCompareError for runs of different series (RequireOneKindOfSeries).
TComparisonChart ComparisonChartOf(std::span<const TComparedRun> runs, TRateUnit unit);

// One jump run as a chart of two panels: the chains of every spacing, one line each, and the page
// chain, cost per jump in `unit` against the jump count.
TComparisonChart JumpRunChart(const TRunResults& results, TRateUnit unit);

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
