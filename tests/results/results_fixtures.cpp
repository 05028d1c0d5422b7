#include "tests/results/results_fixtures.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "analysis/analysis.h"
#include "measure/kernel.h"
#include "reports/report_json.h"
#include "reports/summary.h"
#include "results/results_json.h"

namespace trellion {

QByteArray JsonOf(const TRunResults& results) {
  return WriteResultsJson(results, AnalyseRun(results));
}

QByteArray RunsJsonOf(std::span<const TRunResults> runs) {
  return WriteRunsJson(runs, AnalyseRuns(runs));
}

std::string SummaryOf(const TRunResults& results) {
  return FormatSummary(results, AnalyseRun(results));
}

std::vector<TSummaryStep> SummaryStepsOf(const TRunResults& results) {
  return SummarySteps(results, AnalyseRun(results));
}

TCheck CheckOf(std::span<const TRunResults> runs, double tolerancePercent) {
  return CheckFrontEnd(runs, AnalyseRuns(runs), tolerancePercent);
}

TRunResults LinearRun(std::int32_t memSize) {
  return {TResultStore::Initial(memSize), std::nullopt};
}

TRunResults TwoPatternResults() {
  TRunResults results;
  results.memSize = 4096;
  for (int k : {0, 2}) {
    results.measured[k] = true;
    results.sweeps[k] = LinearSweep(4096, Patterns[k]);
    results.rows[k].resize(SampleCount);
    for (int i = 0; i < SampleCount; ++i) results.rows[k][i] = 100 + 7 * i + 1000 * k;
  }
  return results;
}

TTickSeries StepRow(std::int32_t memSize, int pattern, double before, double after, int step) {
  const TSweep sweep = LinearSweep(memSize, Patterns[pattern]);
  TTickSeries row(sweep.size());
  row[0] = 60;
  for (std::size_t i = 1; i < sweep.size(); ++i) {
    const int instructions = sweep[i].instructions;
    row[i] = static_cast<std::uint32_t>(
        std::lround(instructions * 10.0 / (static_cast<int>(i) < step ? before : after)));
  }
  return row;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + '\n';
  return text;
}

std::string JsonRefusal(const QJsonObject& report) {
  try {
    ReadResultsJson(QJsonDocument(report).toJson().toStdString());
    return "accepted";
  } catch (const TJsonError& error) {
    return error.what();
  }
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::filesystem::path& path, const std::string& content) {
  std::ofstream file(path, std::ios::binary);
  file << content;
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

TPassFunction FrontEndPass(std::int64_t limitBytes, double before, double after) {
  return [=](const TKernelForm&, const TInstrPattern&, const TSweep& sweep, TTickSeries& T) {
    T.resize(sweep.size());
    for (std::size_t i = 0; i < sweep.size(); ++i) {
      const double rate = sweep[i].bodyBytes > limitBytes ? after : before;
      T[i] = static_cast<std::uint32_t>(
          std::lround(20 + sweep[i].instructions * double(sweep[i].iterations) / rate));
    }
  };
}

void ExpectSameStore(const TResultStore& actual, const TResultStore& expected) {
  EXPECT_EQ(actual.kind, expected.kind);
  EXPECT_EQ(actual.memSize, expected.memSize);
  EXPECT_EQ(actual.perOctave, expected.perOctave);
  EXPECT_EQ(actual.rows, expected.rows);
  EXPECT_EQ(actual.sweeps, expected.sweeps);
  EXPECT_EQ(actual.measured, expected.measured);
  EXPECT_EQ(actual.forms, expected.forms);
}

}  // namespace trellion
