#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/fleet_command.h"
#include "cli_test_support.h"
#include "reports/report_json.h"
#include "results/results_json.h"
#include "tests/results/fleet_fixtures.h"
#include "tests/results/results_fixtures.h"

namespace trellion {
namespace {

// Four hosts of one model, one of them 25 % slow, two kinds of core of another, and a report
// that is broken.
class FleetCommand : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    for (const TFleetRunPlan& plan : {TFleetRunPlan{"n1"}, TFleetRunPlan{"n2"},
                                      TFleetRunPlan{"n3", "Alpha 9000", 6}, TFleetRunPlan{"n4"}}) {
      Write("reports/" + plan.host + ".json", JsonOf(FleetRun(plan)).toStdString());
    }
    const std::vector<TRunResults> twoKinds = {FleetRun({"m1", "Gamma", 8, 4, 0}),
                                               FleetRun({"m1", "Gamma", 8, 4, 1})};
    Write("reports/hybrid/m1.json", RunsJsonOf(twoKinds).toStdString());
  }

  QString In(const std::string& name) const {
    return folder_.filePath(QString::fromStdString(name));
  }
  void Write(const std::string& name, const std::string& content) const {
    std::filesystem::create_directories(Path(In(name)).parent_path());
    WriteFile(Path(In(name)), content);
  }

  using TResult = TProcessResult;

  static TResult Run(const QStringList& arguments, const std::string& input = "") {
    return RunCliInProcess(QStringList{"fleet"} + arguments, input);
  }

  QTemporaryDir folder_;
};

TEST_F(FleetCommand, PrintsGroupsAndFlagsAndWritesEveryFileAskedFor) {
  const TResult result = Run({In("reports"), "--csv", In("groups.csv"), "--jsonl", In("runs.jsonl"),
                              "--png", In("fleet.png"), "--width", "900", "--height", "700"});
  ASSERT_EQ(result.exitCode, ExitSuccess) << result.err;
  EXPECT_EQ(result.err, "");
  for (const char* text :
       {"Alpha 9000: 4 runs on 4 hosts", "Gamma (kind 1 of 2, IntelAtom): 1 run on 1 host",
        "Gamma (kind 2 of 2, IntelCore): 1 run on 1 host", "  Alpha 9000: 1 of 4 runs flagged",
        "    n3 (", "linear_128KB/sub/level1/bytes_per_cycle 6.00 bytes/cycle, -25.0 % from 8.00",
        "5 reports read: 6 runs in 3 groups; 0 repeated, 0 skipped, 0 could not be read."}) {
    EXPECT_NE(result.out.find(text), std::string::npos) << text << "\n" << result.out;
  }
  const std::string csv = ReadFile(Path(In("groups.csv")));
  EXPECT_EQ(csv.rfind("processor,core_kind,metric,", 0), 0u);
  EXPECT_NE(csv.find("\nGamma,\"kind 1 of 2, IntelAtom\",linear_128KB/sub/level1/bytes_per_cycle,"),
            std::string::npos)
      << csv;
  const std::vector<std::string> records = SplitLines(ReadFile(Path(In("runs.jsonl"))));
  // Six runs of NOP and SUB, each with two levels and a step.
  EXPECT_EQ(records.size(), 6u * 2 * 3);
  const QImage picture(In("fleet.png"));
  EXPECT_EQ(picture.size(), QSize(900, 700));
}

TEST_F(FleetCommand, WritesOneOutputToStandardOutputAndTheTableToStandardError) {
  for (const char* option : {"--csv", "--jsonl"}) {
    const TResult result = Run({In("reports/n1.json"), In("reports/n2.json"), option, "-"});
    ASSERT_EQ(result.exitCode, ExitSuccess) << option << ": " << result.err;
    const std::string expectedStart = option == std::string("--csv") ? "processor," : "{\"";
    EXPECT_EQ(result.out.rfind(expectedStart, 0), 0u) << option << ": " << result.out;
    EXPECT_NE(result.err.find("Alpha 9000: 2 runs on 2 hosts"), std::string::npos) << result.err;
  }
}

// The outputs streamed to standard output are the files' very bytes.
TEST_F(FleetCommand, StreamsTheSameOutputToAFileAndToStandardOutput) {
  ASSERT_EQ(Run({In("reports"), "--csv", In("groups.csv"), "--jsonl", In("runs.jsonl")}).exitCode,
            ExitSuccess);
  const TResult csv = Run({In("reports"), "--csv", "-"});
  EXPECT_EQ(csv.out, ReadFile(Path(In("groups.csv"))));
  const TResult jsonl = Run({In("reports"), "--jsonl", "-"});
  EXPECT_EQ(jsonl.out, ReadFile(Path(In("runs.jsonl"))));
  EXPECT_EQ(SplitLines(jsonl.out).size(), 6u * 2 * 3);
}

// A write that fails is reported, and no output written before it replaces a good file.
TEST_F(FleetCommand, AFailedOutputLeavesEveryFileAsItWas) {
  Write("out/groups.csv", "old csv");
  Write("out/runs.jsonl", "old jsonl");
  MakeFullDevice(Path(In("out/full")));
  for (const char* full : {"--jsonl", "--png"}) {
    QStringList arguments = {In("reports"), "--csv", In("out/groups.csv")};
    arguments += full == std::string("--jsonl")
                     ? QStringList{"--jsonl", In("out/full")}
                     : QStringList{"--jsonl", In("out/runs.jsonl"), "--png", In("out/full")};
    const TResult result = Run(arguments);
    EXPECT_EQ(result.exitCode, ExitFailure) << full;
    EXPECT_NE(result.err.find("cannot write " + In("out/full").toStdString() +
                              ": No space left on device"),
              std::string::npos)
        << full << ": " << result.err;
    EXPECT_EQ(ReadFile(Path(In("out/groups.csv"))), "old csv") << full;
    EXPECT_EQ(ReadFile(Path(In("out/runs.jsonl"))), "old jsonl") << full;
    EXPECT_EQ(FilesIn(Path(In("out"))),
              (std::vector<std::string>{"full", "groups.csv", "runs.jsonl"}));
  }
}

TEST_F(FleetCommand, ReadsAReportFromStandardInput) {
  const TResult result = Run({"-"}, JsonOf(FleetRun({"piped", "Delta"})).toStdString());
  ASSERT_EQ(result.exitCode, ExitSuccess) << result.err;
  EXPECT_NE(result.out.find("Delta: 1 run on 1 host"), std::string::npos) << result.out;
}

TEST_F(FleetCommand, ListsBrokenReportsAndFailsAfterPresentingTheRest) {
  Write("reports/broken.json", "{\"runs\": [");
  Write("reports/other.json", "{\"name\": \"another program\"}");
  const TResult result = Run({In("reports"), "--csv", In("groups.csv")});
  EXPECT_EQ(result.exitCode, ExitFailure);
  EXPECT_NE(result.out.find("Could not be read:\n  " + In("reports/broken.json").toStdString() +
                            ": not JSON"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("Skipped:\n  " + In("reports/other.json").toStdString() +
                            ": not a Trellion report"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find(
                "5 reports read: 6 runs in 3 groups; 0 repeated, 1 skipped, 1 could not be read."),
            std::string::npos)
      << result.out;
  // The rest were still presented, in full.
  EXPECT_NE(ReadFile(Path(In("groups.csv"))).find("Alpha 9000"), std::string::npos);
}

TEST_F(FleetCommand, RefusesCommandLinesItCannotCarryOut) {
  Write("empty/notes.txt", "no reports here");
  const struct {
    QStringList arguments;
    const char* message;
  } cases[] = {
      {{}, "fleet needs a report or a folder of reports"},
      {{In("empty")}, "no report (*.json) found"},
      {{In("reports"), "--outlier", "0"}, "--outlier takes a percentage above 0, up to 1000"},
      {{In("reports"), "--outlier", "ten"}, "--outlier takes a percentage"},
      {{In("reports"), "--csv", "-", "--jsonl", "-"}, "cannot both go to standard output"},
      {{In("reports"), "--png", "-"}, "--png writes to a file"},
      {{In("reports"), "--json", "x.json"}, "--json does not go with fleet"},
      {{In("reports"), "--width", "0"}, "--width takes a whole number"},
      {{"-", "-"}, "only one report can come from standard input"},
      {{In("reports"), "--figures", "some"}, "--figures takes main or all"},
      {{In("reports"), "--group-by", "processor,,host"}, "--group-by takes keys separated"},
      {{In("reports"), "--group-by", "host,host"}, "--group-by names \"host\" twice"},
      {{In("reports"), "--group-by", "processor,rack"}, "--group-by \"rack\": no report has it"},
      {{In("reports"), "--threshold", "5"}, "--threshold goes with --baseline"},
      {{In("reports"), "--baseline", In("reports"), "--threshold", "0"},
       "--threshold takes a percentage above 0"},
      {{In("reports"), "--baseline", In("empty")},
       "no report (*.json) found in the folders of "
       "--baseline"},
      {{In("reports"), "--expect", "0"}, "--expect takes a count from 1"},
      {{In("reports"), "--expect", "n1,,n2"}, "--expect takes a count, or host names"},
      {{In("reports"), "--label", "a=b"}, "--label does not go with fleet"},
  };
  for (const auto& c : cases) {
    const TResult result = Run(c.arguments);
    EXPECT_EQ(result.exitCode, ExitBadUsage) << c.arguments.join(' ').toStdString();
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
  EXPECT_EQ(FilesIn(Path(folder_.path())), (std::vector<std::string>{"empty", "reports"}));
}

TEST_F(FleetCommand, NeverWritesOverAReportItReads) {
  const TResult result = Run({In("reports"), "--csv", In("reports/n1.json")});
  EXPECT_EQ(result.exitCode, ExitFailure);
  EXPECT_NE(ReadFile(Path(In("reports/n1.json"))).find("\"context\""), std::string::npos);
}

// The flagged dots of the first plot, which lie below its middle line.
int RedPixelsBelowTheMiddle(const TFleetChartPicture& picture) {
  const QRect plot = picture.plots.at(0);
  int red = 0;
  for (int y = plot.center().y(); y <= plot.bottom(); ++y) {
    for (int x = plot.left(); x <= plot.right(); ++x)
      red += picture.image.pixel(x, y) == 0xFFC81E1E;
  }
  return red;
}

// The reports as a fleet, judged as fleet judges them.
struct TJudged {
  TFleet fleet;
  std::vector<TFleetGroup> groups;
  std::vector<TOutlier> outliers;

  explicit TJudged(const std::vector<TFleetRunPlan>& plans) {
    for (const TFleetRunPlan& plan : plans) {
      fleet.rows.push_back(FleetRowOf(FleetRun(plan), plan.host, fleet.figures));
    }
    groups = GroupFleet(fleet.rows, fleet.figures);
    outliers = FindOutliers(fleet.rows, fleet.figures, groups, {});
  }
  TFleetSummary Summary() const {
    return {fleet, groups, outliers, {}, DefaultGroupKeys(), nullptr, 0, {}};
  }
};

TEST(FleetChart, DrawsAStripPerMainFigureOfEachGroupWithTheFlaggedRunsInRed) {
  TJudged judged({{"n1"}, {"n2"}, {"n3", "Alpha 9000", 6}});
  const TFleetChart chart = FleetChartOf(judged.Summary());
  ASSERT_EQ(chart.groups.size(), 1u);
  EXPECT_EQ(chart.groups[0].title, "Alpha 9000: 3 runs");
  ASSERT_EQ(chart.groups[0].strips.size(), 2u);  // NOP's and SUB's first levels
  const TFleetStrip& sub = chart.groups[0].strips[1];
  EXPECT_EQ(sub.label, "sub/level1");
  EXPECT_EQ(sub.scope, "linear_128KB");
  EXPECT_EQ(sub.medianText, "8.00 bytes/cycle");
  ASSERT_EQ(sub.offsets.size(), 3u);
  EXPECT_NEAR(sub.offsets[2], -0.25, 0.01);
  EXPECT_NEAR(sub.boxLow, -0.2, 0.01);  // 6, 8, 8: p10 at rank 0.2 is 6.4
  // The picture flags the runs the table flags, and no other.
  EXPECT_EQ(sub.flagged, (std::vector<bool>{false, false, true}));
  const TFleetChartPicture picture = DrawFleetChart(chart, 600, 400);
  ASSERT_EQ(picture.plots.size(), 1u);
  // The slow run's dots are red, below the middle of the plot.
  EXPECT_GT(RedPixelsBelowTheMiddle(picture), 10);
  EXPECT_THROW(DrawFleetChart(chart, 0, 400), std::invalid_argument);

  // Between two runs neither is the odd one: none is drawn as flagged, however far apart.
  TJudged two({{"n2"}, {"n3", "Alpha 9000", 6}});
  const TFleetChart ofTwo = FleetChartOf(two.Summary());
  EXPECT_EQ(ofTwo.groups[0].strips[1].flagged, (std::vector<bool>{false, false}));
  EXPECT_NEAR(ofTwo.groups[0].strips[1].offsets[1], -0.14, 0.01);  // 6 from a median of 7
  EXPECT_EQ(RedPixelsBelowTheMiddle(DrawFleetChart(ofTwo, 600, 400)), 0);

  // A 64 KB run's strip reads as the 128 KB runs' does but for its scope.
  TJudged ranges({{"n1"}, {"n2"}, {"n5", "Alpha 9000", 8, 4, -1, 64 * 1024}});
  const TFleetChart ofRanges = FleetChartOf(ranges.Summary());
  std::vector<std::string> subScopes;
  for (const TFleetStrip& strip : ofRanges.groups.at(0).strips) {
    if (strip.label == "sub/level1") subScopes.push_back(strip.scope);
  }
  EXPECT_EQ(subScopes, (std::vector<std::string>{"linear_128KB", "linear_64KB"}));
}

// Where the groups do not fit, the picture draws those that do and names the rest, never
// leaving the panels blank.
TEST(FleetChart, CountsTheGroupsThatDoNotFit) {
  std::vector<TFleetRunPlan> plans;
  for (int g = 0; g < 14; ++g) plans.push_back({"n", "Model " + std::to_string(g)});
  const TFleetChart chart = FleetChartOf(TJudged(plans).Summary());
  const TFleetChartPicture picture = DrawFleetChart(chart, 800, 600);
  EXPECT_EQ(picture.groupsLeftOut, 14 - static_cast<int>(picture.plots.size()));
  ASSERT_GE(picture.plots.size(), 3u);
  for (const QRect& plot : picture.plots) EXPECT_GE(plot.height(), 40);
  const TFleetChartPicture tall = DrawFleetChart(chart, 800, 14 * MinFleetPanelPixels + 60);
  EXPECT_EQ(tall.groupsLeftOut, 0);
  EXPECT_EQ(tall.plots.size(), 14u);
}

// A fleet set against itself and against the same fleet 5 % slower, and checked for the hosts
// it should hold.
TEST_F(FleetCommand, ComparesWithABaselineAndNamesTheHostsMissing) {
  for (const char* host : {"s1", "s2", "s3"}) {
    Write(std::string("slower/") + host + ".json",
          JsonOf(FleetRun({host, "Alpha 9000", 8 * 0.95})).toStdString());
    Write(std::string("before/") + host + ".json",
          JsonOf(FleetRun({host, "Alpha 9000", 8})).toStdString());
  }
  const TResult same = Run({In("before"), "--baseline", In("before")});
  EXPECT_EQ(same.exitCode, ExitSuccess) << same.out << same.err;
  EXPECT_NE(same.out.find("No main figure moved."), std::string::npos) << same.out;

  const TResult slower = Run({In("slower"), "--baseline", In("before")});
  EXPECT_EQ(slower.exitCode, ExitFiguresMoved) << slower.out << slower.err;
  for (const char* text :
       {"linear_128KB/nop/level1/bytes_per_cycle 4.00 -> 3.80 bytes/cycle, -5.0 %, moved",
        "linear_128KB/sub/level1/bytes_per_cycle 8.00 -> 7.60 bytes/cycle, -5.0 %, moved",
        // Not main, so not judged, but named since it lies beyond both fleets' spread.
        "linear_128KB/sub/past_near_64KiB/bytes_per_cycle 4.00 -> 3.80 bytes/cycle, -5.0 %, "
        "beyond both spreads",
        "2 main figures moved."}) {
    EXPECT_NE(slower.out.find(text), std::string::npos) << text << "\n" << slower.out;
  }
  // Within a threshold of 6 %, nothing moved.
  EXPECT_EQ(Run({In("slower"), "--baseline", In("before"), "--threshold", "6"}).exitCode,
            ExitSuccess);
  // No group in common.
  const TResult apart = Run({In("reports/hybrid"), "--baseline", In("before")});
  EXPECT_EQ(apart.exitCode, ExitFailure);
  EXPECT_NE(apart.out.find("No group is in both"), std::string::npos) << apart.out;

  const TResult all = Run({In("before"), "--expect", "s1,s2,s3"});
  EXPECT_EQ(all.exitCode, ExitSuccess) << all.out;
  const TResult short1 = Run({In("before"), "--expect", "s1,s2,s3,s4"});
  EXPECT_EQ(short1.exitCode, ExitFailure);
  EXPECT_NE(short1.out.find("Expected, with no run:\n  host s4\n"), std::string::npos)
      << short1.out;
  const TResult counted = Run({In("before"), "--expect", "4"});
  EXPECT_EQ(counted.exitCode, ExitFailure);
  EXPECT_NE(counted.out.find("  1 of 4 hosts\n"), std::string::npos) << counted.out;
}

// Runs of other kinds or ranges never share a figure, so none is flagged for being another
// kind; --figures all judges every figure.
TEST_F(FleetCommand, ComparesLikeWithLike) {
  // Slow, but of another range.
  Write("mixed/small.json",
        JsonOf(FleetRun({"n5", "Alpha 9000", 4, 4, -1, 64 * 1024})).toStdString());
  const TResult result = Run({In("reports"), In("mixed")});
  ASSERT_EQ(result.exitCode, ExitSuccess) << result.err;
  EXPECT_EQ(result.out.find("n5 ("), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("linear_64KB/sub/level1/bytes_per_cycle"), std::string::npos)
      << result.out;
  const TResult every = Run({In("reports"), "--figures", "all", "--outlier", "5"});
  EXPECT_NE(every.out.find("whose figures lie more than 5.0 %"), std::string::npos) << every.out;
  EXPECT_NE(every.out.find("linear_128KB/nop/past_near_64KiB/bytes_per_cycle 1.50"),
            std::string::npos)
      << every.out;
}

}  // namespace
}  // namespace trellion
