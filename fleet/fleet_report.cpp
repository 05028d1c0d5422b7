#include "fleet/fleet_report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <utility>

#include "fleet/fleet_record.h"
#include "reports/report_text.h"

namespace trellion {
namespace {

// The shortest text that reads back as the same double.
std::string ExactNumber(double value) {
  char buffer[32];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return error == std::errc() ? std::string(buffer, end) : "nan";
}

// "+23.4 %", "-8.0 %".
std::string SignedPercent(double fraction) {
  return (fraction >= 0 ? "+" : "") + FormatFixed(100 * fraction, 1) + " %";
}

constexpr int NumberWidth = 10;

std::string GroupTable(const TFleetSummary& summary, const TFleetGroup& group) {
  const TFigureTable& table = summary.fleet.figures;
  int metricWidth = 6, unitWidth = 4, countWidth = 1;
  for (const TGroupFigure& figure : group.figures) {
    const TFigureKey& key = table.Key(figure.figure);
    metricWidth = std::max(metricWidth, Columns(FigureName(key)));
    unitWidth = std::max(unitWidth, Columns(key.unit));
    countWidth = std::max(countWidth, Columns(std::to_string(figure.distribution.n)));
  }
  std::string text = GroupName(group, summary.keys) + ": " +
                     CountText(static_cast<std::int64_t>(group.rows.size()), "run", "runs") +
                     " on " + CountText(group.hosts, "host", "hosts") + "\n";
  text += "  " + PadRight("figure", metricWidth) + "  " + PadRight("unit", unitWidth) + "  " +
          PadLeft("n", countWidth);
  for (const char* column : {"median", "p10", "p90", "min", "max"}) {
    text += PadLeft(column, NumberWidth);
  }
  text += "\n";
  for (const TGroupFigure& figure : group.figures) {
    const TFigureKey& key = table.Key(figure.figure);
    const TDistribution& d = figure.distribution;
    text += "  " + PadRight(FigureName(key), metricWidth) + "  " + PadRight(key.unit, unitWidth) +
            "  " + PadLeft(std::to_string(d.n), countWidth);
    for (const double value : {d.median, d.p10, d.p90, d.min, d.max}) {
      text += PadLeft(FormatFigure(value, key.unit), NumberWidth);
    }
    text += "\n";
  }
  return text;
}

// A flagged run's figures, and how far the furthest lies.
struct TFlaggedRun {
  int row = 0;
  double furthest = 0;
  std::vector<const TOutlier*> figures;
};

std::vector<TFlaggedRun> FlaggedRunsOf(const TFleetGroup& group,
                                       const std::vector<TOutlier>& outliers) {
  std::map<int, TFlaggedRun> byRow;
  for (const int r : group.rows) byRow[r].row = r;
  std::vector<TFlaggedRun> runs;
  for (const TOutlier& outlier : outliers) {
    const auto it = byRow.find(outlier.row);
    if (it == byRow.end()) continue;
    it->second.figures.push_back(&outlier);
    it->second.furthest = std::max(it->second.furthest, std::abs(outlier.distance));
  }
  for (auto& [row, run] : byRow) {
    if (!run.figures.empty()) runs.push_back(std::move(run));
  }
  std::stable_sort(runs.begin(), runs.end(), [](const TFlaggedRun& a, const TFlaggedRun& b) {
    return a.furthest > b.furthest;
  });
  return runs;
}

std::string FlaggedRunText(const TFleetSummary& summary, const TFlaggedRun& run) {
  const TFleetRow& row = summary.fleet.rows[run.row];
  std::string text = "    " + row.host + " (" + row.file +
                     (row.coreKind.empty() ? "" : ", " + row.coreKind) + ", " + row.date + ")\n";
  for (const TOutlier* outlier : run.figures) {
    const TFigureKey& key = summary.fleet.figures.Key(outlier->figure);
    text += "      " + FigureName(key) + " " + FormatFigure(outlier->value, key.unit) + " " +
            key.unit + ", " + SignedPercent(outlier->distance) + " from " +
            FormatFigure(outlier->median, key.unit) + "\n";
  }
  return text;
}

// Per group, how many runs are flagged and the furthest WorstRunsListed of them.
std::string OutliersText(const TFleetSummary& summary) {
  const std::string limit = FormatFixed(summary.rule.percent, 1) + " %";
  const std::string judged = summary.rule.allFigures ? "figures" : "main figures";
  if (summary.outliers.empty()) {
    return "\nNo run's " + judged + " lie more than " + limit + " from their group's median.\n";
  }
  std::string text = "\nFlagged runs, whose " + judged + " lie more than " + limit + " and over " +
                     FormatFixed(OutlierRobustScore, 1) +
                     " robust deviations from their group's median:\n";
  for (const TFleetGroup& group : summary.groups) {
    const std::vector<TFlaggedRun> runs = FlaggedRunsOf(group, summary.outliers);
    text += "  " + GroupName(group, summary.keys) + ": " + std::to_string(runs.size()) + " of " +
            CountText(static_cast<std::int64_t>(group.rows.size()), "run", "runs") + " flagged" +
            (runs.size() > WorstRunsListed ? ", the furthest " + std::to_string(WorstRunsListed)
                                           : std::string()) +
            "\n";
    for (std::size_t i = 0; i < runs.size() && i < WorstRunsListed; ++i) {
      text += FlaggedRunText(summary, runs[i]);
    }
  }
  return text;
}

// The main figures of the groups in both fleets, and any other that moved beyond their spread.
std::string BaselineText(const TFleetSummary& summary) {
  if (!summary.shifts) return "";
  if (summary.shifts->empty()) return "\nNo group is in both this fleet and the baseline.\n";
  const std::string limit = FormatFixed(summary.thresholdPercent, 1) + " %";
  std::string text = "\nAgainst the baseline (a main figure moved where its median changed over " +
                     limit + " and lies outside both fleets' 10th to 90th percentiles):\n";
  std::string group;
  int moved = 0;
  for (const TFigureShift& shift : *summary.shifts) {
    if (!IsMainFigure(shift.key) && !shift.beyondSpread) continue;
    if (shift.group != group) text += "  " + (group = shift.group) + "\n";
    const bool hasMoved = Moved(shift, summary.thresholdPercent);
    moved += hasMoved;
    text += "    " + FigureName(shift.key) + " " +
            FormatFigure(shift.before.median, shift.key.unit) + " -> " +
            FormatFigure(shift.now.median, shift.key.unit) + " " + shift.key.unit + ", " +
            SignedPercent(shift.change) +
            (hasMoved             ? ", moved"
             : shift.beyondSpread ? ", beyond both spreads"
                                  : ", within the spread") +
            "\n";
  }
  text += moved == 0 ? "  No main figure moved.\n"
                     : "  " + CountText(moved, "main figure", "main figures") + " moved.\n";
  return text;
}

std::string ProblemsText(const char* heading, const std::vector<TFleetProblem>& problems) {
  if (problems.empty()) return "";
  std::string text = std::string("\n") + heading + "\n";
  for (const TFleetProblem& problem : problems)
    text += "  " + problem.file + ": " + problem.reason + "\n";
  return text;
}

std::string MissingText(const std::vector<std::string>& missing) {
  if (missing.empty()) return "";
  std::string text = "\nExpected, with no run:\n";
  for (const std::string& what : missing) text += "  " + what + "\n";
  return text;
}

// "A field as CSV writes it": quoted where it holds a comma, a quote or a line break.
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

// Each flagged figure's distance, by row and figure.
std::map<std::pair<int, int>, double> OutlierDistances(const std::vector<TOutlier>& outliers) {
  std::map<std::pair<int, int>, double> distances;
  for (const TOutlier& outlier : outliers)
    distances[{outlier.row, outlier.figure}] = outlier.distance;
  return distances;
}

}  // namespace

std::string FormatFigure(double value, const std::string& unit) {
  const bool rate = unit.find('/') != std::string::npos;
  return FormatFixed(value, rate ? 2 : 0);
}

std::string FormatFleetTable(const TFleetSummary& summary) {
  const TFleet& fleet = summary.fleet;
  std::string text;
  for (const TFleetGroup& group : summary.groups)
    text += (text.empty() ? "" : "\n") + GroupTable(summary, group);
  if (!summary.groups.empty()) text += OutliersText(summary);
  text += BaselineText(summary);
  text += MissingText(summary.missing);
  text += ProblemsText("Read already, not counted again:", fleet.repeated);
  text += ProblemsText("Skipped:", fleet.skipped);
  text += ProblemsText("Could not be read:", fleet.failed);
  text += "\n" + CountText(fleet.reports, "report", "reports") +
          " read: " + CountText(static_cast<std::int64_t>(fleet.rows.size()), "run", "runs") +
          " in " + CountText(static_cast<std::int64_t>(summary.groups.size()), "group", "groups") +
          "; " + std::to_string(fleet.repeated.size()) + " repeated, " +
          std::to_string(fleet.skipped.size()) + " skipped, " +
          std::to_string(fleet.failed.size()) + " could not be read.\n";
  return text;
}

void WriteFleetCsv(const TFleetSummary& summary, const TTextSink& write) {
  std::string text;
  for (const std::string& key : summary.keys) text += CsvField(key) + ",";
  write(text + "metric,unit,n,median,p10,p90,min,max,mad\n");
  for (const TFleetGroup& group : summary.groups) {
    std::string labels;
    for (const std::string& value : group.values) labels += CsvField(value) + ",";
    text.clear();
    for (const TGroupFigure& figure : group.figures) {
      const TFigureKey& key = summary.fleet.figures.Key(figure.figure);
      const TDistribution& d = figure.distribution;
      text +=
          labels + CsvField(FigureName(key)) + "," + CsvField(key.unit) + "," + std::to_string(d.n);
      for (const double value : {d.median, d.p10, d.p90, d.min, d.max, d.mad}) {
        text += "," + ExactNumber(value);
      }
      text += "\n";
    }
    write(text);
  }
}

void WriteFleetJsonl(const TFleetSummary& summary, const TTextSink& write) {
  const auto distances = OutlierDistances(summary.outliers);
  const std::vector<TFleetRow>& rows = summary.fleet.rows;
  TFleetRecordWriter records(summary.fleet.figures);
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    records.StartRow(rows[r]);
    for (const TRunFigure& figure : rows[r].figures) {
      const auto flagged = distances.find({r, figure.figure});
      const QByteArray& line = records.Record(figure, flagged == distances.end()
                                                          ? std::nullopt
                                                          : std::optional<double>(flagged->second));
      write(std::string_view(line.constData(), static_cast<std::size_t>(line.size())));
    }
  }
}

}  // namespace trellion
