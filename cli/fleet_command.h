#pragma once

#include "cli/commands.h"
#include "cli/fleet_options.h"
#include "fleet/fleet_report.h"
#include "view/fleet_chart.h"

namespace trellion {

// The picture's groups: each group's main figures as strips of its runs' distances from the
// median.
TFleetChart FleetChartOf(const TFleetSummary& summary);

// Reads the reports, writes the table and the files asked for, and returns ExitSuccess, or
// ExitFailure where a report could not be read (the others are still presented). Throws
// TUsageError where the paths hold no report at all, and std::runtime_error where an output
// cannot be written.
int RunFleet(const TFleetOptions& options, const TCliStreams& streams);

}  // namespace trellion
