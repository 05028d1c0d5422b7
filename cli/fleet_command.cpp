#include "cli/fleet_command.h"

#include "cli/run_outputs.h"

#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/options.h"
#include "cli/same_file.h"
#include "fleet/fleet_baseline.h"
#include "reports/report_text.h"
#include "results/input_file.h"
#include "results/output_file.h"
#include "results/quoted.h"
#include "view/png_export.h"

namespace trellion {
namespace {

// "7.12 bytes/cycle".
std::string MedianText(const TGroupFigure& figure, const std::string& unit) {
  return FormatFigure(figure.distribution.median, unit) + " " + unit;
}

TFleetStrip StripOf(const TFleetSummary& summary, const TFleetGroup& group,
                    const TGroupFigure& figure, const std::set<std::pair<int, int>>& flagged) {
  const TFigureKey& key = summary.fleet.figures.Key(figure.figure);
  const TDistribution& d = figure.distribution;
  const auto offset = [&](double value) { return (value - d.median) / std::abs(d.median); };
  TFleetStrip strip{
      FigureLabel(key), MedianText(figure, key.unit), {}, {}, offset(d.p10), offset(d.p90),
      key.scope};
  for (const int r : group.rows) {
    for (const TRunFigure& run : summary.fleet.rows[r].figures) {
      if (run.figure != figure.figure) continue;
      strip.offsets.push_back(offset(run.value));
      strip.flagged.push_back(flagged.count({r, run.figure}) > 0);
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

std::vector<QString> ReportsOrUsageError(const std::vector<QString>& paths, const char* where) {
  std::vector<QString> reports = FleetReportPaths(paths);
  if (reports.empty()) {
    throw TUsageError(std::string("no report (*.json) found in the folders ") + where);
  }
  return reports;
}

// Refuses a grouping key that no run has a value for, which would make one group of all.
void RefuseUnknownKeys(const TFleet& fleet, const std::vector<std::string>& keys) {
  if (fleet.rows.empty()) return;
  for (const std::string& key : keys) {
    const bool had = std::any_of(fleet.rows.begin(), fleet.rows.end(),
                                 [&](const TFleetRow& row) { return !RowLabel(row, key).empty(); });
    if (!had && key != "core_kind") {
      throw TUsageError("--group-by " + Quoted(key) + ": no report has it");
    }
  }
}

// The fleet read, grouped and judged.
struct TJudgedFleet {
  TFleet fleet;
  std::vector<TFleetGroup> groups;
};

TJudgedFleet ReadGrouped(const std::vector<QString>& reports, const TFleetOptions& options,
                         std::istream& in) {
  TJudgedFleet judged{ReadFleet(reports, in, TRELLION_VERSION), {}};
  RefuseUnknownKeys(judged.fleet, options.groupBy);
  judged.groups = GroupFleet(judged.fleet.rows, judged.fleet.figures, options.groupBy);
  return judged;
}

// Writes one of the streamed outputs through `write`, as it is made: into its file, which is put
// in place later, or to standard output for "-", which is checked once the output is whole.
void StreamOutput(const QString& path, TOutputFile* file, std::ostream& out,
                  const std::function<void(const TTextSink&)>& write) {
  if (file) {
    file->Begin();
    write([file](std::string_view text) { file->Append(text); });
    file->End();
  } else if (path == "-") {
    write([&out](std::string_view text) {
      const auto size = static_cast<std::streamsize>(text.size());
      if (!out || out.rdbuf()->sputn(text.data(), size) != size) {
        throw std::runtime_error("cannot write to standard output");
      }
    });
    WriteText(out, "", "standard output");
  }
}

// The CSV and JSONL are written as their lines are made, never held whole; every file is put in
// place only once all of them are written, so that a failure leaves each as it was.
void WriteOutputs(const TFleetOptions& options, const TFleetSummary& summary,
                  const TFleetFiles& files, const TCliStreams& streams) {
  StreamOutput(options.csvPath, files.csv.get(), streams.out,
               [&](const TTextSink& write) { WriteFleetCsv(summary, write); });
  StreamOutput(options.jsonlPath, files.jsonl.get(), streams.out,
               [&](const TTextSink& write) { WriteFleetJsonl(summary, write); });
  if (files.png) {
    files.png->Stage(
        EncodePng(DrawFleetChart(FleetChartOf(summary), options.width, options.height).image));
  }
  const bool tableToError = options.csvPath == "-" || options.jsonlPath == "-";
  WriteText(tableToError ? streams.err : streams.out, FormatFleetTable(summary),
            tableToError ? "standard error" : "standard output");
  std::vector<TOutputFile*> written;
  for (const auto& file : {&files.csv, &files.jsonl, &files.png}) {
    if (*file) written.push_back(file->get());
  }
  PutAllInPlace(written);
}

}  // namespace

TFleetChart FleetChartOf(const TFleetSummary& summary) {
  TFleetChart chart;
  chart.outlierFraction = summary.rule.percent / 100;
  std::set<std::pair<int, int>> flagged;
  std::set<int> flaggedFigures;
  for (const TOutlier& outlier : summary.outliers) {
    flagged.insert({outlier.row, outlier.figure});
    flaggedFigures.insert(outlier.figure);
  }
  for (const TFleetGroup& group : summary.groups) {
    TFleetChartGroup& drawn = chart.groups.emplace_back();
    drawn.title = GroupName(group, summary.keys) + ": " +
                  CountText(static_cast<std::int64_t>(group.rows.size()), "run", "runs");
    for (const TGroupFigure& figure : group.figures) {
      const bool shown = IsMainFigure(summary.fleet.figures.Key(figure.figure)) ||
                         flaggedFigures.count(figure.figure);
      if (shown && figure.distribution.median != 0) {
        drawn.strips.push_back(StripOf(summary, group, figure, flagged));
      }
    }
  }
  return chart;
}

int RunFleet(const TFleetOptions& options, const TCliStreams& streams) {
  const std::vector<QString> reports = ReportsOrUsageError(options.reportPaths, "given");
  const std::vector<QString> baseline =
      options.baselinePaths.empty() ? std::vector<QString>()
                                    : ReportsOrUsageError(options.baselinePaths, "of --baseline");
  std::vector<QString> inputs = reports;
  inputs.insert(inputs.end(), baseline.begin(), baseline.end());
  const TFleetFiles files(options, inputs);
  const TJudgedFleet now = ReadGrouped(reports, options, streams.in);
  const TOutlierRule rule{options.outlierPercent, options.allFigures};
  const std::vector<TOutlier> outliers =
      FindOutliers(now.fleet.rows, now.fleet.figures, now.groups, rule);
  TFleetSummary summary{now.fleet, now.groups, outliers, rule, options.groupBy, nullptr, 0, {}};
  std::vector<TFigureShift> shifts;
  if (!baseline.empty()) {
    const TJudgedFleet before = ReadGrouped(baseline, options, streams.in);
    shifts = CompareFleets(now.fleet, now.groups, before.fleet, before.groups, options.groupBy);
    summary.shifts = &shifts;
    summary.thresholdPercent = options.thresholdPercent;
  }
  if (options.expect) {
    summary.missing = MissingRuns(now.fleet.rows, options.expect->runs, options.expect->hosts);
  }
  WriteOutputs(options, summary, files, streams);
  if (!now.fleet.failed.empty() || !summary.missing.empty() || (summary.shifts && shifts.empty())) {
    return ExitFailure;
  }
  const bool moved = std::any_of(shifts.begin(), shifts.end(), [&](const TFigureShift& shift) {
    return Moved(shift, options.thresholdPercent);
  });
  return moved ? ExitFiguresMoved : ExitSuccess;
}

}  // namespace trellion
