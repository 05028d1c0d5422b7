#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/options.h"
#include "cli/png_export.h"
#include "cli_test_support.h"
#include "measure/kernel.h"
#include "results/results_csv.h"
#include "results/results_json.h"

// These tests start the built trellion-cli, as a user would.

namespace trellion {
namespace {

constexpr const char* UsageStart = "Usage: trellion-cli measure";

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class TempFolder {
 public:
  TempFolder() {
    if (!folder_.isValid()) throw std::runtime_error("no temporary folder");
  }
  std::string operator/(const std::string& name) const {
    return folder_.filePath(QString::fromStdString(name)).toStdString();
  }
  std::vector<std::string> Files() const { return FilesIn(Path(folder_.path())); }

 private:
  QTemporaryDir folder_;
};

TEST(Executable, HelpPrintsTheUsageOfBothCommandsAndSucceeds) {
  for (const char* flag : {"--help", "-h"}) {
    const TProcessResult result = RunExecutable({flag});
    EXPECT_EQ(result.exitCode, ExitSuccess);
    EXPECT_EQ(result.out, UsageText().toStdString());
    EXPECT_EQ(result.err, "");
  }
  EXPECT_TRUE(Contains(RunExecutable({"render", "--help"}).out, "trellion-cli render --input"));
}

struct TUsageCase {
  std::string name;
  std::vector<std::string> arguments;
  std::string message;
};

void PrintTo(const TUsageCase& row, std::ostream* out) {
  *out << row.name;
}

class UsageErrorTest : public testing::TestWithParam<TUsageCase> {};

TEST_P(UsageErrorTest, ExitsWithTwoAndTheUsage) {
  const TUsageCase& row = GetParam();
  const TProcessResult result = RunExecutable(row.arguments);
  EXPECT_EQ(result.exitCode, ExitBadUsage);
  EXPECT_EQ(result.err.rfind("trellion-cli: ", 0), 0u) << result.err;
  EXPECT_TRUE(Contains(result.err, row.message)) << result.err;
  EXPECT_TRUE(Contains(result.err, UsageStart)) << result.err;
  EXPECT_EQ(result.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, UsageErrorTest,
    testing::Values(
        TUsageCase{"NoCommand", {}, "no command given"},
        TUsageCase{"UnknownCommand", {"plot"}, "unknown command 'plot'"},
        TUsageCase{"ExtraArgument", {"measure", "now"}, "unexpected argument 'now'"},
        TUsageCase{"UnknownOption", {"measure", "--colour"}, "Unknown option 'colour'"},
        TUsageCase{"MissingValue", {"measure", "--size"}, "Missing value after '--size'"},
        TUsageCase{"SizeBelowRange",
                   {"measure", "--size", "3"},
                   "--size takes a whole number from 4 to 256, not '3'"},
        TUsageCase{"SizeAboveRange", {"measure", "--size", "257"}, "not '257'"},
        TUsageCase{"SizeNotANumber", {"measure", "--size", "big"}, "not 'big'"},
        TUsageCase{"SizeNotWhole", {"measure", "--size", "4.5"}, "not '4.5'"},
        TUsageCase{"SizeNegative", {"measure", "--size", "-8"}, "not '-8'"},
        TUsageCase{"PassesZero",
                   {"measure", "--passes", "0"},
                   "--passes takes a whole number from 1 to 100"},
        TUsageCase{"PassesTooMany", {"measure", "--passes", "101"}, "not '101'"},
        TUsageCase{"CpuNegative", {"measure", "--cpu", "-1"}, "--cpu takes a whole number"},
        TUsageCase{"CpuNotANumber", {"measure", "--cpu", "first"}, "not 'first'"},
        TUsageCase{"WidthZero",
                   {"measure", "--width", "0"},
                   "--width takes a whole number from 1 to 16384"},
        TUsageCase{"HeightTooLarge", {"measure", "--height", "16385"}, "not '16385'"},
        TUsageCase{"ScaleBarPastItsEnd",
                   {"measure", "--x-scale-pos", "101"},
                   "--x-scale-pos takes a whole number from 0 to 100"},
        TUsageCase{"ScaleBarBelowZero", {"measure", "--y-scale-pos", "-1"}, "not '-1'"},
        TUsageCase{"EmptyCsvName", {"measure", "--csv", ""}, "--csv needs a file name"},
        TUsageCase{"PngToStandardOutput",
                   {"measure", "--png", "-"},
                   "--png writes to a file, not to standard output"},
        TUsageCase{"InputWithMeasure",
                   {"measure", "--input", "a.csv"},
                   "--input does not go with measure"},
        TUsageCase{"SizeWithRender",
                   {"render", "--input", "a.csv", "--png", "a.png", "--size", "8"},
                   "--size does not go with render"},
        TUsageCase{"CsvAndJsonBothToStandardOutput",
                   {"measure", "--csv", "-", "--json", "-"},
                   "--csv and --json cannot both go to standard output"},
        TUsageCase{"JsonWithRender",
                   {"render", "--input", "a.csv", "--png", "a.png", "--json", "b.json"},
                   "--json does not go with render"},
        TUsageCase{"UnknownKernels",
                   {"measure", "--kernels", "x86"},
                   "--kernels takes auto, ia32 or x86-64, not 'x86'"},
        TUsageCase{"KernelsWithRender",
                   {"render", "--input", "a.csv", "--png", "a.png", "--kernels", "ia32"},
                   "--kernels does not go with render"},
        TUsageCase{"RenderWithoutInput", {"render", "--png", "a.png"}, "render needs --input"},
        TUsageCase{"RenderWithoutPng", {"render", "--input", "a.csv"}, "render needs --png"},
        TUsageCase{"CompareWithOneRun", {"compare", "a.json"}, "compare takes 2 to 8 runs, not 1"},
        TUsageCase{
            "LabelWithMeasure", {"measure", "--label", "x"}, "--label does not go with measure"},
        TUsageCase{"PerWithRender",
                   {"render", "--input", "a.csv", "--png", "a.png", "--per", "tick"},
                   "--per does not go with render"}),
    [](const testing::TestParamInfo<TUsageCase>& info) { return info.param.name; });

// Line n (1-based) of the two-pattern file.
std::string& Line(std::vector<std::string>& lines, int n) {
  return lines.at(n - 1);
}

struct TBadCsvCase {
  std::string name;
  std::function<void(std::vector<std::string>&)> spoil;
  int line;             // the line the error must name
  std::string message;  // part of the message
};

void PrintTo(const TBadCsvCase& row, std::ostream* out) {
  *out << row.name;
}

class BadCsvTest : public testing::TestWithParam<TBadCsvCase> {};

TEST_P(BadCsvTest, IsRefusedNamingTheLineAndLeavesNoPicture) {
  const TBadCsvCase& row = GetParam();
  std::vector<std::string> lines = SplitLines(WriteResultsCsv(TwoPatternResults()));
  row.spoil(lines);
  const TempFolder folder;
  WriteFile(folder / "bad.csv", JoinLines(lines));

  const TProcessResult result =
      RunExecutable({"render", "--input", folder / "bad.csv", "--png", folder / "out.png"});
  EXPECT_EQ(result.exitCode, ExitFailure);
  EXPECT_TRUE(Contains(result.err, "trellion-cli: " + (folder / "bad.csv") + ": line " +
                                       std::to_string(row.line) + ": "))
      << result.err;
  EXPECT_TRUE(Contains(result.err, row.message)) << result.err;
  EXPECT_EQ(folder.Files(), std::vector<std::string>{"bad.csv"});
}

// Line 2 is pattern 0 sample 0, line 102 sample 100, line 515 pattern 2 sample 0.
INSTANTIATE_TEST_SUITE_P(
    Table, BadCsvTest,
    testing::Values(
        TBadCsvCase{"EmptyInput", [](auto& l) { l.clear(); }, 1, "empty"},
        TBadCsvCase{"WrongHeader", [](auto& l) { Line(l, 1) = "memsize,pattern,sample,ticks"; }, 1,
                    "expected the header"},
        TBadCsvCase{"TicksNotANumber",
                    [](auto& l) { Line(l, 102) = "4096,0,100,800,800,12a,ia32"; }, 102,
                    "ticks is not a whole number"},
        TBadCsvCase{"TicksEmpty", [](auto& l) { Line(l, 102) = "4096,0,100,800,800,,ia32"; }, 102,
                    "ticks is not a whole number"},
        TBadCsvCase{"TicksNegative", [](auto& l) { Line(l, 102) = "4096,0,100,800,800,-3,ia32"; },
                    102, "ticks is negative"},
        TBadCsvCase{"TicksOver32Bits",
                    [](auto& l) { Line(l, 102) = "4096,0,100,800,800,4294967296,ia32"; }, 102,
                    "does not fit in 32 bits"},
        TBadCsvCase{"PatternOutOfRange", [](auto& l) { Line(l, 515) = "4096,6,0,0,0,5,ia32"; }, 515,
                    "pattern 6 is out of range"},
        TBadCsvCase{"SampleOutOfRange", [](auto& l) { Line(l, 102) = "4096,0,513,800,800,5,ia32"; },
                    102, "sample 513 is out of range"},
        TBadCsvCase{"MissingSample", [](auto& l) { l.erase(l.begin() + 101); }, 102,
                    "sample 100 is missing"},
        TBadCsvCase{"RepeatedSample", [](auto& l) { l.insert(l.begin() + 101, l[101]); }, 103,
                    "sample 100 of pattern 0 repeats line 102"},
        TBadCsvCase{"PatternStopsEarly", [](auto& l) { l.erase(l.begin() + 401, l.begin() + 514); },
                    402, "samples 400 to 512 are missing"},
        TBadCsvCase{"InputEndsEarly", [](auto& l) { l.resize(800); }, 800,
                    "samples 286 to 512 are missing"},
        TBadCsvCase{"PatternStartsLate", [](auto& l) { l.erase(l.begin() + 514); }, 515,
                    "sample 0 is missing"},
        TBadCsvCase{"PatternsOutOfOrder",
                    [](auto& l) { std::rotate(l.begin() + 1, l.begin() + 514, l.end()); }, 515,
                    "pattern 0 comes after pattern 2"},
        TBadCsvCase{"MixedMemorySizes", [](auto& l) { Line(l, 515) = "8192,2,0,0,0,5,ia32"; }, 515,
                    "differs from 4096 on line 2"},
        TBadCsvCase{"MemorySizeNotWholeKB", [](auto& l) { Line(l, 2) = "5000,0,0,0,0,5,ia32"; }, 2,
                    "not a whole number of KB from 4096 to 262144"},
        TBadCsvCase{"MemorySizeTooLarge", [](auto& l) { Line(l, 2) = "263168,0,0,0,0,5,ia32"; }, 2,
                    "not a whole number of KB"},
        TBadCsvCase{"BodyNotGOfI", [](auto& l) { Line(l, 517) = "4096,2,2,16,5,5,ia32"; }, 517,
                    "body_bytes is 16, but sample 2 of pattern 2 at 4096 bytes has a body of 15"},
        TBadCsvCase{"InstructionsNotBodyOverLength",
                    [](auto& l) { Line(l, 517) = "4096,2,2,15,15,5,ia32"; }, 517,
                    "instructions is 15"},
        TBadCsvCase{"TooManyFields", [](auto& l) { Line(l, 102) += ",7"; }, 102,
                    "expected 7 fields, as the header names, found 8"},
        TBadCsvCase{"EmptyLineInside", [](auto& l) { Line(l, 102) = ""; }, 102, "empty line"},
        TBadCsvCase{"KernelsUnknown", [](auto& l) { Line(l, 102) = "4096,0,100,800,800,5,x86_64"; },
                    102, "kernels is \"x86_64\", not ia32 or x86-64"},
        TBadCsvCase{"KernelsMissingOnOneLine",
                    [](auto& l) { Line(l, 102) = "4096,0,100,800,800,5"; }, 102,
                    "expected 7 fields, as the header names, found 6"},
        TBadCsvCase{"KernelsOnOneLineOfAnOldFile",
                    [](auto& l) {
                      for (std::string& line : l) line.resize(line.rfind(','));
                      Line(l, 102) += ",ia32";
                    },
                    102, "expected 6 fields, as the header names, found 7"},
        TBadCsvCase{"FormsMixedWithinAPattern",
                    [](auto& l) { Line(l, 517) = "4096,2,2,15,5,5,x86-64"; }, 517,
                    "pattern 2 was measured with ia32 kernels on the lines before"}),
    [](const testing::TestParamInfo<TBadCsvCase>& info) { return info.param.name; });

TEST(Executable, UnreadableInputAndUnwritableOutputFailWithTheReason) {
  const TempFolder folder;
  WriteFile(folder / "good.csv", WriteResultsCsv(TwoPatternResults()));
  const TProcessResult missing =
      RunExecutable({"render", "--input", folder / "none.csv", "--png", folder / "a.png"});
  EXPECT_EQ(missing.exitCode, ExitFailure);
  EXPECT_TRUE(Contains(missing.err, "cannot read " + (folder / "none.csv") + ": ")) << missing.err;

  const TProcessResult folderAsInput =
      RunExecutable({"render", "--input", folder / "", "--png", folder / "a.png"});
  EXPECT_EQ(folderAsInput.exitCode, ExitFailure);
  EXPECT_TRUE(Contains(folderAsInput.err, "cannot read")) << folderAsInput.err;

  const TProcessResult noFolder =
      RunExecutable({"render", "--input", folder / "good.csv", "--png", folder / "none/a.png"});
  EXPECT_EQ(noFolder.exitCode, ExitFailure);
  EXPECT_TRUE(Contains(noFolder.err, "cannot write " + (folder / "none/a.png") + ": "))
      << noFolder.err;
  EXPECT_EQ(folder.Files(), std::vector<std::string>{"good.csv"});
}

TEST(Executable, RenderDrawsWithTheWindowsDefaultsFromAFileOrStandardInput) {
  const TempFolder folder;
  const std::string csv = WriteResultsCsv(TwoPatternResults());
  WriteFile(folder / "in.csv", csv);
  const TProcessResult fromFile =
      RunExecutable({"render", "--input", folder / "in.csv", "--png", folder / "file.png"});
  ASSERT_EQ(fromFile.exitCode, ExitSuccess) << fromFile.err;
  EXPECT_TRUE(Contains(fromFile.out, "Memory size 4 KB")) << fromFile.out;
  const TProcessResult fromInput =
      RunExecutable({"render", "--input", "-", "--png", folder / "input.png"}, csv);
  ASSERT_EQ(fromInput.exitCode, ExitSuccess) << fromInput.err;

  const QImage picture(QString::fromStdString(folder / "file.png"));
  EXPECT_EQ(picture.width(), 513);
  EXPECT_EQ(picture.height(), 201);
  EXPECT_EQ(ReadFile(folder / "file.png"),
            GraphPng(TViewSettings{}, TwoPatternResults()).toStdString());
  EXPECT_EQ(ReadFile(folder / "input.png"), ReadFile(folder / "file.png"));
}

const std::vector<std::string> ViewOptions = {
    "--width",        "600",   "--height",      "300", "--despike",     "--global-scale",
    "--instructions", "--ipc", "--x-scale-pos", "20",  "--y-scale-pos", "10"};

std::vector<std::string> With(std::vector<std::string> arguments,
                              const std::vector<std::string>& more) {
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

// The measure command runs in this process on made-up passes, which stand in for the kernels
// on machines that cannot run 32-bit code; render runs as its own process.
TEST(Executable, RenderingTheCsvOfARunGivesThePictureOfThatRun) {
  const TempFolder folder;
  QStringList measure{"trellion-cli", "measure",
                      "--size",       "4",
                      "--csv",        QString::fromStdString(folder / "run.csv"),
                      "--png",        QString::fromStdString(folder / "measured.png")};
  for (const std::string& option : ViewOptions) measure << QString::fromStdString(option);
  std::istringstream in;
  std::ostringstream out, err;
  TCliMachine machine;
  machine.measurePass = SyntheticPass;
  ASSERT_EQ(RunCli(measure, {in, out, err}, machine), ExitSuccess) << err.str();

  const TProcessResult render = RunExecutable(With(
      {"render", "--input", folder / "run.csv", "--png", folder / "rendered.png"}, ViewOptions));
  ASSERT_EQ(render.exitCode, ExitSuccess) << render.err;
  EXPECT_EQ(ReadFile(folder / "rendered.png"), ReadFile(folder / "measured.png"));
  EXPECT_EQ(QImage(QString::fromStdString(folder / "rendered.png")).size(), QSize(600, 300));
}

// The real program measures with every kernel form this host runs, automatically and by name,
// and each CSV renders to the same picture. A form the host cannot run is refused, leaving
// nothing behind.
TEST(Executable, MeasuresAtFourKilobytesWithEveryFormThatRunsHere) {
  for (const std::string word : {"auto", "ia32", "x86-64"}) {
    SCOPED_TRACE(word);
    const TKernelForm& form =
        ChooseKernelForm(word == "auto" ? AutoKernels : TKernelChoice(KernelFormNamed(word)));
    const TempFolder folder;
    const TProcessResult measure =
        RunExecutable(With({"measure", "--size", "4", "--kernels", word, "--csv",
                            folder / "run.csv", "--png", folder / "measured.png"},
                           ViewOptions));
    if (!form.runsHere()) {
      EXPECT_EQ(measure.exitCode, ExitFailure);
      EXPECT_EQ(measure.err,
                std::string("trellion-cli: ") + KernelFormUnsupported(form).what() + "\n");
      EXPECT_TRUE(folder.Files().empty());
      continue;
    }
    ASSERT_EQ(measure.exitCode, ExitSuccess) << measure.err;
    const TSavedResults results = ReadResultsCsv(ReadFile(folder / "run.csv"));
    EXPECT_EQ(results.memSize, 4096);
    EXPECT_EQ(results.measured,
              (std::array<bool, PatternCount>{true, true, true, true, true, true}));
    for (int k = 0; k < PatternCount; ++k) {
      EXPECT_EQ(results.forms[k], form.id) << k;
      EXPECT_EQ(std::count(results.rows[k].begin(), results.rows[k].end(), 0u), 0) << k;
    }
    const TProcessResult render = RunExecutable(With(
        {"render", "--input", folder / "run.csv", "--png", folder / "rendered.png"}, ViewOptions));
    ASSERT_EQ(render.exitCode, ExitSuccess) << render.err;
    EXPECT_EQ(ReadFile(folder / "rendered.png"), ReadFile(folder / "measured.png"));
  }
}

// The program draws the chart's text on its own offscreen platform, whatever the session says.
TEST(Executable, CompareDrawsItsPictureWithoutADisplay) {
  const TempFolder folder;
  for (const char* name : {"a.json", "b.json"}) {
    TSavedResults results = TwoPatternResults();
    results.context.emplace();
    results.context->processor = "Alpha";
    results.context->logicalProcessors = 1;
    results.context->passes = 2;
    WriteFile(folder / name, WriteResultsJson(results).toStdString());
  }
  const std::string platform = qEnvironmentVariable("QT_QPA_PLATFORM").toStdString();
  const std::string display = qEnvironmentVariable("DISPLAY").toStdString();
  qputenv("QT_QPA_PLATFORM", "xcb");
  qunsetenv("DISPLAY");
  const TProcessResult result =
      RunExecutable({"compare", folder / "a.json", folder / "b.json", "--png", folder / "ab.png"});
  qputenv("QT_QPA_PLATFORM", platform.c_str());
  if (!display.empty()) qputenv("DISPLAY", display.c_str());

  ASSERT_EQ(result.exitCode, ExitSuccess) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out.rfind("Comparing 2 runs:\n", 0), 0u) << result.out;
  const QImage picture(QString::fromStdString(folder / "ab.png"));
  EXPECT_EQ(picture.size(), QSize(1200, 800));
  // Text: the title's dark pixels across the top.
  int dark = 0;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < picture.width(); ++x) dark += qGray(picture.pixel(x, y)) < 100;
  }
  EXPECT_GT(dark, 200);
}

TEST(Executable, PinningToAProcessorThatIsNotThereFails) {
  const TempFolder folder;
  const TProcessResult result =
      RunExecutable({"measure", "--size", "4", "--cpu", "1000", "--png", folder / "a.png"});
  EXPECT_EQ(result.exitCode, ExitFailure);
  EXPECT_TRUE(Contains(result.err,
                       "trellion-cli: processor 1000 is not available to this "
                       "process (available: "))
      << result.err;
  EXPECT_TRUE(folder.Files().empty());
}

}  // namespace
}  // namespace trellion
