#pragma once

#include <QString>
#include <istream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fleet/fleet_row.h"

namespace trellion {

// A report the fleet did not take, and why.
struct TFleetProblem {
  std::string file;
  std::string reason;
};

// The rows of many reports. Each report is read, reduced to its rows and let go before the
// next, so memory grows with the rows, not with the reports.
struct TFleet {
  TFigureTable figures;
  std::vector<TFleetRow> rows;
  int reports = 0;                      // that were read, each with one run or several
  std::vector<TFleetProblem> failed;    // could not be read: missing, unreadable or malformed
  std::vector<TFleetProblem> skipped;   // another program's JSON, a CSV run, a newer report
  std::vector<TFleetProblem> repeated;  // a report read already, or a run id seen already
  std::set<std::string> runIds;         // of the runs read
  std::set<QString> files;              // of the reports read, as their real paths
};

// The reports `paths` name: a file (or "-" for standard input) as given, and every *.json and
// *.csv file under a folder, recursively, links that lead nowhere included, in order of path. A
// path that does not exist is kept, so that reading it fails with the system's reason.
std::vector<QString> FleetReportPaths(const std::vector<QString>& paths);

// Reads the report at `path` into `fleet`: its rows, or the reason it failed, was skipped or
// repeats one read already. `programVersion` is this program's, as in "1.0": a report a later
// version wrote is skipped.
void AddFleetReport(TFleet& fleet, const QString& path, std::istream& standardInput,
                    std::string_view programVersion);

// Every report of FleetReportPaths(paths), read by AddFleetReport.
TFleet ReadFleet(const std::vector<QString>& paths, std::istream& standardInput,
                 std::string_view programVersion);

// Whether version `a` ("1.10") is later than `b` ("1.9"), comparing whole numbers between dots.
bool IsLaterVersion(std::string_view a, std::string_view b);

}  // namespace trellion
