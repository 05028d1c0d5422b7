#pragma once

#include <QByteArray>
#include <string>
#include <vector>

#include "fleet/fleet.h"
#include "fleet/fleet_groups.h"

namespace trellion {

// What the fleet's outputs present: the rows read, their groups and the figures flagged.
struct TFleetSummary {
  const TFleet& fleet;
  const std::vector<TFleetGroup>& groups;
  const std::vector<TOutlier>& outliers;
  double outlierPercent = DefaultOutlierPercent;
};

// A figure's value in its unit as the table shows it: rates to two decimals ("7.12"), sizes and
// counts whole ("36864").
std::string FormatFigure(double value, const std::string& unit);

// The terminal table: each group with its figures' distributions, then the flagged runs, the
// reports skipped and those that could not be read, and a closing count.
std::string FormatFleetTable(const TFleetSummary& summary);

// One line per group and figure: processor, core_kind, metric, unit, n, median, p10, p90, min,
// max, under a header line.
std::string FleetCsv(const TFleetSummary& summary);

// One JSON object per line for each run and figure: metric, value, unit, the run's labels (host,
// processor, processor_id, core_kind, kernels, run_kind, date, steadiness, file) and, where the
// figure was flagged, outlier: its distance from the group's median as a fraction; else null.
QByteArray FleetJsonl(const TFleetSummary& summary);

}  // namespace trellion
