#pragma once

#include <QString>
#include <vector>

#include "fleet/fleet_groups.h"
#include "view/comparison_chart.h"

namespace trellion {

// The largest --outlier percentage.
constexpr double MaxOutlierPercent = 1000;

struct TFleetOptions {
  std::vector<QString> reportPaths;  // files and folders of reports; "-" for standard input
  double outlierPercent = DefaultOutlierPercent;
  QString csvPath;                  // empty for none, "-" for standard output
  QString jsonlPath;                // likewise
  QString pngPath;                  // empty for none
  int width = DefaultChartWidth;    // pixels
  int height = DefaultChartHeight;  // pixels
};

// --outlier's value: a percentage above 0, up to MaxOutlierPercent, as in "10" or "2.5". Throws
// TUsageError.
double OutlierPercentOption(const QString& text);

// The reports fleet reads, from its command line's arguments after the command. Throws
// TUsageError for none, an empty one, or standard input named twice.
std::vector<QString> FleetReportArguments(const QStringList& arguments);

}  // namespace trellion
