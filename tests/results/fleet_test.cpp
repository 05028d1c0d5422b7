#include <gtest/gtest.h>

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "results/analysis.h"
#include "results/fleet.h"
#include "results/fleet_groups.h"
#include "results/fleet_report.h"
#include "results/results_csv.h"
#include "results/results_json.h"
#include "tests/results/fleet_fixtures.h"
#include "tests/results/results_fixtures.h"

namespace trellion {
namespace {

std::map<std::string, TFigure> FiguresOf(const TFleetRow& row) {
  std::map<std::string, TFigure> figures;
  for (const TFigure& figure : row.figures) figures[figure.metric] = figure;
  return figures;
}

TEST(FleetRow, StatesEachLevelInBytesOfCodePerCycleAndEachStepByItsBody) {
  // 8 instructions per tick at 2 cycles per tick, halving at a 64 KiB body.
  const TFleetRow row = FleetRowOf(FleetRun({}), "a.json");
  const auto figures = FiguresOf(row);
  struct {
    const char* metric;
    const char* unit;
    double value;
    bool main;
  } const expected[] = {
      {"nop/level1/bytes_per_cycle", "bytes/cycle", 4, true},   // 8 x 1 byte / 2
      {"nop/level2/bytes_per_cycle", "bytes/cycle", 2, false},  // 4 x 1 byte / 2
      {"sub/level1/bytes_per_cycle", "bytes/cycle", 8, true},   // 8 x 2 bytes / 2
      {"sub/level2/bytes_per_cycle", "bytes/cycle", 4, false},
  };
  for (const auto& e : expected) {
    ASSERT_TRUE(figures.count(e.metric)) << e.metric;
    EXPECT_NEAR(figures.at(e.metric).value, e.value, 0.01 * e.value) << e.metric;
    EXPECT_EQ(figures.at(e.metric).unit, e.unit) << e.metric;
    EXPECT_EQ(figures.at(e.metric).main, e.main) << e.metric;
  }
  const TRunResults run = FleetRun({});
  for (int k : {0, 1}) {
    const std::string step = std::string(PatternTable[k].word) + "/step1/bytes";
    ASSERT_TRUE(figures.count(step)) << step;
    const std::vector<TStep> steps = AnalyseSeries(run, k).steps;
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(figures.at(step).value, StepBodyBytes(run, k, steps.front()));
    EXPECT_NEAR(figures.at(step).value, 65536, 65536 / 256.0) << step;
  }
  EXPECT_EQ(row.file, "a.json");
  EXPECT_EQ(row.host, "node-1");
  EXPECT_EQ(row.processor, "Alpha 9000");
  EXPECT_EQ(row.coreKind, "");
  EXPECT_EQ(row.kernels, "x86-64");
  EXPECT_EQ(row.runKind, "linear");
  EXPECT_EQ(row.date, "2026-05-01T10:00:00+02:00");
  EXPECT_EQ(row.steadiness, "unknown");
}

TEST(FleetRow, StatesRatesPerTickWithoutAClockAndNamesTheCoreKind) {
  TFleetRunSpec spec;
  spec.coreGHz = 0;
  spec.coreKindIndex = 0;
  const TFleetRow row = FleetRowOf(FleetRun(spec), "b.json");
  const auto figures = FiguresOf(row);
  ASSERT_TRUE(figures.count("sub/level1/bytes_per_tick"));
  EXPECT_NEAR(figures.at("sub/level1/bytes_per_tick").value, 16, 0.16);
  EXPECT_EQ(figures.at("sub/level1/bytes_per_tick").unit, "bytes/tick");
  EXPECT_FALSE(figures.count("sub/level1/bytes_per_cycle"));
  EXPECT_EQ(row.coreKind, "kind 1 of 2, IntelAtom");
}

TEST(FleetRow, StatesAJumpChainsCostFromItsSteadyCountAndOnlyThePageChainsSteps) {
  TRunResults run = ReadResultsCsv(ReadFile(TRELLION_TEST_DATA "/x86-64-jumps.csv"));
  run.context = FleetRun({}).context;
  const TFleetRow row = FleetRowOf(run, "jumps.json");
  const auto figures = FiguresOf(row);
  EXPECT_EQ(row.runKind, "jumps");
  for (int k = 0; k < PatternCount; ++k) {
    const TJumpSeries& chain = JumpSeriesTable[k];
    const std::string name = JumpSeriesName(chain);
    const TStepAnalysis analysis = AnalyseSeries(run, k);
    if (chain.family == TJumpFamily::Jumps) {
      ASSERT_TRUE(figures.count(name + "/cycles_per_jump")) << name;
      // 2 cycles per tick over jumps per tick.
      EXPECT_DOUBLE_EQ(figures.at(name + "/cycles_per_jump").value, 2 / analysis.atSmallest);
      EXPECT_TRUE(figures.at(name + "/cycles_per_jump").main);
    } else {
      EXPECT_FALSE(figures.count(name + "/cycles_per_jump"));
    }
    for (std::size_t s = 0; s < analysis.steps.size(); ++s) {
      const std::string metric =
          name + "/step" + std::to_string(s + 1) + "/" + JumpFamilyWord(chain.family);
      ASSERT_TRUE(figures.count(metric)) << metric;
      EXPECT_EQ(figures.at(metric).value, StepSize(run, k, analysis.steps[s])) << metric;
    }
  }
  // The fixture's chains slow from 2048 jumps on: every chain has a step.
  EXPECT_TRUE(figures.count("4-byte jumps/step1/jumps"));
  EXPECT_TRUE(figures.count("page chain/step1/pages"));
}

// A row made by hand: one figure per (metric, value).
TFleetRow HandRow(const std::string& host, const std::string& processor,
                  const std::vector<std::pair<std::string, double>>& figures,
                  const std::string& coreKind = "") {
  TFleetRow row;
  row.host = host;
  row.processor = processor;
  row.coreKind = coreKind;
  for (const auto& [metric, value] : figures)
    row.figures.push_back({metric, "bytes/cycle", value, true});
  return row;
}

TEST(FleetGroups, GroupByProcessorAndCoreKindInOrderOfTheirFirstRun) {
  const std::vector<TFleetRow> rows = {
      HandRow("a", "Alpha", {{"x", 1}}),
      HandRow("b", "Beta", {{"x", 10}}),
      HandRow("a", "Alpha", {{"x", 3}, {"y", 5}}),
      HandRow("c", "Alpha", {{"x", 2}}, "kind 1 of 2, IntelAtom"),
      HandRow("d", "Alpha", {{"x", 5}}),
  };
  const std::vector<TFleetGroup> groups = GroupFleet(rows);
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(GroupName(groups[0]), "Alpha");
  EXPECT_EQ(groups[0].rows, (std::vector<int>{0, 2, 4}));
  EXPECT_EQ(groups[0].hosts, 2);
  EXPECT_EQ(GroupName(groups[1]), "Beta");
  EXPECT_EQ(GroupName(groups[2]), "Alpha (kind 1 of 2, IntelAtom)");
  ASSERT_EQ(groups[0].figures.size(), 2u);
  const TGroupFigure& x = groups[0].figures[0];
  EXPECT_EQ(x.metric, "x");
  // 1, 3, 5: median 3; p10 at rank 0.2 = 1.4; p90 at rank 1.8 = 4.6.
  EXPECT_EQ(x.distribution.n, 3);
  EXPECT_DOUBLE_EQ(x.distribution.median, 3);
  EXPECT_DOUBLE_EQ(x.distribution.p10, 1.4);
  EXPECT_DOUBLE_EQ(x.distribution.p90, 4.6);
  EXPECT_EQ(groups[0].figures[1].metric, "y");
  EXPECT_EQ(groups[0].figures[1].distribution.n, 1);
}

TEST(FleetGroups, ListFiguresBySeriesThenLevelsBeforeStepsInNumberOrder) {
  // A later run finds more levels and steps than the first: they go beside their series.
  const std::vector<TFleetRow> rows = {
      HandRow("a", "Alpha",
              {{"sub/step1/bytes", 1},
               {"sub/level1/bytes_per_cycle", 1},
               {"4-byte jumps/cycles_per_jump", 1}}),
      HandRow("b", "Alpha",
              {{"sub/level10/bytes_per_cycle", 1},
               {"sub/level2/bytes_per_cycle", 1},
               {"nop/level1/bytes_per_cycle", 1},
               {"4-byte jumps/step1/jumps", 1},
               {"sub/step2/bytes", 1}}),
  };
  const std::vector<TFleetGroup> groups = GroupFleet(rows);
  std::vector<std::string> metrics;
  for (const TGroupFigure& figure : groups.front().figures) {
    metrics.push_back(figure.metric);
  }
  EXPECT_EQ(metrics,
            (std::vector<std::string>{"sub/level1/bytes_per_cycle", "sub/level2/bytes_per_cycle",
                                      "sub/level10/bytes_per_cycle", "sub/step1/bytes",
                                      "sub/step2/bytes", "4-byte jumps/cycles_per_jump",
                                      "4-byte jumps/step1/jumps", "nop/level1/bytes_per_cycle"}));
}

TEST(FleetGroups, FlagFiguresBeyondTheLimitWhereEnoughRunsHaveThem) {
  const std::vector<TFleetRow> rows = {
      HandRow("a", "Alpha", {{"x", 100}, {"y", 1}, {"zero", 0}}),
      HandRow("b", "Alpha", {{"x", 108}, {"y", 2}, {"zero", 0}}),
      HandRow("c", "Alpha", {{"x", 120}, {"zero", 5}}),  // x 20 % above the median of 100
      HandRow("d", "Alpha", {{"x", 85}}),                // x 15 % below
      HandRow("e", "Alpha", {{"x", 100}}),
      HandRow("f", "Beta", {{"x", 1}}),  // a group of one is never judged
      HandRow("g", "Beta", {{"x", 9}}),  // nor one of two, where neither is the odd one
  };
  const std::vector<TFleetGroup> groups = GroupFleet(rows);
  // y is had by two runs only, and zero's median is 0.
  const std::vector<TOutlier> at10 = FindOutliers(rows, groups, 10);
  ASSERT_EQ(at10.size(), 2u);
  EXPECT_EQ(at10[0].row, 2);
  EXPECT_EQ(at10[0].metric, "x");
  EXPECT_DOUBLE_EQ(at10[0].median, 100);
  EXPECT_DOUBLE_EQ(at10[0].distance, 0.2);
  EXPECT_EQ(at10[1].row, 3);
  EXPECT_DOUBLE_EQ(at10[1].distance, -0.15);
  // The limit itself is not beyond it.
  const std::vector<TOutlier> at15 = FindOutliers(rows, groups, 15);
  ASSERT_EQ(at15.size(), 1u);
  EXPECT_EQ(at15[0].row, 2);
  EXPECT_TRUE(FindOutliers(rows, groups, 25).empty());
}

TEST(FleetVersions, CompareWholeNumbersBetweenDots) {
  struct {
    const char* a;
    const char* b;
    bool later;
  } const cases[] = {{"1.10", "1.9", true}, {"1.9", "1.10", false}, {"2", "1.99", true},
                     {"1.0", "1.0", false}, {"1.0.1", "1.0", true}, {"1.0", "1.0.0", false}};
  for (const auto& c : cases) EXPECT_EQ(IsLaterVersion(c.a, c.b), c.later) << c.a << " " << c.b;
}

class FleetFolder : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder_.isValid()); }

  std::string At(const std::string& name) const {
    return folder_.filePath(QString::fromStdString(name)).toStdString();
  }
  void Write(const std::string& name, const std::string& content) const {
    std::filesystem::create_directories(std::filesystem::path(At(name)).parent_path());
    WriteFile(At(name), content);
  }
  static std::string Report(const TFleetRunSpec& spec) {
    return WriteResultsJson(FleetRun(spec)).toStdString();
  }
  TFleet Read(const std::vector<QString>& paths) const {
    std::istringstream in;
    return ReadFleet(paths, in, "1.0");
  }

  QTemporaryDir folder_;
};

TEST_F(FleetFolder, ReadsEveryJsonReportUnderAFolderAndListsWhatItCouldNot) {
  Write("a.json", Report({"node-1"}));
  Write("deeper/b.json", Report({"node-2"}));
  const std::vector<TRunResults> twoKinds = {FleetRun({"node-3", "Gamma", 8, 4, 0}),
                                             FleetRun({"node-3", "Gamma", 8, 4, 1})};
  Write("deeper/still/c.json", WriteRunsJson(twoKinds).toStdString());
  Write("notes.txt", "not a report, and not *.json");
  Write("broken.json", "{\"context\":");
  Write("other.json", R"({"kind": "someone else's"})");
  // A later Trellion's report with a member this one does not know the shape of.
  QJsonObject later = QJsonDocument::fromJson(QByteArray::fromStdString(Report({}))).object();
  QJsonObject context = later["context"].toObject();
  context["trellion_version"] = "1.10";
  context["passes"] = "many";
  later["context"] = context;
  Write("later.json", QJsonDocument(later).toJson().toStdString());
  // The same from this version is broken, not later.
  context["trellion_version"] = "1.0";
  later["context"] = context;
  Write("same.json", QJsonDocument(later).toJson().toStdString());

  const TFleet fleet = Read({folder_.path(), folder_.filePath("missing.json")});
  EXPECT_EQ(fleet.reports, 3);
  ASSERT_EQ(fleet.rows.size(), 4u);
  // In order of path.
  EXPECT_EQ(fleet.rows[0].host, "node-1");
  EXPECT_EQ(fleet.rows[1].host, "node-2");
  EXPECT_EQ(fleet.rows[2].coreKind, "kind 1 of 2, IntelAtom");
  EXPECT_EQ(fleet.rows[3].coreKind, "kind 2 of 2, IntelCore");
  EXPECT_EQ(fleet.rows[3].file, At("deeper/still/c.json"));

  ASSERT_EQ(fleet.skipped.size(), 2u);
  EXPECT_EQ(fleet.skipped[0].file, At("later.json"));
  EXPECT_EQ(fleet.skipped[0].reason, "a report of Trellion 1.10, newer than this program (1.0)");
  EXPECT_EQ(fleet.skipped[1].file, At("other.json"));
  EXPECT_EQ(fleet.skipped[1].reason, "not a Trellion report (no context.trellion_version)");

  ASSERT_EQ(fleet.failed.size(), 3u);
  EXPECT_EQ(fleet.failed[0].file, At("broken.json"));
  EXPECT_NE(fleet.failed[0].reason.find("not JSON"), std::string::npos) << fleet.failed[0].reason;
  EXPECT_EQ(fleet.failed[1].file, At("same.json"));
  EXPECT_NE(fleet.failed[1].reason.find("context.passes"), std::string::npos)
      << fleet.failed[1].reason;
  EXPECT_EQ(fleet.failed[2].file, At("missing.json"));
}

TEST_F(FleetFolder, ReadsAReportFromStandardInput) {
  std::istringstream in(Report({"piped"}));
  const TFleet fleet = ReadFleet({"-"}, in, "1.0");
  ASSERT_EQ(fleet.rows.size(), 1u);
  EXPECT_EQ(fleet.rows[0].host, "piped");
  EXPECT_EQ(fleet.rows[0].file, "standard input");
}

// Four hosts of one model, one 25 % slow, and a machine of another.
class FleetOutputs : public testing::Test {
 protected:
  void SetUp() override {
    for (const TFleetRunSpec& spec :
         {TFleetRunSpec{"n1", "Alpha, rev. 2"}, TFleetRunSpec{"n2", "Alpha, rev. 2"},
          TFleetRunSpec{"n3", "Alpha, rev. 2", 6}, TFleetRunSpec{"n4", "Alpha, rev. 2"},
          TFleetRunSpec{"m1", "Beta", 4}}) {
      fleet_.rows.push_back(FleetRowOf(FleetRun(spec), spec.host + ".json"));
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
  EXPECT_NE(sub->find(",6,8"), std::string::npos) << *sub;  // min 6, max 8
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
  EXPECT_EQ(first["metric"].toString(), "nop/level1/bytes_per_cycle");
  EXPECT_NEAR(first["value"].toDouble(), 4, 0.04);
}

}  // namespace
}  // namespace trellion
