#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "fleet/fleet.h"
#include "fleet/fleet_baseline.h"
#include "fleet/fleet_groups.h"

namespace trellion {

// How many of a group's flagged runs the table lists, the furthest first; the rest are in the
// JSONL records.
constexpr int WorstRunsListed = 5;

// What the fleet's outputs present: the rows read, their groups and the figures flagged, and
// where asked for, the comparison with a baseline and the runs missing.
struct TFleetSummary {
  const TFleet& fleet;
  const std::vector<TFleetGroup>& groups;
  const std::vector<TOutlier>& outliers;
  TOutlierRule rule;
  std::vector<std::string> keys = DefaultGroupKeys();
  const std::vector<TFigureShift>* shifts = nullptr;  // null without a baseline
  double thresholdPercent = 0;                        // with a baseline
  std::vector<std::string> missing;                   // by --expect
};

// A figure's value in its unit as the table shows it: rates to two decimals ("7.12"), sizes and
// counts whole ("36864").
std::string FormatFigure(double value, const std::string& unit);

// The terminal table: each group with its figures' distributions; per group, how many runs are
// flagged and the furthest of them; the comparison with the baseline; the runs missing, repeated,
// skipped and unreadable; and a closing count.
std::string FormatFleetTable(const TFleetSummary& summary);

// Where an output's text goes as it is made, a line or a few at a time.
using TTextSink = std::function<void(std::string_view)>;

// One line per group and figure: the grouping keys (processor and core_kind by default), metric,
// unit, n, median, p10, p90, min, max and mad, under a header line. Each group's lines are handed
// to `write` as they are made.
void WriteFleetCsv(const TFleetSummary& summary, const TTextSink& write);

// One JSON object per line for each run and figure: metric, scope, series, part, value, unit,
// the run's labels (host, processor, processor_id, core_kind, kernels, run_kind, date,
// steadiness, file, its provenance, scheduler and labels) and, where the figure was flagged,
// outlier: its distance from the group's median as a fraction; else null. Each line is handed to
// `write` as it is made.
void WriteFleetJsonl(const TFleetSummary& summary, const TTextSink& write);

}  // namespace trellion
