#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fleet/fleet_groups.h"
#include "results/run_results.h"
#include "view/comparison_chart.h"

namespace trellion {

// The largest --outlier and --threshold percentage.
constexpr double MaxOutlierPercent = 1000;
// How far a main figure's median may move from the baseline's before fleet exits with status 3.
constexpr double DefaultThresholdPercent = 3;

// The runs or hosts fleet is told to expect: a count, or the hosts by name.
struct TFleetExpectation {
  int runs = 0;  // where no hosts are named
  std::vector<std::string> hosts;
};

struct TFleetOptions {
  std::vector<QString> reportPaths;  // files and folders of reports; "-" for standard input
  double outlierPercent = DefaultOutlierPercent;
  QString csvPath;                  // empty for none, "-" for standard output
  QString jsonlPath;                // likewise
  QString pngPath;                  // empty for none
  int width = DefaultChartWidth;    // pixels
  int height = DefaultChartHeight;  // pixels
  bool allFigures = false;          // outliers judged on every figure, not the main ones only
  std::vector<std::string> groupBy = DefaultGroupKeys();
  std::vector<QString> baselinePaths;  // none: no comparison
  double thresholdPercent = DefaultThresholdPercent;
  std::optional<TFleetExpectation> expect;
};

// --outlier's value: a percentage above 0, up to MaxOutlierPercent, as in "10" or "2.5". Throws
// TUsageError.
double OutlierPercentOption(const QString& text);

// The reports fleet reads, from its command line's arguments after the command. Throws
// TUsageError for none, an empty one, or standard input named twice.
std::vector<QString> FleetReportArguments(const QStringList& arguments);

// The texts of fleet's options for judging and comparing, empty where not given.
struct TFleetComparisonTexts {
  QString figures, groupBy;
  QStringList baselines;
  QString threshold, expect;
};

// Reads --figures, --group-by, --baseline, --threshold and --expect into `fleet`. Throws
// TUsageError for a value out of range, an unknown --figures, an empty or repeated group key, a
// --threshold without --baseline, or an --expect that is neither a count nor host names.
void ReadFleetComparisonOptions(const TFleetComparisonTexts& texts, TFleetOptions& fleet);

// The measuring commands' --label values, each KEY=VALUE with a key of letters, digits, '_', '-'
// and '.', in order. Throws TUsageError for one of another form or a key given twice.
std::vector<std::pair<std::string, std::string>> RunLabelsOption(const QStringList& texts);

// Records in each run's provenance the command line it was made by and the user's labels.
void AddRunOrigin(std::vector<TRunResults>& runs, const QStringList& commandLine,
                  const std::vector<std::pair<std::string, std::string>>& labels);

}  // namespace trellion
