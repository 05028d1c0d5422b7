#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/commands.h"
#include "cli/compare.h"
#include "cli_test_support.h"
#include "reports/report_json.h"
#include "results/results_csv.h"
#include "results/results_json.h"
#include "tests/results/results_fixtures.h"
#include "view/run_chart.h"

namespace trellion {
namespace {

constexpr std::int32_t KB128 = 128 * 1024;

// NOP and SUB at 128 KB at `ipc` per tick, falling to half at sample 256 (a 64 KiB body), on a
// processor with a 2 GHz counter, its core at `coreGHz`, and an L1i of 64 KiB.
TRunResults ReportedRun(double ipc, int cpu, double coreGHz) {
  TRunResults results = LinearRun(KB128);
  for (int k : {0, 1}) {
    results.measured[k] = true;
    results.rows[k] = StepRow(KB128, k, ipc, ipc / 2, 256);
    results.forms[k] = TKernelFormId::X86_64;
  }
  TRunContext& context = results.context.emplace();
  context.dateTime = "2024-05-01T10:00:00+02:00";
  context.hostName = "bench";
  context.processor = "Alpha";
  context.logicalProcessors = 2;
  context.boundProcessor = cpu;
  context.caches = {{1, TCacheKind::Instruction, 64 * 1024},
                    {1, TCacheKind::Data, 48 * 1024},
                    {2, TCacheKind::Unified, 1 << 20}};
  context.clock = TClockSummary{2.0, coreGHz, coreGHz, coreGHz};
  context.passes = 2;
  context.version = "1.0";
  return results;
}

class CompareCommand : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    WriteFile(FileInFolder("a.json"), JsonOf(ReportedRun(8.0, 0, 4.0)).toStdString());
    WriteFile(FileInFolder("b.json"), JsonOf(ReportedRun(6.0, 1, 4.0)).toStdString());
    WriteFile(FileInFolder("c.csv"), WriteResultsCsv(ReportedRun(4.0, 0, 4.0)));
  }

  QString InFolder(const char* name) const { return folder_.filePath(name); }
  std::filesystem::path FileInFolder(const char* name) const { return Path(InFolder(name)); }
  std::vector<std::string> Files() const { return FilesIn(Path(folder_.path())); }

  using TResult = TProcessResult;

  // RunCli as main() calls it, with `input` on standard input.
  static TResult Run(const QStringList& arguments, const std::string& input = "") {
    return RunCliInProcess(arguments, input);
  }

  QTemporaryDir folder_;
};

int CountColor(const QImage& image, QRgb color) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) == color;
  }
  return count;
}

TEST_F(CompareCommand, PrintsTheTableAndWritesThePicture) {
  const TResult result =
      Run({"compare", InFolder("a.json"), InFolder("b.json"), "--png", InFolder("ab.png")});
  ASSERT_EQ(result.exitCode, ExitSuccess) << result.err;
  EXPECT_EQ(result.err, "");
  const std::vector<std::string> lines = SplitLines(result.out);
  ASSERT_GT(lines.size(), 4u) << result.out;
  EXPECT_EQ(lines[0], "Comparing 2 runs:");
  // One processor and kernel form: the file names tell the runs apart.
  EXPECT_EQ(lines[1].rfind("  a.json ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[3], "IPC per core cycle: instructions x 10 / ticks x TSC rate / core clock.");
  // Two core cycles a tick: A runs at 4 per cycle, then 2; B at 3, then 1.5.
  EXPECT_NE(
      result.out.find("\n  b.json / first                0.750     0.750  differs at both ends\n"),
      std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("  a.json                         4.00      2.00  from 63.8 KiB to "
                            "64.0 KiB: 4.00 \u2192 2.00, L1i 64 KiB (reported): onset 63.8 KiB, "
                            "-0.4 %\n"),
            std::string::npos)
      << result.out;

  const QImage picture(InFolder("ab.png"));
  ASSERT_EQ(picture.size(), QSize(DefaultChartWidth, DefaultChartHeight));
  for (std::size_t r = 0; r < 2; ++r) EXPECT_GT(CountColor(picture, RunColors[r]), 500) << r;
  EXPECT_EQ(CountColor(picture, RunColors[2]), 0);
}

TEST_F(CompareCommand, LabelsUnitAndSizeFromTheCommandLine) {
  const TResult result = Run({"compare", InFolder("a.json"), InFolder("b.json"), InFolder("c.csv"),
                              "--label", "before", "--label", "after", "--per", "tick", "--png",
                              InFolder("abc.png"), "--width", "600", "--height", "400"});
  ASSERT_EQ(result.exitCode, ExitSuccess) << result.err;
  EXPECT_NE(result.out.find("\nIPC per tick: instructions x 10 / ticks; without a core-clock "
                            "estimate: " +
                            InFolder("c.csv").toStdString() + ".\n"),
            std::string::npos)
      << result.out;
  for (const char* line : {"\n  before ", "\n  after / first ", "\n  c.csv / first "}) {
    EXPECT_NE(result.out.find(line), std::string::npos) << line << "\n" << result.out;
  }
  const QImage picture(InFolder("abc.png"));
  EXPECT_EQ(picture.size(), QSize(600, 400));
  for (std::size_t r = 0; r < 3; ++r) EXPECT_GT(CountColor(picture, RunColors[r]), 100) << r;
}

TEST_F(CompareCommand, DefaultUnitIsTheTickWhenARunHasNoClock) {
  const TResult result = Run({"compare", InFolder("a.json"), InFolder("c.csv")});
  ASSERT_EQ(result.exitCode, ExitSuccess) << result.err;
  EXPECT_NE(result.out.find("\nIPC per tick: "), std::string::npos) << result.out;
  EXPECT_EQ(Files(), (std::vector<std::string>{"a.json", "b.json", "c.csv"}))
      << "no picture without --png";
}

TEST_F(CompareCommand, ReadsOneRunFromStandardInput) {
  const TResult result =
      Run({"compare", InFolder("a.json"), "-"}, WriteResultsCsv(ReportedRun(4.0, 0, 4.0)));
  ASSERT_EQ(result.exitCode, ExitSuccess) << result.err;
  EXPECT_NE(result.out.find("\n  standard input / first "), std::string::npos) << result.out;
}

// A run that cannot be read is refused with the very message render gives for it.
TEST_F(CompareCommand, RefusesAnUnreadableRunAsRenderDoes) {
  std::vector<std::string> csv = SplitLines(ReadFile(FileInFolder("c.csv")));
  csv[101] = "131072,0,100,25600,25600,12a,x86-64";
  WriteFile(FileInFolder("bad.csv"), JoinLines(csv));
  std::string json = ReadFile(FileInFolder("b.json"));
  json.replace(json.find("\"passes\": 2"), 11, "\"passes\": 0");
  WriteFile(FileInFolder("bad.json"), json);

  for (const char* bad : {"bad.csv", "bad.json", "missing.json"}) {
    const TResult render = Run({"render", "--input", InFolder(bad), "--png", InFolder("out.png")});
    const TResult compare =
        Run({"compare", InFolder("a.json"), InFolder(bad), "--png", InFolder("out.png")});
    EXPECT_EQ(render.exitCode, ExitFailure) << bad;
    EXPECT_EQ(compare.exitCode, ExitFailure) << bad;
    EXPECT_EQ(compare.err, render.err) << bad;
    EXPECT_NE(compare.err.find(InFolder(bad).toStdString()), std::string::npos) << compare.err;
  }
  EXPECT_NE(Run({"compare", InFolder("a.json"), InFolder("bad.csv")}).err.find(": line 102: "),
            std::string::npos);
  EXPECT_NE(Run({"compare", InFolder("a.json"), InFolder("bad.json")}).err.find("context.passes"),
            std::string::npos);
  EXPECT_EQ(Files(),
            (std::vector<std::string>{"a.json", "b.json", "bad.csv", "bad.json", "c.csv"}));
}

struct TBadCompareCase {
  const char* name;
  std::vector<QString> arguments;  // file names are in the test's folder
  int exitCode;
  std::string message;
};

TEST_F(CompareCommand, BadInputIsRefusedWithoutAPicture) {
  const TBadCompareCase cases[] = {
      {"OneRun", {"a.json"}, ExitBadUsage, "compare takes 2 to 8 runs, not 1"},
      {"NineRuns",
       {"a.json", "b.json", "a.json", "b.json", "a.json", "b.json", "a.json", "b.json", "a.json"},
       ExitBadUsage,
       "compare takes 2 to 8 runs, not 9"},
      {"MoreLabelsThanRuns",
       {"a.json", "b.json", "--label", "x", "--label", "y", "--label", "z"},
       ExitBadUsage,
       "3 labels for 2 runs"},
      {"EmptyLabel", {"a.json", "b.json", "--label", ""}, ExitBadUsage, "--label needs a text"},
      {"UnknownUnit",
       {"a.json", "b.json", "--per", "second"},
       ExitBadUsage,
       "--per takes tick or cycle, not \"second\""},
      {"ViewOptionOfTheGraph",
       {"a.json", "b.json", "--despike"},
       ExitBadUsage,
       "--despike does not go with compare"},
      {"InputOption", {"a.json", "--input", "b.json"}, ExitBadUsage, "--input does not go with"},
      {"TwoRunsFromStandardInput",
       {"-", "-"},
       ExitBadUsage,
       "only one run can come from standard input"},
      {"WidthTooLarge",
       {"a.json", "b.json", "--width", "16385"},
       ExitBadUsage,
       "--width takes a whole number from 1 to 16384"},
      {"PerCycleWithoutAClock",
       {"a.json", "c.csv", "--per", "cycle"},
       ExitFailure,
       "c.csv has no core-clock estimate, so it cannot be compared per cycle"},
      {"MissingRun", {"a.json", "none.json"}, ExitFailure, "cannot read "},
  };
  for (const TBadCompareCase& row : cases) {
    QStringList arguments{"compare"};
    for (const QString& argument : row.arguments) {
      arguments << (argument.endsWith(".json") || argument.endsWith(".csv")
                        ? InFolder(qPrintable(argument))
                        : argument);
    }
    arguments << "--png" << InFolder("out.png");
    const TResult result = Run(arguments);
    EXPECT_EQ(result.exitCode, row.exitCode) << row.name << "\n" << result.err;
    EXPECT_EQ(result.err.rfind("trellion-cli: ", 0), 0u) << row.name << "\n" << result.err;
    EXPECT_NE(result.err.find(row.message), std::string::npos) << row.name << "\n" << result.err;
    EXPECT_EQ(result.out, "") << row.name;
    EXPECT_EQ(Files(), (std::vector<std::string>{"a.json", "b.json", "c.csv"})) << row.name;
  }
}

// Text from a report or the command line reaches the table only made safe to print: none of it
// can steer the terminal or hide part of the line.
TEST_F(CompareCommand, PrintsTextFromFilesAndLabelsEscaped) {
  TRunResults hostile = ReportedRun(8.0, 0, 4.0);
  hostile.context->processor = "\x1b[2J\x07X";
  hostile.context->hostName = "host\rname";
  hostile.context->version = std::string("1.0\0", 4) + "\u202e";
  WriteFile(FileInFolder("hostile.json"), JsonOf(hostile).toStdString());
  const TResult named = Run({"compare", InFolder("hostile.json"), InFolder("a.json"),
                             InFolder("b.json"), "--label", "\x1b]0;title\x07"});
  ASSERT_EQ(named.exitCode, ExitSuccess) << named.err;
  EXPECT_TRUE(std::none_of(named.out.begin(), named.out.end(), [](char c) {
    return (static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7f;
  })) << named.out;
  EXPECT_EQ(named.out.find("\u202e"), std::string::npos) << "the override itself";
  for (const char* shown :
       {"\n  \\x1b]0;title\\x07 ", "  processor: \\x1b[2J\\x07X | Alpha | Alpha\n",
        "  host: host\\rname | bench | bench\n", "  version: 1.0\\0\\u202e | 1.0 | 1.0\n"}) {
    EXPECT_NE(named.out.find(shown), std::string::npos) << shown << "\n" << named.out;
  }
  // Without a label, the run is named by its processor, escaped alike.
  const TResult unnamed = Run({"compare", InFolder("hostile.json"), InFolder("a.json")});
  ASSERT_EQ(unnamed.exitCode, ExitSuccess) << unnamed.err;
  EXPECT_NE(unnamed.out.find("\n  \\x1b[2J\\x07X (x86-64) "), std::string::npos) << unnamed.out;
}

// A report of each kind of core is as many runs, labelled by kind; labels and the count of runs
// take them one by one.
TEST_F(CompareCommand, AReportOfEachKindIsARunPerKind) {
  std::vector<TRunResults> kinds{ReportedRun(8.0, 4, 3.0), ReportedRun(6.0, 0, 4.0)};
  for (int index : {0, 1}) {
    kinds[index].context->coreKind =
        TCoreKind{index,
                  2,
                  index,
                  index == 0 ? "4-7" : "0-3",
                  {{"CoreType", index == 0 ? "IntelAtom" : "IntelCore"}}};
  }
  WriteFile(FileInFolder("kinds.json"), RunsJsonOf(kinds).toStdString());

  const TResult alone = Run({"compare", InFolder("kinds.json")});
  ASSERT_EQ(alone.exitCode, ExitSuccess) << alone.err;
  EXPECT_NE(alone.out.find("Comparing 2 runs:\n  kind 1 of 2, IntelAtom (x86-64)"),
            std::string::npos)
      << alone.out;
  EXPECT_NE(alone.out.find("kinds.json (kind 2 of 2, IntelCore)\n"), std::string::npos)
      << alone.out;
  EXPECT_NE(alone.out.find("  core kind: kind 1 of 2, IntelAtom | kind 2 of 2, IntelCore\n"),
            std::string::npos)
      << alone.out;
  EXPECT_NE(alone.out.find("  kind 2 of 2, IntelCore (x86-64) / first"), std::string::npos)
      << alone.out;

  const TResult labelled = Run({"compare", InFolder("kinds.json"), InFolder("a.json"), "--label",
                                "little", "--label", "big", "--label", "other"});
  ASSERT_EQ(labelled.exitCode, ExitSuccess) << labelled.err;
  EXPECT_NE(labelled.out.find("Comparing 3 runs:\n  little"), std::string::npos) << labelled.out;
  EXPECT_NE(labelled.out.find("  other / first"), std::string::npos) << labelled.out;

  const TResult tooMany = Run({"compare", InFolder("kinds.json"), InFolder("kinds.json"),
                               InFolder("kinds.json"), InFolder("kinds.json"), InFolder("a.json")});
  EXPECT_EQ(tooMany.exitCode, ExitBadUsage);
  EXPECT_EQ(tooMany.err.rfind("trellion-cli: compare takes 2 to 8 runs, not 9\n", 0), 0u)
      << tooMany.err;
}

TEST_F(CompareCommand, APictureOverOneOfItsRunsIsRefused) {
  const std::string before = ReadFile(FileInFolder("b.json"));
  const TResult result =
      Run({"compare", InFolder("a.json"), InFolder("b.json"), "--png", InFolder("b.json")});
  EXPECT_EQ(result.exitCode, ExitFailure);
  EXPECT_NE(result.err.find("it is the input file"), std::string::npos) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(ReadFile(FileInFolder("b.json")), before);
}

TEST(ComparisonChartOf, HoldsEveryMeasuredSampleWithARateAndTheFirstRunsCodeCaches) {
  std::vector<TComparedRun> runs{{"A", "a.json", ReportedRun(8.0, 0, 4.0)},
                                 {"B", "b.json", ReportedRun(6.0, 1, 3.0)}};
  runs[1].results.context->caches = {{1, TCacheKind::Instruction, 16 * 1024}};
  const TComparisonChart chart = ComparisonChartOf(runs, TRateUnit::Cycle);
  EXPECT_EQ(chart.rateName, "instructions per cycle");
  ASSERT_EQ(chart.runs.size(), 2u);
  EXPECT_EQ(chart.runs[1].label, "B");
  for (int k = 0; k < PatternCount; ++k) {
    // Sample 0, the empty body, has no rate.
    EXPECT_EQ(chart.runs[0].series[k].size(), k < 2 ? 512u : 0u) << k;
  }
  const std::vector<TChartPoint>& sub = chart.runs[1].series[1];
  // SUB at 128 KB: bodies of 256 bytes a sample; B runs at 6 per tick, 4 per cycle.
  EXPECT_EQ(sub.front().size, 256);
  EXPECT_NEAR(sub.front().rate, 4.0, 0.01);
  EXPECT_EQ(sub.back().size, 131072);
  EXPECT_NEAR(sub.back().rate, 2.0, 0.01);
  // The first run's caches that hold code: not its data cache, nor the second run's.
  ASSERT_EQ(chart.marks.size(), 2u);
  EXPECT_EQ(chart.marks[0].label, "L1i");
  EXPECT_EQ(chart.marks[0].size, 65536);
  EXPECT_EQ(chart.marks[1].label, "L2");
  EXPECT_EQ(chart.marks[1].size, 1 << 20);
}

}  // namespace
}  // namespace trellion

namespace trellion {
namespace {

// A Zen 4 core: a published L1i of 32 KiB, 64 and 512 iTLB entries (256 KiB and 2 MiB of reach
// in 4 KiB pages), and BTBs of 1536 and 7168 entries.
TProcessorIdentity Zen4Identity() {
  TProcessorIdentity identity;
  identity.vendor = AmdVendor;
  identity.family = 0x19;
  identity.model = 0x61;
  return identity;
}

std::vector<std::pair<std::string, double>> MarksOf(const TComparisonChart& chart,
                                                    std::optional<std::size_t> panel = {}) {
  std::vector<std::pair<std::string, double>> marks;
  for (const TChartMark& mark : chart.marks) {
    if (mark.panel == panel) marks.emplace_back(mark.label, mark.size);
  }
  return marks;
}

// A sweep chart marks the published structures that hold code beside the reported caches, named
// as published and after whose figures they are; not where the processor reports the structure
// or a reported cache is marked at the same size, and not at all for a processor the table does
// not know.
TEST(ComparisonChartOf, MarksPublishedCodeStructuresThatNoReportedCacheMarks) {
  using TMarks = std::vector<std::pair<std::string, double>>;
  const struct {
    const char* name;
    std::vector<TCacheLevel> caches;
    bool known;
    TMarks marks;
  } rows[] = {
      {"reported L1i and an L2 at the L2 iTLB's reach",
       {{1, TCacheKind::Instruction, 64 * 1024}, {2, TCacheKind::Unified, 2 << 20}},
       true,
       {{"L1i", 64 * 1024}, {"L2", 2 << 20}, {"L1 iTLB reach (Zen 4)", 256 * 1024}}},
      {"no L1i reported",
       {{2, TCacheKind::Unified, 1 << 20}},
       true,
       {{"L2", 1 << 20},
        {"L1i (Zen 4)", 32 * 1024},
        {"L1 iTLB reach (Zen 4)", 256 * 1024},
        {"L2 iTLB reach (Zen 4)", 2 << 20}}},
      {"an unknown processor",
       {{1, TCacheKind::Instruction, 64 * 1024}, {2, TCacheKind::Unified, 1 << 20}},
       false,
       {{"L1i", 64 * 1024}, {"L2", 1 << 20}}},
  };
  for (const auto& row : rows) {
    std::vector<TComparedRun> runs{{"A", "a.json", ReportedRun(8.0, 0, 4.0)}};
    TRunContext& context = *runs[0].results.context;
    context.caches = row.caches;
    context.identity = Zen4Identity();
    if (!row.known) context.identity->family = 0x05;
    EXPECT_EQ(MarksOf(ComparisonChartOf(runs, TRateUnit::Cycle)), row.marks) << row.name;
  }
}

// A jump run's chart fits its rate axis to 8 jumps and more, whose costs the loop's own no longer
// swamps, and marks the published BTB entries on the jump chains' counts and the iTLB entries on
// the page chain's.
TEST(TogetherChart, FitsItsRatesFromEightJumpsAndMarksEachPanelsStructures) {
  TRunResults run = ReadResultsCsv(ReadFile(std::string(TRELLION_TEST_DATA) + "/x86-64-jumps.csv"));
  run.context.emplace().identity = Zen4Identity();
  // Short chains ten times as costly as measured, as where the loop's own cost is high, put the
  // jump chains' costs below 8 jumps above any from 8 on.
  for (int k = 0; k < PatternCount; ++k) {
    for (std::size_t i = 0; i < run.sweeps[k].size(); ++i) {
      if (run.sweeps[k][i].instructions < 8) run.rows[k][i] *= 10;
    }
  }
  const TComparisonChart chart = TogetherChart(run, TRateUnit::Tick);
  ASSERT_TRUE(chart.rateFit);
  EXPECT_EQ(chart.rateFit->fromSize, 8);

  // Its axes are those of its points from 8 jumps on, and clip where a chain's shorter counts cost
  // more than they hold.
  TComparisonChart fromEight = chart;
  fromEight.rateFit.reset();
  std::vector<double> below(chart.panels.size());
  for (TChartRun& line : fromEight.runs) {
    for (std::size_t panel = 0; panel < line.series.size(); ++panel) {
      for (const TChartPoint& point : line.series[panel]) {
        if (point.size < 8) below[panel] = std::max(below[panel], point.rate);
      }
      std::erase_if(line.series[panel], [](const TChartPoint& point) { return point.size < 8; });
    }
  }
  for (std::size_t panel = 0; panel < chart.panels.size(); ++panel) {
    const TRateAxis axis = RateAxisOf(chart, panel);
    EXPECT_EQ(axis.top, RateAxisOf(fromEight, panel).top) << panel;
    EXPECT_EQ(axis.step, RateAxisOf(fromEight, panel).step) << panel;
    EXPECT_EQ(axis.clipped, below[panel] > axis.top) << panel;
  }
  EXPECT_TRUE(RateAxisOf(chart, 0).clipped);

  using TMarks = std::vector<std::pair<std::string, double>>;
  EXPECT_EQ(MarksOf(chart, 0), (TMarks{{"L1 BTB (Zen 4)", 1536}, {"L2 BTB (Zen 4)", 7168}}));
  EXPECT_EQ(MarksOf(chart, 1), (TMarks{{"L1 iTLB (Zen 4)", 64}, {"L2 iTLB (Zen 4)", 512}}));
  EXPECT_EQ(MarksOf(chart), TMarks{});
  // Each panel's size axis and clipping note count what its series count.
  EXPECT_EQ(chart.panelSizeNames,
            (std::vector<std::string>{"jumps in the chain", "pages in the chain"}));
  EXPECT_EQ(chart.rateFit->panelNotes,
            (std::vector<std::string>{"costs at fewer than 8 jumps clipped",
                                      "costs at fewer than 8 pages clipped"}));

  // The marks are the figures the steps are named after: Zen 5 publishes its op cache's entries,
  // which a chain of taken jumps fills one jump an entry.
  run.context->identity->family = 0x1A;
  run.context->identity->model = 0x02;
  EXPECT_EQ(
      MarksOf(TogetherChart(run, TRateUnit::Tick), 0),
      (TMarks{{"op cache (Zen 5)", 1024}, {"L1 BTB (Zen 5)", 16384}, {"L2 BTB (Zen 5)", 8192}}));

  run.context->identity->family = 0x05;
  EXPECT_TRUE(TogetherChart(run, TRateUnit::Tick).marks.empty());
}

}  // namespace
}  // namespace trellion
