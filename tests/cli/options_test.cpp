#include "cli/options.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace trellion {
namespace {

TCommandLine Parse(std::vector<QString> arguments) {
  QStringList list{"trellion-cli"};
  for (const QString& argument : arguments) list << argument;
  return ParseCommandLine(list);
}

TEST(Options, MeasureDefaultsAreThoseOfTheWindow) {
  const TCliOptions options = Parse({"measure"}).options;
  EXPECT_EQ(options.command, TCommand::Run);
  EXPECT_EQ(options.run.kind, TRunKindId::Linear);
  EXPECT_EQ(options.run.memoryKB, 128);
  // Unlike the window's two passes, the command line's settle.
  EXPECT_TRUE(options.passes.settle);
  EXPECT_EQ(options.passes.passes, 16);
  EXPECT_FALSE(options.cpu.has_value());
  EXPECT_EQ(options.kernels, AutoKernels);
  EXPECT_TRUE(options.csvPath.isEmpty());
  EXPECT_TRUE(options.pngPath.isEmpty());
  const TViewSettings view = options.view;
  EXPECT_EQ(view.Width, 513);
  EXPECT_EQ(view.Height, 201);
  EXPECT_EQ(view.XScale, 1.0);
  EXPECT_EQ(view.YScale, 1.0);
  EXPECT_FALSE(view.DeSpike || view.GlobalScale || view.Instructions || view.IpcTicked ||
               view.IpcEnabled);
}

TEST(Options, KernelsNameAFormOrLeaveTheChoiceToTheMachine) {
  EXPECT_EQ(Parse({"measure", "--kernels", "auto"}).options.kernels, AutoKernels);
  EXPECT_EQ(Parse({"measure", "--kernels", "ia32"}).options.kernels, TKernelFormId::Ia32);
  EXPECT_EQ(Parse({"measure", "--kernels", "x86-64"}).options.kernels, TKernelFormId::X86_64);
  for (const char* word : {"", "IA32", "x86_64", "amd64", "auto "}) {
    EXPECT_THROW(Parse({"measure", "--kernels", word}), TUsageError) << word;
  }
}

TEST(Options, ReadsEveryOptionAtItsLimits) {
  const TCliOptions options = Parse({"measure",
                                     "--size",
                                     "256",
                                     "--passes",
                                     "100",
                                     "--cpu",
                                     "0",
                                     "--csv",
                                     "-",
                                     "--png",
                                     "out.png",
                                     "--width",
                                     "16384",
                                     "--height",
                                     "1",
                                     "--despike",
                                     "--global-scale",
                                     "--instructions",
                                     "--ipc",
                                     "--x-scale-pos",
                                     "50",
                                     "--y-scale-pos",
                                     "100"})
                                  .options;
  EXPECT_EQ(options.run.memoryKB, 256);
  EXPECT_EQ(options.passes.passes, 100);
  EXPECT_FALSE(options.passes.settle);
  EXPECT_EQ(options.cpu, 0);
  EXPECT_EQ(options.csvPath, "-");
  EXPECT_EQ(options.pngPath, "out.png");
  EXPECT_EQ(options.view.Width, 16384);
  EXPECT_EQ(options.view.Height, 1);
  EXPECT_TRUE(options.view.DeSpike && options.view.GlobalScale && options.view.Instructions &&
              options.view.IpcTicked && options.view.IpcEnabled);
  EXPECT_EQ(options.view.XScale, 2.0);
  EXPECT_EQ(options.view.YScale, 4.0);

  const TCliOptions render = Parse({"render", "--input", "-", "--png", "a.png"}).options;
  EXPECT_EQ(render.command, TCommand::Render);
  EXPECT_EQ(render.inputPath, "-");
  EXPECT_EQ(Parse({"measure", "--size", "4", "--passes", "1"}).options.run.memoryKB, 4);
}

TEST(Options, IpcLinesAreEnabledOnlyWithGlobalScaleAndInstructions) {
  struct TRow {
    std::vector<QString> flags;
    bool enabled;
  };
  for (const TRow& row : std::vector<TRow>{{{"--ipc"}, false},
                                           {{"--ipc", "--global-scale"}, false},
                                           {{"--ipc", "--instructions"}, false},
                                           {{"--ipc", "--global-scale", "--instructions"}, true},
                                           {{"--global-scale", "--instructions"}, true}}) {
    std::vector<QString> arguments{"measure"};
    arguments.insert(arguments.end(), row.flags.begin(), row.flags.end());
    const TViewSettings view = Parse(arguments).options.view;
    EXPECT_EQ(view.IpcEnabled, row.enabled) << arguments.size();
    EXPECT_EQ(view.IpcTicked, row.flags.front() == "--ipc");
  }
}

TEST(Options, HelpNeedsNoCommand) {
  EXPECT_TRUE(Parse({"--help"}).help);
  EXPECT_TRUE(Parse({"-h"}).help);
  EXPECT_TRUE(Parse({"render", "--help"}).help);
  const QString text = UsageText();
  EXPECT_TRUE(text.startsWith("Usage: trellion-cli measure")) << text.toStdString();
  for (const char* option : {"--size", "--passes", "--cpu", "--csv", "--input", "--png", "--width",
                             "--height", "--despike", "--global-scale", "--instructions", "--ipc",
                             "--x-scale-pos", "--y-scale-pos"}) {
    EXPECT_TRUE(text.contains(option)) << option;
  }
}

// Each number's range and default as the help states them, and the parser taking exactly that
// range.
TEST(Options, HelpStatesTheRangeEachNumberTakes) {
  struct TRow {
    const char* option;
    const char* help;  // from the option's name on
    int lowest;
    int highest;
  };
  // Qt wraps and pads the help; its words are what counts.
  const QString words = UsageText().simplified();
  for (const TRow& row : std::vector<TRow>{
           {"--size", "--size <KB> measure: memory size in KB, 4 to 256 (default 128).", 4, 256},
           {"--passes",
            "--passes <N> measure, sweep, jumps: passes per pattern or chain, 1 to 100, or auto "
            "(default): passes until 2 of them come out within 1 % of the best and at least 1 s "
            "apart, over at least --min-time; at most --max-passes, and once the passes took 10 "
            "times the first and 10 times --min-time.",
            1, 100},
           {"--max-passes",
            "--max-passes <N> measure, sweep, jumps: with --passes auto, the most passes per "
            "pattern or chain, 2 to 100 (default 16).",
            2, 100},
           {"--width",
            "--width <W> Picture width in pixels, 1 to 16384 (default 513; charts of sweeps and "
            "jump runs, and compare: 1200).",
            1, 16384},
           {"--height",
            "--height <H> Picture height in pixels, 1 to 16384 (default 201; charts of sweeps and "
            "jump runs, and compare: 800).",
            1, 16384},
           {"--x-scale-pos",
            "--x-scale-pos <P> Position of the x scale bar, 0 to 100 (default 0); zoom", 0, 100},
           {"--y-scale-pos",
            "--y-scale-pos <P> Position of the y scale bar, 0 to 100 (default 0); zoom", 0, 100},
       }) {
    EXPECT_TRUE(words.contains(row.help)) << row.help;
    for (const int value : {row.lowest, row.highest}) {
      EXPECT_NO_THROW(Parse({"measure", row.option, QString::number(value)})) << row.option;
    }
    for (const int value : {row.lowest - 1, row.highest + 1}) {
      EXPECT_THROW(Parse({"measure", row.option, QString::number(value)}), TUsageError)
          << row.option << " " << value;
    }
  }
  EXPECT_TRUE(
      words.contains("--kernels <FORM> measure, sweep, jumps: the kernels' form: auto (default: "
                     "ia32 where 32-bit code runs, else x86-64), ia32 or x86-64."));
  EXPECT_TRUE(words.contains("compare: set 2 to 8 saved runs"));
}

TEST(Options, PassesSettleUnlessCounted) {
  struct TRow {
    std::vector<QString> arguments;
    bool settle;
    int passes;  // the count, or the most while settling
  };
  for (const TRow& row : std::vector<TRow>{
           {{"measure", "--passes", "auto"}, true, 16},
           {{"measure", "--passes", "auto", "--max-passes", "5"}, true, 5},
           {{"measure", "--max-passes", "7"}, true, 7},
           {{"measure", "--passes", "3"}, false, 3},
           {{"sweep", "--passes", "1"}, false, 1},
       }) {
    const TCliOptions options = Parse(row.arguments).options;
    // What the run's plan takes, as each command makes it.
    const TPassRule rule = RunPlanOf(options.run, options.passes, 0).passes;
    EXPECT_EQ(rule.settle, row.settle) << row.arguments.back().toStdString();
    EXPECT_EQ(rule.passes, row.passes) << row.arguments.back().toStdString();
    // A counted run takes its passes round robin too, unlike the window's series by series.
    EXPECT_EQ(rule.order, TPassOrder::RoundRobin) << row.arguments.back().toStdString();
  }
  struct TBadRow {
    std::vector<QString> arguments;
    const char* message;
  };
  for (const TBadRow& row : std::vector<TBadRow>{
           {{"measure", "--passes", "3", "--max-passes", "5"},
            "--max-passes goes only with --passes auto"},
           {{"measure", "--passes", "automatic"},
            "--passes takes auto or a whole number from 1 to 100, not \"automatic\""},
           {{"measure", "--max-passes", "1"}, "--max-passes takes a whole number from 2 to 100"},
           {{"render", "--max-passes", "4"}, "--max-passes"},
       }) {
    try {
      Parse(row.arguments);
      ADD_FAILURE() << row.message;
    } catch (const TUsageError& error) {
      EXPECT_NE(std::string(error.what()).find(row.message), std::string::npos) << error.what();
    }
  }
}

TEST(Options, CpuTakesAProcessorOrEachKind) {
  for (const char* command : {"measure", "sweep"}) {
    const TCliOptions eachKind = Parse({command, "--cpu", "each-kind"}).options;
    EXPECT_TRUE(eachKind.eachKind) << command;
    EXPECT_FALSE(eachKind.cpu.has_value()) << command;
  }
  const TCliOptions one = Parse({"measure", "--cpu", "3"}).options;
  EXPECT_FALSE(one.eachKind);
  EXPECT_EQ(one.cpu, 3);
  EXPECT_FALSE(Parse({"measure"}).options.eachKind);
  for (const std::vector<QString>& arguments :
       {std::vector<QString>{"measure", "--cpu", "each-kind", "--cpu", "2"},
        std::vector<QString>{"sweep", "--cpu", "0", "--cpu", "each-kind"}}) {
    try {
      Parse(arguments);
      ADD_FAILURE() << "accepted each-kind with a processor";
    } catch (const TUsageError& error) {
      EXPECT_STREQ(error.what(), "--cpu each-kind does not go with a processor number");
    }
  }
  EXPECT_THROW(Parse({"measure", "--cpu", "each"}), TUsageError);
  EXPECT_THROW(Parse({"render", "--input", "a", "--png", "b", "--cpu", "each-kind"}), TUsageError);
  EXPECT_TRUE(UsageText().contains("[--cpu N|auto|each-kind]"));
}

// By default a run stays where a probe runs fastest; a processor or each-kind asks otherwise, and
// auto given last asks for the default again.
TEST(Options, CpuAutoIsTheDefaultAndDoesNotGoWithAProcessor) {
  const struct {
    std::vector<QString> arguments;
    bool chooseCpu;
    bool eachKind;
  } rows[] = {
      {{"measure"}, true, false},
      {{"jumps", "--cpu", "auto"}, true, false},
      {{"sweep", "--cpu", "each-kind", "--cpu", "auto"}, true, false},
      {{"measure", "--cpu", "1"}, false, false},
      {{"measure", "--cpu", "each-kind"}, false, true},
  };
  for (const auto& row : rows) {
    const TCliOptions options = Parse(row.arguments).options;
    EXPECT_EQ(options.chooseCpu, row.chooseCpu) << row.arguments.back().toStdString();
    EXPECT_EQ(options.eachKind, row.eachKind) << row.arguments.back().toStdString();
  }
  try {
    Parse({"measure", "--cpu", "auto", "--cpu", "1"});
    ADD_FAILURE() << "accepted auto with a processor";
  } catch (const TUsageError& error) {
    EXPECT_STREQ(error.what(), "--cpu auto does not go with a processor number");
  }
}

// --min-time: seconds, 0 to 600, only while settling; 0 restores settling on passes in a row.
TEST(Options, MinTimeSetsTheSpanOfSettling) {
  EXPECT_EQ(Parse({"measure"}).options.passes.minSeconds, 3.0);
  const TCliOptions jumps = Parse({"jumps", "--min-time", "0.5"}).options;
  EXPECT_EQ(RunPlanOf(jumps.run, jumps.passes, 0).passes.minSeconds, 0.5);
  const TCliOptions quick = Parse({"sweep", "--min-time", "0"}).options;
  EXPECT_EQ(RunPlanOf(quick.run, quick.passes, 0).passes.minSeconds, 0.0);
  EXPECT_TRUE(RunPlanOf(quick.run, quick.passes, 0).passes.settle);
  EXPECT_EQ(Parse({"measure", "--min-time", "600"}).options.passes.minSeconds, 600.0);
  for (const char* text : {"600.5", "-1", "soon", "", " 3", "nan", "inf", "1e9"}) {
    try {
      Parse({"measure", "--min-time", text});
      ADD_FAILURE() << "accepted --min-time " << text;
    } catch (const TUsageError& error) {
      EXPECT_EQ(std::string(error.what()),
                "--min-time takes seconds from 0 to 600, not \"" + std::string(text) + "\"");
    }
  }
  EXPECT_THROW(Parse({"measure", "--passes", "3", "--min-time", "1"}), TUsageError);
  EXPECT_THROW(Parse({"render", "--input", "a", "--png", "b", "--min-time", "1"}), TUsageError);
}

TEST(Options, CompareTakesItsRunsAndItsOwnOptions) {
  const TCliOptions defaults = Parse({"compare", "a.json", "b.csv"}).options;
  EXPECT_EQ(defaults.command, TCommand::Compare);
  const TCompareOptions& compare = defaults.compare;
  EXPECT_EQ(compare.runPaths, (std::vector<QString>{"a.json", "b.csv"}));
  EXPECT_TRUE(compare.labels.empty());
  EXPECT_FALSE(compare.unit.has_value());
  EXPECT_TRUE(compare.pngPath.isEmpty());
  EXPECT_EQ(compare.width, 1200);
  EXPECT_EQ(compare.height, 800);

  const TCompareOptions all =
      Parse({"compare", "1",     "2",       "3",       "4",       "5",          "6",
             "7",       "-",     "--label", "first",   "--label", "second run", "--per",
             "cycle",   "--png", "c.png",   "--width", "1",       "--height",   "16384"})
          .options.compare;
  EXPECT_EQ(all.runPaths, (std::vector<QString>{"1", "2", "3", "4", "5", "6", "7", "-"}));
  EXPECT_EQ(all.labels, (std::vector<std::string>{"first", "second run"}));
  EXPECT_EQ(all.unit, TRateUnit::Cycle);
  EXPECT_EQ(all.pngPath, "c.png");
  EXPECT_EQ(all.width, 1);
  EXPECT_EQ(all.height, 16384);
  EXPECT_EQ(Parse({"compare", "a", "b", "--per", "tick"}).options.compare.unit, TRateUnit::Tick);
  EXPECT_EQ(Parse({"measure", "--width", "700"}).options.view.Width, 700)
      << "measure keeps its own picture size";
}

TEST(Options, HelpDescribesCompare) {
  const QString text = UsageText();
  for (const char* part : {"trellion-cli compare RUN RUN [RUN...]", "--label", "--per"}) {
    EXPECT_TRUE(text.contains(part)) << part;
  }
}

}  // namespace
}  // namespace trellion

namespace trellion {
namespace {

// --max takes its range's ends, in any unit that holds them whole, and nothing past them.
TEST(Options, SweepMaxTakesTheEndsOfItsRange) {
  const struct {
    const char* text;
    std::int64_t bytes;
  } rows[] = {{"1GiB", std::int64_t{1} << 30},
              {"1024MiB", std::int64_t{1} << 30},
              {"2KiB", 2048},
              {"2048", 2048},
              {"64MiB", std::int64_t{64} << 20}};
  for (const auto& row : rows) {
    EXPECT_EQ(Parse({"sweep", "--max", row.text}).options.run.sweep.maxBytes, row.bytes)
        << row.text;
  }
  for (const char* text : {"2047", "1KiB", "1073741825", "2GiB", "1025MiB"}) {
    EXPECT_THROW(Parse({"sweep", "--max", text}), TUsageError) << text;
  }
}

// --max and --max-jumps read one table of suffixes: dd's K, M and G beside KiB, MiB and GiB, all
// powers of 1024; a count takes them as a size does, and each keeps its own range.
TEST(Options, MaxAndMaxJumpsTakeShortSuffixes) {
  const struct {
    const char* option;
    const char* text;
    std::int64_t value;  // 0 where the value is a usage error
  } rows[] = {
      {"--max", "8M", std::int64_t{8} << 20},
      {"--max", "512K", std::int64_t{512} << 10},
      {"--max", "1G", std::int64_t{1} << 30},
      {"--max", "2K", 2048},
      {"--max", "1K", 0},                 // below the smallest sweep
      {"--max", "2G", 0},                 // above the largest
      {"--max", "1025M", 0},              // above it by a MiB
      {"--max", "8m", 0},                 // suffixes are capitals, as dd reads them
      {"--max", "8MB", 0},                // not a power of 1024 here
      {"--max", "8Mi", 0},                // half of MiB
      {"--max", "M", 0},                  // a suffix without a number
      {"--max", "8 M", 0},                // a space before it
      {"--max", "-2M", 0},                // negative
      {"--max", "8MM", 0},                // two suffixes
      {"--max", "9999999999999999G", 0},  // overflows when shifted
      {"--max-jumps", "64K", 65536},
      {"--max-jumps", "2K", 2048},
      {"--max-jumps", "1", 1},
      {"--max-jumps", "4096", 4096},
      {"--max-jumps", "65K", 0},  // above MaxJumps
      {"--max-jumps", "1M", 0},
      {"--max-jumps", "0K", 0},  // below 1
      {"--max-jumps", "64k", 0},
      {"--max-jumps", "64KB", 0},
      {"--max-jumps", "K", 0},
  };
  for (const auto& row : rows) {
    const bool jumps = std::string_view(row.option) == "--max-jumps";
    const char* command = jumps ? "jumps" : "sweep";
    if (row.value == 0) {
      EXPECT_THROW(Parse({command, row.option, row.text}), TUsageError)
          << row.option << " " << row.text;
      continue;
    }
    const TCliOptions options = Parse({command, row.option, row.text}).options;
    EXPECT_EQ(jumps ? options.run.jumps.maxJumps : options.run.sweep.maxBytes, row.value)
        << row.option << " " << row.text;
  }
}

}  // namespace
}  // namespace trellion

namespace trellion {
namespace {

// A sweep or a jump run is drawn as a chart: of the view options it takes only the chart's size,
// and the window's picture options are usage errors rather than options it would ignore.
TEST(Options, SweepAndJumpsTakeOnlyTheChartsSize) {
  for (const char* command : {"sweep", "jumps"}) {
    const TCliOptions sized = Parse({command, "--width", "600", "--height", "400"}).options;
    EXPECT_EQ(sized.chartWidth, 600) << command;
    EXPECT_EQ(sized.chartHeight, 400) << command;
    const TCliOptions plain = Parse({command}).options;
    EXPECT_EQ(plain.chartWidth, DefaultChartWidth) << command;
    EXPECT_EQ(plain.chartHeight, DefaultChartHeight) << command;
    for (const char* option : {"--despike", "--global-scale", "--instructions", "--ipc"}) {
      try {
        Parse({command, option});
        ADD_FAILURE() << command << " accepted " << option;
      } catch (const TUsageError& error) {
        EXPECT_EQ(std::string(error.what()), std::string(option) + " does not go with " + command);
      }
    }
    EXPECT_THROW(Parse({command, "--x-scale-pos", "3"}), TUsageError) << command;
    EXPECT_THROW(Parse({command, "--y-scale-pos", "3"}), TUsageError) << command;
  }
}

}  // namespace
}  // namespace trellion

namespace trellion {
namespace {

// A measuring command's labels, in order, and the command line it was given, for its report.
TEST(Options, MeasuringCommandsRecordTheirLabelsAndCommandLine) {
  for (const char* command : {"measure", "sweep", "jumps", "check"}) {
    const TCliOptions options =
        Parse({command, "--label", "rack=b4", "--label", "site.name=lab 2=west"}).options;
    EXPECT_EQ(options.runLabels, (std::vector<std::pair<std::string, std::string>>{
                                     {"rack", "b4"}, {"site.name", "lab 2=west"}}))
        << command;
    EXPECT_EQ(options.commandLine.mid(1),
              (QStringList{command, "--label", "rack=b4", "--label", "site.name=lab 2=west"}));
  }
}

TEST(Options, FleetTakesItsJudgingAndComparingOptions) {
  const TFleetOptions defaults = Parse({"fleet", "r"}).options.fleet;
  EXPECT_FALSE(defaults.allFigures);
  EXPECT_EQ(defaults.groupBy, (std::vector<std::string>{"processor", "core_kind"}));
  EXPECT_TRUE(defaults.baselinePaths.empty());
  EXPECT_FALSE(defaults.expect.has_value());
  const TFleetOptions all =
      Parse({"fleet", "r", "--figures", "all", "--group-by", "processor,microcode", "--baseline",
             "old1", "--baseline", "old2", "--threshold", "2.5", "--expect", "n1,n2"})
          .options.fleet;
  EXPECT_TRUE(all.allFigures);
  EXPECT_EQ(all.groupBy, (std::vector<std::string>{"processor", "microcode"}));
  EXPECT_EQ(all.baselinePaths, (std::vector<QString>{"old1", "old2"}));
  EXPECT_EQ(all.thresholdPercent, 2.5);
  ASSERT_TRUE(all.expect.has_value());
  EXPECT_EQ(all.expect->hosts, (std::vector<std::string>{"n1", "n2"}));
  EXPECT_EQ(Parse({"fleet", "r", "--expect", "64"}).options.fleet.expect->runs, 64);
}

}  // namespace
}  // namespace trellion
