#include "reports/check.h"

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <map>

#include "analysis/analysis.h"
#include "front_ends/front_ends.h"
#include "measure/settle.h"
#include "reports/report_text.h"
#include "results/run_kind.h"

namespace trellion {
namespace {

// Rows are one structure in one unit: the op cache counted in instructions and in entries, an
// iTLB in code bytes and in pages, are rows apart.
bool SameStructure(const TStepName& a, const TStepName& b) {
  return a.structure == b.structure && a.unit == b.unit;
}

TCheckRow& RowOf(std::vector<TCheckRow>& rows, const TStepName& name) {
  for (TCheckRow& row : rows) {
    if (SameStructure(row.name, name)) return row;
  }
  rows.push_back({name, {}, std::nullopt, std::nullopt, TCheckVerdict::NotFound});
  return rows.back();
}

const TRunContext* ContextOf(std::span<const TRunResults> runs) {
  for (const TRunResults& run : runs) {
    if (run.context) return &*run.context;
  }
  return nullptr;
}

// Each named step of each run, added to its structure's row.
void AddFindings(std::span<const TRunResults> runs, std::span<const TRunAnalysis> analyses,
                 std::vector<TCheckRow>& rows) {
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const TSeriesForm& series = RunKindFor(runs[r].kind).series;
    for (int k = 0; k < PatternCount; ++k) {
      for (const TStepFacts& facts : analyses[r].series[k].facts) {
        if (facts.name)
          RowOf(rows, *facts.name).findings.push_back({series.name(k), facts.measured});
      }
    }
  }
}

void Judge(TCheckRow& row, double tolerancePercent) {
  if (row.findings.empty()) {
    row.verdict = TCheckVerdict::NotFound;
    return;
  }
  // The median onset, the upper of the middle two of an even count: a series may outgrow a
  // structure early, through a limit of its own (the entries of an op cache filled by fewer
  // instructions each), but not late.
  std::vector<double> onsets;
  for (const TCheckFinding& finding : row.findings) onsets.push_back(finding.onset);
  std::sort(onsets.begin(), onsets.end());
  row.onset = onsets[onsets.size() / 2];
  row.deviation = DeviationPercent(*row.onset, row.name.figure);
  if (row.name.source != TStepNameSource::Published) {
    row.verdict = TCheckVerdict::NoFigure;
  } else {
    row.verdict = WithinBound(std::abs(*row.deviation), tolerancePercent) ? TCheckVerdict::Within
                                                                          : TCheckVerdict::Off;
  }
}

// "32.6 KiB", "6,049 instructions", "1,046 jumps".
std::string InUnit(double value, TFigureUnit unit) {
  if (unit == TFigureUnit::Bytes) return ShortSize(std::llround(value));
  return GroupedCount(std::llround(value)) + " " + FigureUnitWord(unit);
}

// "5", "2.5": a tolerance as the command line takes it.
std::string ToleranceText(double percent) {
  return FormatFixed(percent, percent == std::round(percent) ? 0 : 1);
}

std::string Signed(double percent) {
  return (percent > 0 ? "+" : "") + FormatFixed(percent, 1) + " %";
}

// The text padded with spaces to `width` characters (counted as code points).
std::string Padded(const std::string& text, std::size_t width) {
  const auto length = static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
  return text + std::string(width > length ? width - length : 0, ' ');
}

}  // namespace

bool TCheck::AnyOff() const {
  return std::any_of(rows.begin(), rows.end(),
                     [](const TCheckRow& row) { return row.verdict == TCheckVerdict::Off; });
}

TCheck CheckFrontEnd(std::span<const TRunResults> runs, std::span<const TRunAnalysis> analyses,
                     double tolerancePercent) {
  if (runs.size() != analyses.size()) throw std::logic_error("every run needs its analysis");
  TCheck check;
  check.tolerancePercent = tolerancePercent;
  std::vector<TCheckRow> rows;
  if (const TRunContext* context = ContextOf(runs)) {
    if (const TKnownFrontEnd* frontEnd = KnownFrontEndOf(*context)) {
      check.microarchitecture = frontEnd->name;
      for (const TStepName& name : PublishedFigures(*frontEnd, context->tlbs)) {
        RowOf(rows, name);
      }
    }
  }
  AddFindings(runs, analyses, rows);
  for (TCheckRow& row : rows) Judge(row, tolerancePercent);
  // Published rows in the order the front end lists them, then the others by size.
  std::stable_sort(rows.begin(), rows.end(), [](const TCheckRow& a, const TCheckRow& b) {
    const bool aPublished = a.name.source == TStepNameSource::Published;
    const bool bPublished = b.name.source == TStepNameSource::Published;
    if (aPublished || bPublished) return aPublished && !bPublished;
    if (a.name.unit != b.name.unit) return a.name.unit < b.name.unit;
    return a.name.figure < b.name.figure;
  });
  check.rows = std::move(rows);
  return check;
}

std::string VerdictText(TCheckVerdict verdict, double tolerancePercent) {
  switch (verdict) {
    case TCheckVerdict::Within:
      return "within " + ToleranceText(tolerancePercent) + " %";
    case TCheckVerdict::Off:
      return "off";
    case TCheckVerdict::NotFound:
      return "not found in the measured range";
    case TCheckVerdict::NoFigure:
      break;
  }
  return "no published figure";
}

std::string CheckTable(const TCheck& check) {
  std::string text = check.microarchitecture.empty()
                         ? "Front end: not a known microarchitecture; the structures measured:\n"
                         : "Front end of " + check.microarchitecture +
                               ", held to its published figures within " +
                               ToleranceText(check.tolerancePercent) + " %:\n";
  const std::vector<std::string> heading{"structure", "figure", "measured onset", "deviation",
                                         "verdict"};
  std::vector<std::vector<std::string>> lines{heading};
  for (const TCheckRow& row : check.rows) {
    lines.push_back(
        {row.name.structure,
         row.name.size + (row.name.source == TStepNameSource::Published ? "" : " (reported)"),
         row.onset ? InUnit(*row.onset, row.name.unit) : "-",
         row.deviation ? Signed(*row.deviation) : "-",
         VerdictText(row.verdict, check.tolerancePercent)});
  }
  std::vector<std::size_t> widths(heading.size(), 0);
  for (const auto& line : lines) {
    for (std::size_t c = 0; c < line.size(); ++c)
      widths[c] = std::max(widths[c], Padded(line[c], 0).size());
  }
  for (const auto& line : lines) {
    std::string out = " ";
    for (std::size_t c = 0; c < line.size(); ++c) {
      out += " " + (c + 1 < line.size() ? Padded(line[c], widths[c] + 1) : line[c]);
    }
    text += out + "\n";
  }
  std::vector<std::string> documents;
  for (const TCheckRow& row : check.rows) {
    if (!row.name.document.empty() &&
        std::find(documents.begin(), documents.end(), row.name.document) == documents.end()) {
      documents.push_back(row.name.document);
    }
  }
  if (!documents.empty()) text += "Published in:\n";
  for (const std::string& document : documents) text += "  " + document + "\n";
  return text;
}

QJsonObject CheckJson(const TCheck& check) {
  QJsonArray rows;
  for (const TCheckRow& row : check.rows) {
    QJsonArray findings;
    for (const TCheckFinding& finding : row.findings) {
      findings.append(QJsonObject{{"series", QString::fromStdString(finding.series)},
                                  {"onset", finding.onset}});
    }
    const bool published = row.name.source == TStepNameSource::Published;
    rows.append(QJsonObject{
        {"structure", QString::fromStdString(row.name.structure)},
        {"size", QString::fromStdString(row.name.size)},
        {"unit", FigureUnitWord(row.name.unit)},
        {"published", published ? QJsonValue(row.name.figure) : QJsonValue()},
        {"reported", published ? QJsonValue() : QJsonValue(row.name.figure)},
        {"source",
         published ? QJsonValue(QString::fromStdString(row.name.document)) : QJsonValue()},
        {"onset", row.onset ? QJsonValue(*row.onset) : QJsonValue()},
        {"deviation", row.deviation ? QJsonValue(*row.deviation) : QJsonValue()},
        {"verdict", QString::fromStdString(VerdictText(row.verdict, check.tolerancePercent))},
        {"findings", findings}});
  }
  return QJsonObject{
      {"microarchitecture", check.microarchitecture.empty()
                                ? QJsonValue()
                                : QJsonValue(QString::fromStdString(check.microarchitecture))},
      {"tolerance_percent", check.tolerancePercent},
      {"rows", rows}};
}

}  // namespace trellion
