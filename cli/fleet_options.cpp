#include "cli/fleet_options.h"

#include <QStringList>
#include <algorithm>

#include "cli/options.h"
#include "reports/report_text.h"
#include "results/quoted.h"

namespace trellion {
namespace {

// A percentage above 0, up to MaxOutlierPercent, for `option`.
double PercentOption(const QString& text, const char* option) {
  bool ok = false;
  const double percent = text.trimmed() == text ? text.toDouble(&ok) : 0;
  if (!ok || !(percent > 0 && percent <= MaxOutlierPercent)) {
    throw TUsageError(std::string(option) + " takes a percentage above 0, up to " +
                      FormatFixed(MaxOutlierPercent, 0) + ", not " + Quoted(text.toStdString()));
  }
  return percent;
}

// Whether `key` is a word of letters, digits, '_', '-' and '.'.
bool IsKeyWord(const QString& key) {
  return !key.isEmpty() && std::all_of(key.begin(), key.end(), [](QChar c) {
    return c.unicode() < 128 && (c.isLetterOrNumber() || c == '_' || c == '-' || c == '.');
  });
}

std::vector<std::string> GroupKeysOption(const QString& text) {
  std::vector<std::string> keys;
  for (const QString& key : text.split(',')) {
    if (!IsKeyWord(key)) {
      throw TUsageError("--group-by takes keys separated by commas, not " +
                        Quoted(text.toStdString()));
    }
    if (std::find(keys.begin(), keys.end(), key.toStdString()) != keys.end()) {
      throw TUsageError("--group-by names " + Quoted(key.toStdString()) + " twice");
    }
    keys.push_back(key.toStdString());
  }
  return keys;
}

TFleetExpectation ExpectOption(const QString& text) {
  bool isCount = false;
  const int runs = text.toInt(&isCount);
  if (isCount) {
    if (runs < 1 || runs > 10000000) {
      throw TUsageError("--expect takes a count from 1 to 10000000, or host names, not " +
                        Quoted(text.toStdString()));
    }
    return {runs, {}};
  }
  TFleetExpectation expectation;
  for (const QString& host : text.split(',')) {
    if (host.isEmpty() || host.trimmed() != host) {
      throw TUsageError("--expect takes a count, or host names separated by commas, not " +
                        Quoted(text.toStdString()));
    }
    expectation.hosts.push_back(host.toStdString());
  }
  return expectation;
}

}  // namespace

double OutlierPercentOption(const QString& text) {
  return PercentOption(text, "--outlier");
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

void ReadFleetComparisonOptions(const TFleetComparisonTexts& texts, TFleetOptions& fleet) {
  if (!texts.figures.isNull()) {
    if (texts.figures != "main" && texts.figures != "all") {
      throw TUsageError("--figures takes main or all, not " + Quoted(texts.figures.toStdString()));
    }
    fleet.allFigures = texts.figures == "all";
  }
  if (!texts.groupBy.isNull()) fleet.groupBy = GroupKeysOption(texts.groupBy);
  for (const QString& path : texts.baselines) {
    if (path.isEmpty() || path == "-") {
      throw TUsageError("--baseline needs a report or a folder of reports, not standard input");
    }
    fleet.baselinePaths.push_back(path);
  }
  if (!texts.threshold.isNull()) {
    if (fleet.baselinePaths.empty()) throw TUsageError("--threshold goes with --baseline");
    fleet.thresholdPercent = PercentOption(texts.threshold, "--threshold");
  }
  if (!texts.expect.isNull()) fleet.expect = ExpectOption(texts.expect);
}

std::vector<std::pair<std::string, std::string>> RunLabelsOption(const QStringList& texts) {
  std::vector<std::pair<std::string, std::string>> labels;
  for (const QString& text : texts) {
    const qsizetype equals = text.indexOf('=');
    const QString key = text.left(equals);
    if (equals < 0 || !IsKeyWord(key) || equals + 1 == text.size()) {
      throw TUsageError(
          "--label takes KEY=VALUE, a key of letters, digits, '_', '-' and '.', not " +
          Quoted(text.toStdString()));
    }
    const std::string word = key.toStdString();
    if (std::any_of(labels.begin(), labels.end(), [&](const auto& l) { return l.first == word; })) {
      throw TUsageError("--label gives " + Quoted(word) + " twice");
    }
    labels.emplace_back(word, text.mid(equals + 1).toStdString());
  }
  return labels;
}

void AddRunOrigin(std::vector<TRunResults>& runs, const QStringList& commandLine,
                  const std::vector<std::pair<std::string, std::string>>& labels) {
  for (TRunResults& run : runs) {
    if (!run.context || !run.context->provenance) continue;
    TRunProvenance& provenance = *run.context->provenance;
    provenance.commandLine.clear();
    for (const QString& argument : commandLine) {
      provenance.commandLine.push_back(argument.toStdString());
    }
    provenance.labels = labels;
  }
}

}  // namespace trellion
