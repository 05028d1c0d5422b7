#pragma once

#include <QByteArray>
#include <span>
#include <vector>

#include "reports/compare.h"
#include "results/run_kind.h"
#include "results/run_results.h"
#include "view/comparison_chart.h"
#include "view/graph.h"

namespace trellion {

// The frame of a chart of runs of `kind`: its titles, axes and a panel per series, without
// lines; the caches of `marked` that hold code as marks where the size axis is in bytes, and
// beside them the published L1i and iTLB reach of its front end where known.
TComparisonChart RunChartFrame(const TRunKind& kind, const TRunContext* marked, TRateUnit unit);

// The runs' rates in `unit` as a chart, a panel per series, with the first run's caches that hold
// code (instruction and unified caches) as marks where the size axis is in bytes, and beside them
// the published L1i and iTLB reach of its processor's front end where known. Throws
// TCompareError for runs of different series (RequireOneKindOfSeries).
TComparisonChart ComparisonChartOf(std::span<const TComparedRun> runs, TRateUnit unit);

// Series k of a run as chart points: its samples' sizes as its kind tells them apart, and their
// rates in `unit`, leaving out samples without a rate; beside each point, its sample's number.
struct TSeriesPoints {
  std::vector<TChartPoint> points;
  std::vector<std::size_t> samples;
};
TSeriesPoints SeriesPoints(const TRunResults& results, int k, TRateUnit unit);

// What series k's sizes count, as a size axis' title: the form's countAxis, else `bytes`.
std::string SizeAxisName(const TSeriesForm& form, int k, const std::string& bytes);

// "costs at fewer than 8 pages clipped": the note of a fitted axis of series k of `form`.
std::string ClipNote(const TSeriesForm& form, int k);

// Puts a chart of costs of `form` on a log axis fitted to its sizes from form.rateFitFrom on,
// where it has such a size.
void FitCosts(TComparisonChart& chart, const TSeriesForm& form);

// The frame of TogetherChart: its panels, their titles, fitted axis and marks, without lines.
TComparisonChart TogetherFrame(const TRunResults& results, TRateUnit unit);

// One run of a form with togetherPanels as a chart of those panels, each series a line in its
// panel, each panel's sizes titled as its series count them, the rate axis fitted as FitCosts
// does; on each panel the published structures its series' steps are held to, where known (for
// a jump run: the op-cache and BTB entries on the chains, the iTLB entries on the page chain).
TComparisonChart TogetherChart(const TRunResults& results, TRateUnit unit);

// The chart of the runs in `unit`, `width` × `height` pixels, as PNG.
QByteArray ComparisonPng(std::span<const TComparedRun> runs, TRateUnit unit, int width, int height);

// Whether the runs are drawn as one chart on a log axis (a kind of theirs reaches past what the
// window's linear axis shows) rather than as the window's picture of each.
bool OneChart(std::span<const TRunResults> runs);

// The size of a chart of runs; the window's pictures take theirs from the view settings.
struct TChartSize {
  int width = 0;
  int height = 0;
};

// The pictures of the runs as PNG: the window's picture of each, drawn with `view`, or the one
// chart of them all at `chart` size.
std::vector<QByteArray> RunPictures(const TViewSettings& view, TChartSize chart,
                                    std::span<const TRunResults> runs);

}  // namespace trellion
