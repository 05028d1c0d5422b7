#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fleet/fleet_report.h"
#include "tests/results/fleet_fixtures.h"
#include "tests/results/results_fixtures.h"

namespace trellion {
namespace {

// The CSV as WriteFleetCsv hands it out, piece by piece.
std::string CsvOf(const TFleetSummary& summary) {
  std::string csv;
  WriteFleetCsv(summary, [&](std::string_view text) { csv += text; });
  return csv;
}

// Four hosts of one model, one 25 % slow, and a machine of another.
class FleetOutputs : public testing::Test {
 protected:
  void SetUp() override {
    for (const TFleetRunPlan& plan :
         {TFleetRunPlan{"n1", "Alpha, rev. 2"}, TFleetRunPlan{"n2", "Alpha, rev. 2"},
          TFleetRunPlan{"n3", "Alpha, rev. 2", 6}, TFleetRunPlan{"n4", "Alpha, rev. 2"},
          TFleetRunPlan{"m1", "Beta", 4}}) {
      fleet_.rows.push_back(FleetRowOf(FleetRun(plan), plan.host + ".json", fleet_.figures));
    }
    fleet_.reports = 5;
    fleet_.failed.push_back({"bad.json", "not JSON"});
    groups_ = GroupFleet(fleet_.rows, fleet_.figures);
    outliers_ = FindOutliers(fleet_.rows, fleet_.figures, groups_, {10, true});
  }

  TFleetSummary Summary() const {
    return {fleet_, groups_, outliers_, {10, true}, DefaultGroupKeys(), nullptr, 0, {}};
  }

  TFleet fleet_;
  std::vector<TFleetGroup> groups_;
  std::vector<TOutlier> outliers_;
};

TEST_F(FleetOutputs, FlagTheSlowHostOnEveryRateItReadsSlowOn) {
  ASSERT_EQ(groups_.size(), 2u);
  std::vector<std::string> flagged;
  for (const TOutlier& outlier : outliers_) {
    EXPECT_EQ(fleet_.rows[outlier.row].host, "n3");
    EXPECT_NEAR(outlier.distance, -0.25, 0.01);
    flagged.push_back(FigureName(fleet_.figures.Key(outlier.figure)));
  }
  std::sort(flagged.begin(), flagged.end());
  EXPECT_EQ(flagged,
            (std::vector<std::string>{"linear_128KB/nop/level1/bytes_per_cycle",
                                      "linear_128KB/nop/past_near_64KiB/bytes_per_cycle",
                                      "linear_128KB/sub/level1/bytes_per_cycle",
                                      "linear_128KB/sub/past_near_64KiB/bytes_per_cycle"}));
}

TEST_F(FleetOutputs, TableListsGroupsThenFlaggedRunsThenFailuresAndCounts) {
  const std::string table = FormatFleetTable(Summary());
  const std::vector<std::string> inOrder = {
      "Alpha, rev. 2: 4 runs on 4 hosts",
      "linear_128KB/sub/level1/bytes_per_cycle",
      "Beta: 1 run on 1 host",
      "Flagged runs, whose figures lie more than 10.0 % and over 3.5 robust deviations from "
      "their group's median:",
      "  Alpha, rev. 2: 1 of 4 runs flagged",
      "    n3 (n3.json, 2026-05-01T10:00:00+02:00)",
      "      linear_128KB/nop/level1/bytes_per_cycle 3.00 bytes/cycle, -25.0 % from 4.00",
      "  Beta: 0 of 1 run flagged",
      "Could not be read:",
      "  bad.json: not JSON",
      "5 reports read: 5 runs in 2 groups; 0 repeated, 0 skipped, 1 could not be read.",
  };
  std::size_t at = 0;
  for (const std::string& text : inOrder) {
    const std::size_t found = table.find(text, at);
    ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << text << "\n" << table;
    at = found + text.size();
  }
  // The step's body is whole, and SUB's first level is 8 bytes per cycle on all four.
  EXPECT_NE(table.find("linear_128KB/sub/level1/bytes_per_cycle           bytes/cycle  4      8.00 "
                       "     6.60      8.00      6.00      8.00"),
            std::string::npos)
      << table;
}

TEST_F(FleetOutputs, CsvHasALinePerGroupAndFigureWithQuotedFields) {
  const std::vector<std::string> lines = SplitLines(CsvOf(Summary()));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "processor,core_kind,metric,unit,n,median,p10,p90,min,max,mad");
  std::size_t figures = 0;
  for (const TFleetGroup& group : groups_) figures += group.figures.size();
  EXPECT_EQ(lines.size(), 1 + figures);
  const auto sub = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.rfind("\"Alpha, rev. 2\",,linear_128KB/sub/level1/bytes_per_cycle,bytes/cycle,4,",
                      0) == 0;
  });
  ASSERT_NE(sub, lines.end());
  // 8, 8, 6 and 8: median 8, p10 at rank 0.3 is 6.6, p90 at rank 2.7 is 8, min 6, max 8.
  std::istringstream numbers(sub->substr(sub->rfind(",4,") + 3));
  std::vector<double> values;
  for (std::string number; std::getline(numbers, number, ',');) values.push_back(std::stod(number));
  ASSERT_EQ(values.size(), 6u) << *sub;
  const double expected[] = {8, 6.6, 8, 6, 8, 0};
  for (std::size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(values[i], expected[i], 1e-9) << *sub;

  // Quotes inside a field are doubled.
  TFleet quoted;
  quoted.rows.push_back(
      FleetRowOf(FleetRun({"q1", "Alpha \"X\" 9000"}), "q1.json", quoted.figures));
  const std::vector<TFleetGroup> quotedGroups = GroupFleet(quoted.rows, quoted.figures);
  const std::vector<TOutlier> none;
  const std::vector<std::string> quotedLines =
      SplitLines(CsvOf({quoted, quotedGroups, none, {}, DefaultGroupKeys(), nullptr, 0, {}}));
  ASSERT_GE(quotedLines.size(), 2u);
  EXPECT_EQ(
      quotedLines[1].rfind("\"Alpha \"\"X\"\" 9000\",,linear_128KB/nop/level1/bytes_per_cycle,", 0),
      0u)
      << quotedLines[1];
}

TEST_F(FleetOutputs, JsonlHasARecordPerRunAndFigureWithTheRunsLabels) {
  QByteArray jsonl;
  WriteFleetJsonl(Summary(), [&](std::string_view line) {
    jsonl.append(line.data(), static_cast<qsizetype>(line.size()));
  });
  const QList<QByteArray> lines = jsonl.trimmed().split('\n');
  std::size_t figures = 0;
  for (const TFleetRow& row : fleet_.rows) figures += row.figures.size();
  ASSERT_EQ(static_cast<std::size_t>(lines.size()), figures);
  int flagged = 0;
  for (const QByteArray& line : lines) {
    QJsonParseError error;
    const QJsonObject record = QJsonDocument::fromJson(line, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
    for (const char* label : {"metric", "scope", "series", "part", "value", "unit", "host",
                              "processor", "processor_id", "core_kind", "kernels", "run_kind",
                              "date", "steadiness", "file", "scheduler", "labels", "outlier"}) {
      EXPECT_TRUE(record.contains(label)) << label << " in " << line.toStdString();
    }
    if (!record["outlier"].isNull()) {
      ++flagged;
      EXPECT_EQ(record["host"].toString(), "n3");
      EXPECT_NEAR(record["outlier"].toDouble(), -0.25, 0.01);
    }
  }
  EXPECT_EQ(flagged, static_cast<int>(outliers_.size()));
  const QJsonObject first = QJsonDocument::fromJson(lines.front()).object();
  EXPECT_EQ(first["file"].toString(), "n1.json");
  EXPECT_EQ(first["run_kind"].toString(), "linear");
  EXPECT_EQ(first["kernels"].toString(), "x86-64");
  EXPECT_TRUE(first["core_kind"].isNull());
  EXPECT_EQ(first["processor_id"].toString(), "AuthenticAMD family 0x19 model 0x61 stepping 2");
  EXPECT_EQ(first["metric"].toString(), "linear_128KB/nop/level1/bytes_per_cycle");
  EXPECT_EQ(first["scope"].toString(), "linear_128KB");
  EXPECT_EQ(first["series"].toString(), "nop");
  EXPECT_EQ(first["part"].toString(), "level1");
  EXPECT_NEAR(first["value"].toDouble(), 4, 0.04);
}

// A run's provenance goes into each of its records; the baseline's changes and the runs missing
// into the table, with the counts of reports read again.
TEST_F(FleetOutputs, CarryProvenanceAndTellBaselineAndMissingRuns) {
  TFleet fleet;
  TRunResults run = FleetRun({"p1"});
  run.context->provenance = TRunProvenance{"id-7",
                                           "6.1",
                                           "0x12",
                                           true,
                                           "performance",
                                           {"trellion-cli", "measure"},
                                           {{"slurm_job_id", "5"}},
                                           {{"rack", "b4"}}};
  fleet.rows.push_back(FleetRowOf(run, "p1.json", fleet.figures));
  fleet.repeated.push_back({"p1-copy.json", "run id-7 was read already"});
  const std::vector<TFleetGroup> groups = GroupFleet(fleet.rows, fleet.figures);
  const std::vector<TOutlier> none;
  TFleetSummary summary{fleet, groups, none, {}, DefaultGroupKeys(), nullptr, 0, {"host p2"}};
  QByteArray jsonl;
  WriteFleetJsonl(summary, [&](std::string_view line) {
    jsonl.append(line.data(), static_cast<qsizetype>(line.size()));
  });
  const QJsonObject record = QJsonDocument::fromJson(jsonl.split('\n').front()).object();
  EXPECT_EQ(record["run_id"].toString(), "id-7");
  EXPECT_EQ(record["microcode"].toString(), "0x12");
  EXPECT_EQ(record["smt"].toString(), "on");
  EXPECT_EQ(record["governor"].toString(), "performance");
  EXPECT_EQ(record["command_line"].toString(), "trellion-cli measure");
  EXPECT_EQ(record["scheduler"].toObject()["slurm_job_id"].toString(), "5");
  EXPECT_EQ(record["labels"].toObject()["rack"].toString(), "b4");

  // The same run as its own baseline, and then slowed 5 %.
  std::vector<TFigureShift> same = CompareFleets(fleet, groups, fleet, groups, DefaultGroupKeys());
  summary.shifts = &same;
  summary.thresholdPercent = 2;
  std::string table = FormatFleetTable(summary);
  for (const char* text :
       {"Against the baseline", "No main figure moved.", "Expected, with no run:\n  host p2\n",
        "Read already, not counted again:\n  p1-copy.json: run id-7 was read "
        "already\n",
        "1 repeated, 0 skipped"}) {
    EXPECT_NE(table.find(text), std::string::npos) << text << "\n" << table;
  }
  std::vector<TFigureShift> none2;
  summary.shifts = &none2;
  EXPECT_NE(FormatFleetTable(summary).find("No group is in both this fleet and the baseline."),
            std::string::npos);
}

// Each record is the text QJsonDocument writes for it, whatever its strings and numbers hold:
// reading a line and writing it again gives the line back.
TEST(FleetRecords, AreWhatQJsonDocumentWrites) {
  TFleet fleet;
  TRunResults run = FleetRun({"h\"1\\\t\x01 \xc3\xa9", "Alpha \xe2\x80\x94 9000"});
  run.context->provenance = TRunProvenance{
      "id", "6.1", "", false, "", {"a b", "c\nd"}, {}, {{"z", "last"}, {"a", "first \"quoted\""}}};
  fleet.rows.push_back(FleetRowOf(run, "odd \"name\".json", fleet.figures));
  // Whole numbers up to 2^63 and past it, fractions and the smallest.
  const double values[] = {0,
                           -0.0,
                           4,
                           1e6,
                           36864,
                           1073741824,
                           9007199254740993.0,
                           1e20,
                           0.1,
                           -0.25,
                           1e-7,
                           7.085972616799888,
                           1e300,
                           5e-324};
  for (std::size_t v = 0; v < std::size(values); ++v) {
    fleet.rows.push_back(fleet.rows.front());
    fleet.rows.back().figures = {{0, values[v]}};
  }
  const std::vector<TFleetGroup> groups = GroupFleet(fleet.rows, fleet.figures);
  const std::vector<TOutlier> flagged = {{1, 0, 0, 1, -1e6}, {2, 0, 4, 1, 0.1}};
  std::string jsonl;
  WriteFleetJsonl({fleet, groups, flagged, {}, DefaultGroupKeys(), nullptr, 0, {}},
                  [&](std::string_view line) { jsonl += line; });
  const std::vector<std::string> lines = SplitLines(jsonl);
  ASSERT_EQ(lines.size(), fleet.rows.front().figures.size() + std::size(values));
  for (const std::string& line : lines) {
    QJsonParseError error;
    const QJsonDocument read = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << line;
    EXPECT_EQ(read.toJson(QJsonDocument::Compact).toStdString(), line);
  }
  EXPECT_NE(lines[lines.size() - std::size(values)].find("\"outlier\":-1000000,"),
            std::string::npos)
      << lines[lines.size() - std::size(values)];
}

// --expect names the hosts, tasks and kinds of run that did not come back.
TEST(ExpectedRuns, NameTheHostsTasksAndKindsOfRunMissing) {
  // A run of `kind` on `host`, as task `task` of its scheduler where given.
  const auto run = [](const std::string& host, const std::string& kind,
                      const std::string& task = "") {
    TFleetRow row;
    row.host = host;
    row.runKind = kind;
    if (!task.empty()) row.scheduler = {{"slurm_task", task}};
    return row;
  };
  const struct {
    const char* name;
    std::vector<TFleetRow> rows;
    int hosts;
    std::vector<std::string> names;
    std::vector<std::string> missing;
  } cases[] = {
      {"all there", {run("a", "sweep"), run("b", "sweep")}, 2, {}, {}},
      {"a host short", {run("a", "sweep")}, 2, {}, {"1 of 2 hosts"}},
      {"a task short", {run("a", "sweep", "0"), run("b", "sweep", "2")}, 3, {}, {"task 1"}},
      {"a named host short", {run("a", "sweep")}, 0, {"a", "b"}, {"host b"}},
      {"a host lost its jump run",
       {run("a", "sweep"), run("a", "jumps"), run("b", "sweep"), run("c", "jumps"),
        run("c", "sweep")},
       3,
       {},
       {"the jumps run of host b"}},
      {"two hosts, each lost a kind",
       {run("a", "sweep"), run("b", "jumps")},
       0,
       {"a", "b"},
       {"the jumps run of host a", "the sweep run of host b"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MissingRuns(c.rows, c.hosts, c.names), c.missing) << c.name;
  }
}

}  // namespace
}  // namespace trellion
