#include "fleet/fleet_report.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <charconv>
#include <map>
#include <utility>

#include "reports/report_text.h"

namespace trellion {
namespace {

// The shortest text that reads back as the same double.
std::string ExactNumber(double value) {
  char buffer[32];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return error == std::errc() ? std::string(buffer, end) : "nan";
}

std::string PadRight(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string PadLeft(const std::string& text, std::size_t width) {
  return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

// "+23.4 %", "-8.0 %".
std::string SignedPercent(double fraction) {
  return (fraction >= 0 ? "+" : "") + FormatFixed(100 * fraction, 1) + " %";
}

constexpr std::size_t NumberWidth = 10;

std::string GroupTable(const TFleetGroup& group) {
  std::size_t metricWidth = 6, unitWidth = 4;
  for (const TGroupFigure& figure : group.figures) {
    metricWidth = std::max(metricWidth, figure.metric.size());
    unitWidth = std::max(unitWidth, figure.unit.size());
  }
  std::string text = GroupName(group) + ": " + CountText(group.rows.size(), "run", "runs") +
                     " on " + CountText(group.hosts, "host", "hosts") + "\n";
  text +=
      "  " + PadRight("figure", metricWidth) + "  " + PadRight("unit", unitWidth) + PadLeft("n", 5);
  for (const char* column : {"median", "p10", "p90", "min", "max"}) {
    text += PadLeft(column, NumberWidth);
  }
  text += "\n";
  for (const TGroupFigure& figure : group.figures) {
    const TDistribution& d = figure.distribution;
    text += "  " + PadRight(figure.metric, metricWidth) + "  " + PadRight(figure.unit, unitWidth) +
            PadLeft(std::to_string(d.n), 5);
    for (const double value : {d.median, d.p10, d.p90, d.min, d.max}) {
      text += PadLeft(FormatFigure(value, figure.unit), NumberWidth);
    }
    text += "\n";
  }
  return text;
}

// Each flagged run once, with its figures beyond the limit.
std::string OutliersText(const TFleetSummary& summary) {
  const std::string limit = FormatFixed(summary.outlierPercent, 1) + " %";
  if (summary.outliers.empty())
    return "\nNo run lies more than " + limit + " from its group's median.\n";
  std::string text = "\nFlagged runs, more than " + limit + " from their group's median:\n";
  int lastRow = -1;
  for (const TOutlier& outlier : summary.outliers) {
    if (outlier.row != lastRow) {
      const TFleetRow& row = summary.fleet.rows[outlier.row];
      text += "  " + row.host + " (" + row.file +
              (row.coreKind.empty() ? "" : ", " + row.coreKind) + ", " + row.date + ")\n";
      lastRow = outlier.row;
    }
    text += "    " + outlier.metric + " " + FormatFigure(outlier.value, outlier.unit) + " " +
            outlier.unit + ", " + SignedPercent(outlier.distance) + " from " +
            FormatFigure(outlier.median, outlier.unit) + "\n";
  }
  return text;
}

std::string ProblemsText(const char* heading, const std::vector<TFleetProblem>& problems) {
  if (problems.empty()) return "";
  std::string text = std::string("\n") + heading + "\n";
  for (const TFleetProblem& problem : problems)
    text += "  " + problem.file + ": " + problem.reason + "\n";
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

// Each flagged figure's distance, by row and metric.
std::map<std::pair<int, std::string>, double> OutlierDistances(
    const std::vector<TOutlier>& outliers) {
  std::map<std::pair<int, std::string>, double> distances;
  for (const TOutlier& outlier : outliers)
    distances[{outlier.row, outlier.metric}] = outlier.distance;
  return distances;
}

QString Text(const std::string& text) {
  return QString::fromStdString(text);
}

QJsonValue TextOrNull(const std::string& text) {
  return text.empty() ? QJsonValue() : QJsonValue(Text(text));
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
    text += (text.empty() ? "" : "\n") + GroupTable(group);
  if (!summary.groups.empty()) text += OutliersText(summary);
  text += ProblemsText("Skipped:", fleet.skipped);
  text += ProblemsText("Could not be read:", fleet.failed);
  text += "\n" + CountText(fleet.reports, "report", "reports") +
          " read: " + CountText(fleet.rows.size(), "run", "runs") + " in " +
          CountText(summary.groups.size(), "group", "groups") + "; " +
          std::to_string(fleet.skipped.size()) + " skipped, " +
          std::to_string(fleet.failed.size()) + " could not be read.\n";
  return text;
}

std::string FleetCsv(const TFleetSummary& summary) {
  std::string text = "processor,core_kind,metric,unit,n,median,p10,p90,min,max\n";
  for (const TFleetGroup& group : summary.groups) {
    for (const TGroupFigure& figure : group.figures) {
      const TDistribution& d = figure.distribution;
      text += CsvField(group.processor) + "," + CsvField(group.coreKind) + "," +
              CsvField(figure.metric) + "," + CsvField(figure.unit) + "," + std::to_string(d.n);
      for (const double value : {d.median, d.p10, d.p90, d.min, d.max}) {
        text += "," + ExactNumber(value);
      }
      text += "\n";
    }
  }
  return text;
}

QByteArray FleetJsonl(const TFleetSummary& summary) {
  const auto distances = OutlierDistances(summary.outliers);
  QByteArray lines;
  const std::vector<TFleetRow>& rows = summary.fleet.rows;
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const TFleetRow& row = rows[r];
    QJsonObject labels{{"host", Text(row.host)},
                       {"processor", Text(row.processor)},
                       {"processor_id", TextOrNull(row.processorId)},
                       {"core_kind", TextOrNull(row.coreKind)},
                       {"kernels", Text(row.kernels)},
                       {"run_kind", Text(row.runKind)},
                       {"date", Text(row.date)},
                       {"steadiness", Text(row.steadiness)},
                       {"file", Text(row.file)}};
    for (const TFleetFigure& figure : row.figures) {
      QJsonObject record = labels;
      record.insert("metric", Text(figure.metric));
      record.insert("value", figure.value);
      record.insert("unit", Text(figure.unit));
      const auto flagged = distances.find({r, figure.metric});
      record.insert("outlier",
                    flagged == distances.end() ? QJsonValue() : QJsonValue(flagged->second));
      lines += QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
    }
  }
  return lines;
}

}  // namespace trellion
