#include "fleet/fleet.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "results/input_file.h"
#include "results/results_json.h"

namespace trellion {
namespace {

bool IsCsvName(const QString& path) {
  return path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive);
}

// Every *.json and *.csv file under `folder`, hidden ones and links that lead nowhere too, in
// order of path, so that outputs do not depend on the order the file system lists them in. The
// suffix is matched by hand: Qt's name filters compile a regular expression, whose JIT maps its
// code writable and executable.
std::vector<QString> ReportFilesUnder(const QString& folder) {
  std::vector<QString> files;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (path.endsWith(QLatin1String(".json"), Qt::CaseInsensitive) || IsCsvName(path)) {
      files.push_back(path);
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The first number of a dotted version and the rest after its dot.
std::pair<long long, std::string_view> FirstNumber(std::string_view version) {
  long long number = 0;
  const auto [end, error] =
      std::from_chars(version.data(), version.data() + version.size(), number);
  if (error != std::errc()) number = 0;
  const std::size_t dot = version.find('.');
  return {number, dot == std::string_view::npos ? std::string_view() : version.substr(dot + 1)};
}

// The version the first run of a JSON report names, or empty where it is no Trellion report:
// its runs, or it, have no context with a trellion_version.
std::string TrellionVersionOf(const QJsonObject& report) {
  const QJsonObject first =
      report.contains("runs") ? report.value("runs").toArray().first().toObject() : report;
  const QJsonValue version = first.value("context").toObject().value("trellion_version");
  return version.isString() ? version.toString().toStdString() : "";
}

// Why a report is skipped rather than read: a later Trellion's, or another program's JSON; empty
// where it is neither, and for text that is not JSON at all.
std::string SkipReason(const std::string& text, std::string_view programVersion) {
  // Wrapped, so that JSON that is no object or array parses too.
  const QJsonDocument document =
      QJsonDocument::fromJson("[" + QByteArray::fromStdString(text) + "]");
  if (!document.isArray()) return "";
  const QJsonValue value = document.array().first();
  if (!value.isObject()) return "not a Trellion report (JSON, but not an object)";
  const std::string version = TrellionVersionOf(value.toObject());
  if (version.empty()) return "not a Trellion report (no context.trellion_version)";
  if (IsLaterVersion(version, programVersion)) {
    return "a report of Trellion " + version + ", newer than this program (" +
           std::string(programVersion) + ")";
  }
  return "";
}

// Takes the rows of `runs` whose run ids are new, and lists the others as repeated. Returns how
// many it took.
int AddRuns(TFleet& fleet, const std::vector<TRunResults>& runs, const std::string& name) {
  int taken = 0;
  for (const TRunResults& results : runs) {
    TFleetRow row = FleetRowOf(results, name, fleet.figures);
    const std::string runId = RunIdOf(row);
    if (!runId.empty() && !fleet.runIds.insert(runId).second) {
      fleet.repeated.push_back({name, "run " + runId + " was read already"});
      continue;
    }
    fleet.rows.push_back(std::move(row));
    ++taken;
  }
  return taken;
}

}  // namespace

bool IsLaterVersion(std::string_view a, std::string_view b) {
  while (!a.empty() || !b.empty()) {
    const auto [first, restOfA] = FirstNumber(a);
    const auto [second, restOfB] = FirstNumber(b);
    if (first != second) return first > second;
    a = restOfA;
    b = restOfB;
  }
  return false;
}

std::vector<QString> FleetReportPaths(const std::vector<QString>& paths) {
  std::vector<QString> reports;
  for (const QString& path : paths) {
    if (path != "-" && QFileInfo(path).isDir()) {
      for (QString& file : ReportFilesUnder(path)) reports.push_back(std::move(file));
    } else {
      reports.push_back(path);
    }
  }
  return reports;
}

void AddFleetReport(TFleet& fleet, const QString& path, std::istream& standardInput,
                    std::string_view programVersion) {
  const std::string name = InputName(path);
  if (path != "-") {
    // A link that leads nowhere has no real path: it is known by its own.
    const QFileInfo file(path);
    const QString real = file.canonicalFilePath();
    if (!fleet.files.insert(real.isEmpty() ? file.absoluteFilePath() : real).second) {
      fleet.repeated.push_back({name, "the same file as a report read already"});
      return;
    }
  }
  if (path != "-" && IsCsvName(path)) {
    fleet.skipped.push_back(
        {name, "a CSV run, which records nothing of its machine; fleet reads JSON reports"});
    return;
  }
  std::string text;
  try {
    text = ReadInputFile(path, standardInput, MaxResultsInputBytes);
  } catch (const std::exception& error) {
    fleet.failed.push_back({name, error.what()});
    return;
  }
  std::vector<TRunResults> runs;
  try {
    runs = ReadRunsJson(text);
  } catch (const TJsonError& error) {
    if (std::string reason = SkipReason(text, programVersion); !reason.empty()) {
      fleet.skipped.push_back({name, std::move(reason)});
    } else {
      fleet.failed.push_back({name, error.what()});
    }
    return;
  }
  // A later version's report may mean other things by the members this one knows.
  if (const std::string version = runs.front().context ? runs.front().context->version : "";
      IsLaterVersion(version, programVersion)) {
    fleet.skipped.push_back({name, SkipReason(text, programVersion)});
    return;
  }
  if (AddRuns(fleet, runs, name) > 0) ++fleet.reports;
}

TFleet ReadFleet(const std::vector<QString>& paths, std::istream& standardInput,
                 std::string_view programVersion) {
  TFleet fleet;
  for (const QString& path : FleetReportPaths(paths)) {
    AddFleetReport(fleet, path, standardInput, programVersion);
  }
  return fleet;
}

}  // namespace trellion
