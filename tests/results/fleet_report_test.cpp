#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "fleet/fleet_report.h"
#include "tests/results/fleet_fixtures.h"
#include "tests/results/results_fixtures.h"

namespace trellion {
namespace {

// Four hosts of one model, one 25 % slow, and a machine of another.
class FleetOutputs : public testing::Test {
 protected:
  void SetUp() override {
    for (const TFleetRunPlan& plan :
         {TFleetRunPlan{"n1", "Alpha, rev. 2"}, TFleetRunPlan{"n2", "Alpha, rev. 2"},
          TFleetRunPlan{"n3", "Alpha, rev. 2", 6}, TFleetRunPlan{"n4", "Alpha, rev. 2"},
          TFleetRunPlan{"m1", "Beta", 4}}) {
      fleet_.rows.push_back(FleetRowOf(FleetRun(plan), plan.host + ".json"));
    }
    fleet_.reports = 5;
    fleet_.failed.push_back({"bad.json", "not JSON"});
    groups_ = GroupFleet(fleet_.rows);
    outliers_ = FindOutliers(fleet_.rows, groups_, 10);
  }

  TFleetSummary Summary() const { return {fleet_, groups_, outliers_, 10}; }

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
    flagged.push_back(outlier.metric);
  }
  EXPECT_EQ(flagged,
            (std::vector<std::string>{"nop/level1/bytes_per_cycle", "nop/level2/bytes_per_cycle",
                                      "sub/level1/bytes_per_cycle", "sub/level2/bytes_per_cycle"}));
}

TEST_F(FleetOutputs, TableListsGroupsThenFlaggedRunsThenFailuresAndCounts) {
  const std::string table = FormatFleetTable(Summary());
  const std::vector<std::string> inOrder = {
      "Alpha, rev. 2: 4 runs on 4 hosts",
      "sub/level1/bytes_per_cycle",
      "Beta: 1 run on 1 host",
      "Flagged runs, more than 10.0 % from their group's median:",
      "  n3 (n3.json, 2026-05-01T10:00:00+02:00)",
      "    nop/level1/bytes_per_cycle 3.00 bytes/cycle, -25.0 % from 4.00",
      "Could not be read:",
      "  bad.json: not JSON",
      "5 reports read: 5 runs in 2 groups; 0 skipped, 1 could not be read.",
  };
  std::size_t at = 0;
  for (const std::string& text : inOrder) {
    const std::size_t found = table.find(text, at);
    ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << text << "\n" << table;
    at = found + text.size();
  }
  // The step's body is whole, and SUB's first level is 8 bytes per cycle on all four.
  EXPECT_NE(table.find("sub/level1/bytes_per_cycle  bytes/cycle    4      8.00      6.60      8.00 "
                       "     6.00      8.00"),
            std::string::npos)
      << table;
}

TEST_F(FleetOutputs, CsvHasALinePerGroupAndFigureWithQuotedFields) {
  const std::vector<std::string> lines = SplitLines(FleetCsv(Summary()));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "processor,core_kind,metric,unit,n,median,p10,p90,min,max");
  std::size_t figures = 0;
  for (const TFleetGroup& group : groups_) figures += group.figures.size();
  EXPECT_EQ(lines.size(), 1 + figures);
  const auto sub = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.rfind("\"Alpha, rev. 2\",,sub/level1/bytes_per_cycle,bytes/cycle,4,", 0) == 0;
  });
  ASSERT_NE(sub, lines.end());
  // 8, 8, 6 and 8: median 8, p10 at rank 0.3 is 6.6, p90 at rank 2.7 is 8, min 6, max 8.
  std::istringstream numbers(sub->substr(sub->rfind(",4,") + 3));
  std::vector<double> values;
  for (std::string number; std::getline(numbers, number, ',');) values.push_back(std::stod(number));
  ASSERT_EQ(values.size(), 5u) << *sub;
  const double expected[] = {8, 6.6, 8, 6, 8};
  for (std::size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(values[i], expected[i], 1e-9) << *sub;

  // Quotes inside a field are doubled.
  TFleet quoted;
  quoted.rows.push_back(FleetRowOf(FleetRun({"q1", "Alpha \"X\" 9000"}), "q1.json"));
  const std::vector<TFleetGroup> quotedGroups = GroupFleet(quoted.rows);
  const std::vector<TOutlier> none;
  const std::vector<std::string> quotedLines =
      SplitLines(FleetCsv({quoted, quotedGroups, none, 10}));
  ASSERT_GE(quotedLines.size(), 2u);
  EXPECT_EQ(quotedLines[1].rfind("\"Alpha \"\"X\"\" 9000\",,nop/level1/bytes_per_cycle,", 0), 0u)
      << quotedLines[1];
}

TEST_F(FleetOutputs, JsonlHasARecordPerRunAndFigureWithTheRunsLabels) {
  const QByteArray jsonl = FleetJsonl(Summary());
  const QList<QByteArray> lines = jsonl.trimmed().split('\n');
  std::size_t figures = 0;
  for (const TFleetRow& row : fleet_.rows) figures += row.figures.size();
  ASSERT_EQ(static_cast<std::size_t>(lines.size()), figures);
  int flagged = 0;
  for (const QByteArray& line : lines) {
    QJsonParseError error;
    const QJsonObject record = QJsonDocument::fromJson(line, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
    for (const char* label :
         {"metric", "value", "unit", "host", "processor", "processor_id", "core_kind", "kernels",
          "run_kind", "date", "steadiness", "file", "outlier"}) {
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
  EXPECT_EQ(first["metric"].toString(), "nop/level1/bytes_per_cycle");
  EXPECT_NEAR(first["value"].toDouble(), 4, 0.04);
}

}  // namespace
}  // namespace trellion
