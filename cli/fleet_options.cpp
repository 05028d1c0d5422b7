#include "cli/fleet_options.h"

#include <QStringList>
#include <algorithm>

#include "cli/options.h"
#include "reports/report_text.h"
#include "results/quoted.h"

namespace trellion {

double OutlierPercentOption(const QString& text) {
  bool ok = false;
  const double percent = text.trimmed() == text ? text.toDouble(&ok) : 0;
  if (!ok || !(percent > 0 && percent <= MaxOutlierPercent)) {
    throw TUsageError("--outlier takes a percentage above 0, up to " +
                      FormatFixed(MaxOutlierPercent, 0) + ", not " + Quoted(text.toStdString()));
  }
  return percent;
}

std::vector<QString> FleetReportArguments(const QStringList& arguments) {
  std::vector<QString> paths(arguments.begin(), arguments.end());
  if (paths.empty()) throw TUsageError("fleet needs a report or a folder of reports");
  if (std::count(paths.begin(), paths.end(), "") > 0) {
    throw TUsageError("a report needs a file name");
  }
  if (std::count(paths.begin(), paths.end(), "-") > 1) {
    throw TUsageError("only one report can come from standard input");
  }
  return paths;
}

}  // namespace trellion
