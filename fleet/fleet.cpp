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

// Every *.json file under `folder`, hidden ones too, in order of path, so that outputs do not
// depend on the order the file system lists them in. The suffix is matched by hand: Qt's name
// filters compile a regular expression, whose JIT maps its code writable and executable.
std::vector<QString> JsonFilesUnder(const QString& folder) {
  std::vector<QString> files;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (path.endsWith(QLatin1String(".json"), Qt::CaseInsensitive)) files.push_back(path);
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

// Why a report the reader refused with `error` is skipped rather than failed: another
// program's JSON, or a later Trellion's; empty where it is neither.
std::string SkipReason(const std::string& text, std::string_view programVersion) {
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text));
  if (!document.isObject()) return "";
  const std::string version = TrellionVersionOf(document.object());
  if (version.empty()) return "not a Trellion report (no context.trellion_version)";
  if (IsLaterVersion(version, programVersion)) {
    return "a report of Trellion " + version + ", newer than this program (" +
           std::string(programVersion) + ")";
  }
  return "";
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
      for (QString& file : JsonFilesUnder(path)) reports.push_back(std::move(file));
    } else {
      reports.push_back(path);
    }
  }
  return reports;
}

void AddFleetReport(TFleet& fleet, const QString& path, std::istream& standardInput,
                    std::string_view programVersion) {
  const std::string name = InputName(path);
  std::string text;
  try {
    text = ReadInputFile(path, standardInput, MaxResultsInputBytes);
  } catch (const std::exception& error) {
    fleet.failed.push_back({name, error.what()});
    return;
  }
  try {
    const std::vector<TRunResults> runs = ReadRunsJson(text);
    for (const TRunResults& results : runs) fleet.rows.push_back(FleetRowOf(results, name));
    ++fleet.reports;
  } catch (const TJsonError& error) {
    if (std::string reason = SkipReason(text, programVersion); !reason.empty()) {
      fleet.skipped.push_back({name, std::move(reason)});
    } else {
      fleet.failed.push_back({name, error.what()});
    }
  }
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
