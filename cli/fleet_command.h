#pragma once

#include "cli/commands.h"
#include "cli/fleet_options.h"
#include "fleet/fleet_report.h"
#include "view/fleet_chart.h"

namespace trellion {

// fleet --baseline: a main figure moved beyond --threshold; the status check --strict gives.
constexpr int ExitFiguresMoved = ExitOffFigure;

// The picture's groups: each group's main figures, and any other with a flagged run, as strips
// of its runs' distances from the median, the runs FindOutliers flagged in red.
TFleetChart FleetChartOf(const TFleetSummary& summary);

// Reads the reports (and the baseline's), writes the table and the files asked for, and returns
// ExitSuccess; ExitFailure where a report could not be read, an expected run is missing or the
// baseline has no group in common with the reports (all else is still presented); else
// ExitFiguresMoved where a main figure moved from the baseline's. Throws TUsageError where the
// paths hold no report at all or a grouping key is in no report, and std::runtime_error where an
// output cannot be written.
int RunFleet(const TFleetOptions& options, const TCliStreams& streams);

}  // namespace trellion
