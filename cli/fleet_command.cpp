#include "cli/fleet_command.h"

#include "cli/run_outputs.h"

#include <cmath>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "cli/options.h"
#include "cli/same_file.h"
#include "reports/report_text.h"
#include "results/input_file.h"
#include "results/output_file.h"
#include "view/png_export.h"

namespace trellion {
namespace {

// "7.12 bytes/cycle".
std::string MedianText(const TGroupFigure& figure) {
  return FormatFigure(figure.distribution.median, figure.unit) + " " + figure.unit;
}

// "sub/level1" of "sub/level1/bytes_per_cycle": the figure without its unit.
std::string StripLabel(const std::string& metric) {
  return metric.substr(0, metric.rfind('/'));
}

TFleetStrip StripOf(const TFleetSummary& summary, const TFleetGroup& group,
                    const TGroupFigure& figure) {
  const TDistribution& d = figure.distribution;
  const auto offset = [&](double value) { return (value - d.median) / std::abs(d.median); };
  TFleetStrip strip{StripLabel(figure.metric), MedianText(figure), {}, offset(d.p10), offset(d.p90),
                    d.n >= OutlierJudgedRuns};
  for (const int r : group.rows) {
    for (const TFleetFigure& run : summary.fleet.rows[r].figures) {
      if (run.metric == figure.metric) strip.offsets.push_back(offset(run.value));
    }
  }
  return strip;
}

// The files fleet writes, opened before any report is read so that a path that cannot be
// written fails at once, and none of them over a report it reads.
struct TFleetFiles {
  std::unique_ptr<TOutputFile> csv, jsonl, png;

  TFleetFiles(const TFleetOptions& options, const std::vector<QString>& reports) {
    const auto open = [&](const QString& path) -> std::unique_ptr<TOutputFile> {
      if (path.isEmpty() || path == "-") return nullptr;
      for (const QString& report : reports) RefuseOverwritingInput(path, report);
      return std::make_unique<TOutputFile>(path);
    };
    csv = open(options.csvPath);
    jsonl = open(options.jsonlPath);
    png = open(options.pngPath);
  }
};

std::vector<QString> ReportsOrUsageError(const std::vector<QString>& paths) {
  std::vector<QString> reports = FleetReportPaths(paths);
  if (reports.empty()) throw TUsageError("no report (*.json) found in the folders given");
  return reports;
}

}  // namespace

TFleetChart FleetChartOf(const TFleetSummary& summary) {
  TFleetChart chart;
  chart.outlierFraction = summary.outlierPercent / 100;
  for (const TFleetGroup& group : summary.groups) {
    TFleetChartGroup& drawn = chart.groups.emplace_back();
    drawn.title = GroupName(group) + ": " + CountText(group.rows.size(), "run", "runs");
    for (const TGroupFigure& figure : group.figures) {
      if (figure.main && figure.distribution.median != 0) {
        drawn.strips.push_back(StripOf(summary, group, figure));
      }
    }
  }
  return chart;
}

int RunFleet(const TFleetOptions& options, const TCliStreams& streams) {
  const std::vector<QString> reports = ReportsOrUsageError(options.reportPaths);
  const TFleetFiles files(options, reports);
  TFleet fleet;
  for (const QString& report : reports) {
    AddFleetReport(fleet, report, streams.in, TRELLION_VERSION);
  }
  const std::vector<TFleetGroup> groups = GroupFleet(fleet.rows);
  const std::vector<TOutlier> outliers = FindOutliers(fleet.rows, groups, options.outlierPercent);
  const TFleetSummary summary{fleet, groups, outliers, options.outlierPercent};

  const std::string csv = options.csvPath.isEmpty() ? "" : FleetCsv(summary);
  const QByteArray jsonl = options.jsonlPath.isEmpty() ? QByteArray() : FleetJsonl(summary);
  const QByteArray png =
      files.png
          ? EncodePng(DrawFleetChart(FleetChartOf(summary), options.width, options.height).image)
          : QByteArray();
  if (options.csvPath == "-") WriteText(streams.out, csv, "standard output");
  if (options.jsonlPath == "-") WriteText(streams.out, jsonl.toStdString(), "standard output");
  const bool tableToError = options.csvPath == "-" || options.jsonlPath == "-";
  WriteText(tableToError ? streams.err : streams.out, FormatFleetTable(summary),
            tableToError ? "standard error" : "standard output");
  std::vector<std::pair<TOutputFile*, QByteArray>> outputs;
  if (files.csv) outputs.emplace_back(files.csv.get(), QByteArray::fromStdString(csv));
  if (files.jsonl) outputs.emplace_back(files.jsonl.get(), jsonl);
  if (files.png) outputs.emplace_back(files.png.get(), png);
  CommitAll(outputs);
  return fleet.failed.empty() ? ExitSuccess : ExitFailure;
}

}  // namespace trellion
