#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/options.h"
#include "cli/per_run_paths.h"
#include "cli_test_support.h"
#include "measure/kernel.h"
#include "reports/report_json.h"
#include "results/input_file.h"
#include "results/quoted.h"
#include "results/results_csv.h"
#include "results/results_json.h"
#include "tests/results/results_fixtures.h"
#include "view/png_export.h"

// These tests start the built trellion-cli, as a user would.

extern char** environ;

namespace trellion {
namespace {

constexpr const char* UsageStart = "Usage: trellion-cli measure";

using namespace std::string_literals;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Whether a message prints as one line of its own, whatever input it quotes: no control
// character but the final newline, and no more than a few lines' worth of text.
bool OnePrintableLine(const std::string& message) {
  if (message.empty() || message.back() != '\n' || message.size() > 400) return false;
  return std::none_of(message.begin(), message.end() - 1,
                      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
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
  // Arguments are quoted safely: nothing steers the terminal.
  EXPECT_TRUE(std::none_of(result.err.begin(), result.err.end(), [](char c) {
    return (static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7f;
  })) << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Table, UsageErrorTest,
    testing::Values(
        TUsageCase{"NoCommand", {}, "no command given"},
        TUsageCase{"UnknownCommand", {"plot"}, "unknown command \"plot\""},
        TUsageCase{"ExtraArgument", {"measure", "now"}, "unexpected argument \"now\""},
        TUsageCase{"UnknownOption", {"measure", "--colour"}, "unknown option \"colour\""},
        TUsageCase{"MissingValue", {"measure", "--size"}, "Missing value after '--size'"},
        TUsageCase{"SizeBelowRange",
                   {"measure", "--size", "3"},
                   "--size takes a whole number from 4 to 256, not \"3\""},
        TUsageCase{"SizeAboveRange", {"measure", "--size", "257"}, "not \"257\""},
        TUsageCase{"SizeNotANumber", {"measure", "--size", "big"}, "not \"big\""},
        TUsageCase{"SizeNotWhole", {"measure", "--size", "4.5"}, "not \"4.5\""},
        TUsageCase{"SizeNegative", {"measure", "--size", "-8"}, "not \"-8\""},
        TUsageCase{"PassesZero",
                   {"measure", "--passes", "0"},
                   "--passes takes auto or a whole number from 1 to 100"},
        TUsageCase{"PassesTooMany", {"measure", "--passes", "101"}, "not \"101\""},
        TUsageCase{"MaxPassesAboveRange", {"sweep", "--max-passes", "101"}, "not \"101\""},
        TUsageCase{"CpuNegative", {"measure", "--cpu", "-1"}, "--cpu takes a whole number"},
        TUsageCase{"CpuNotANumber", {"measure", "--cpu", "first"}, "not \"first\""},
        TUsageCase{"WidthZero",
                   {"measure", "--width", "0"},
                   "--width takes a whole number from 1 to 16384"},
        TUsageCase{"HeightTooLarge", {"measure", "--height", "16385"}, "not \"16385\""},
        TUsageCase{"ScaleBarPastItsEnd",
                   {"measure", "--x-scale-pos", "101"},
                   "--x-scale-pos takes a whole number from 0 to 100"},
        TUsageCase{"ScaleBarBelowZero", {"measure", "--y-scale-pos", "-1"}, "not \"-1\""},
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
                   "--kernels takes auto, ia32 or x86-64, not \"x86\""},
        TUsageCase{"KernelsWithRender",
                   {"render", "--input", "a.csv", "--png", "a.png", "--kernels", "ia32"},
                   "--kernels does not go with render"},
        TUsageCase{"RenderWithoutInput", {"render", "--png", "a.png"}, "render needs --input"},
        TUsageCase{"RenderWithoutPng", {"render", "--input", "a.csv"}, "render needs --png"},
        TUsageCase{"CompareWithoutRuns", {"compare"}, "compare takes 2 to 8 runs, not 0"},
        TUsageCase{"EachKindWithAProcessor",
                   {"measure", "--cpu", "each-kind", "--cpu", "1"},
                   "--cpu each-kind does not go with a processor number"},
        TUsageCase{"LabelWithRender",
                   {"render", "--input", "a.csv", "--png", "a.png", "--label", "a=b"},
                   "--label does not go with render"},
        TUsageCase{"LabelNotKeyValue", {"measure", "--label", "x"}, "--label takes KEY=VALUE"},
        TUsageCase{"LabelWithoutValue", {"sweep", "--label", "rack="}, "--label takes KEY=VALUE"},
        TUsageCase{"LabelKeyTwice",
                   {"jumps", "--label", "rack=1", "--label", "rack=2"},
                   "--label gives \"rack\" twice"},
        TUsageCase{"PerWithRender",
                   {"render", "--input", "a.csv", "--png", "a.png", "--per", "tick"},
                   "--per does not go with render"},
        TUsageCase{"SweepMaxTooSmall",
                   {"sweep", "--max", "1KiB"},
                   "--max takes a size from 2 KiB to 1 GiB, as in 64MiB or 8M, not \"1KiB\""},
        TUsageCase{"SweepMaxTooLarge", {"sweep", "--max", "2GiB"}, "not \"2GiB\""},
        TUsageCase{"SweepMaxUnknownUnit", {"sweep", "--max", "64MB"}, "not \"64MB\""},
        TUsageCase{"SweepPerOctaveTooMany",
                   {"sweep", "--per-octave", "65"},
                   "--per-octave takes a whole number from 1 to 64"},
        TUsageCase{"SweepUnknownPattern",
                   {"sweep", "--patterns", "nop,mul"},
                   "--patterns takes 0 nop, 1 sub, 2 lea, 3 load, 4 load-disp8, 5 add-disp32, "
                   "not \"mul\""},
        TUsageCase{"SizeWithSweep", {"sweep", "--size", "8"}, "--size does not go with sweep"},
        TUsageCase{
            "MaxWithMeasure", {"measure", "--max", "8KiB"}, "--max does not go with measure"},
        TUsageCase{
            "NoJumps",
            {"jumps", "--max-jumps", "0"},
            "--max-jumps takes a whole number from 1 to 65536, as in 4096 or 64K, not \"0\""},
        TUsageCase{
            "TooManyJumps",
            {"jumps", "--max-jumps", "65537"},
            "--max-jumps takes a whole number from 1 to 65536, as in 4096 or 64K, not \"65537\""},
        TUsageCase{"MaxJumpsWithSweep",
                   {"sweep", "--max-jumps", "64"},
                   "--max-jumps does not go with sweep"},
        TUsageCase{"PatternsWithJumps",
                   {"jumps", "--patterns", "nop"},
                   "--patterns does not go with jumps"},
        TUsageCase{"TerminalEscapesInACommand",
                   {"\x1b[2J\x07plot"},
                   "unknown command \"\\x1b[2J\\x07plot\"; use"},
        TUsageCase{"TerminalEscapesInAnArgument",
                   {"measure", "now\r\x1b]0;x\x07"},
                   "unexpected argument \"now\\r\\x1b]0;x\\x07\""},
        TUsageCase{"TerminalEscapesInAnOption",
                   {"measure", "--\x1b[31mred"},
                   "unknown option \"\\x1b[31mred\""},
        TUsageCase{"DirectionOverrideInAValue",
                   {"measure", "--kernels", "\u202eia32"},
                   "not \"\\u202eia32\""},
        TUsageCase{"ControlCharacterInAValue",
                   {"compare", "a", "b", "--per", "tick\x01"},
                   "not \"tick\\x01\""},
        TUsageCase{"LongValue",
                   {"measure", "--size", std::string(5000, '9')},
                   "not \"" + std::string(QuotedCharacters, '9') + "…\" (5000 bytes)"},
        // In a folder that is not there, so that no run starts should the check fail.
        TUsageCase{"OneFileTwice",
                   {"measure", "--csv", "none/run.out", "--json", "none/run.out"},
                   "--csv and --json name one file: \"none/run.out\""},
        TUsageCase{"OneNewFileByTwoNames",
                   {"sweep", "--json", "none/run.out", "--png", "none/./run.out"},
                   "--json and --png name one file: \"none/./run.out\""},
        TUsageCase{"OneDeviceTwice",
                   {"measure", "--csv", "/dev/null", "--png", "/dev/../dev/null"},
                   "--csv and --png name one file: \"/dev/../dev/null\""}),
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
  EXPECT_TRUE(OnePrintableLine(result.err)) << result.err;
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
                    "pattern 2 was measured with ia32 kernels on the lines before"},
        TBadCsvCase{"HeaderOnly", [](auto& l) { l.resize(1); }, 1,
                    "the input holds no results, only the header"},
        // What a message quotes is made safe to print and never cuts the message short.
        TBadCsvCase{"NulBeforeDigits",
                    // \000 is the NUL byte, followed by "23".
                    [](auto& l) { Line(l, 102) = "4096,0,100,800,800,1\00023,ia32"s; }, 102,
                    "ticks is not a whole number: \"1\\x0023\"\n"},
        TBadCsvCase{"NulBeforeALetter",
                    [](auto& l) { Line(l, 102) = "4096,0,100,800,800,5,ia32\0x"s; }, 102,
                    "kernels is \"ia32\\0x\", not ia32 or x86-64\n"},
        TBadCsvCase{"TerminalEscapesInTheHeader",
                    [](auto& l) { Line(l, 1) = "\x1b]0;title\x07\x1b[2J"; }, 1,
                    "found \"\\x1b]0;title\\x07\\x1b[2J\"\n"},
        TBadCsvCase{"StrayCarriageReturn",
                    [](auto& l) { Line(l, 102) = "4096,0,100,800,800,12\r3,ia32"; }, 102,
                    "ticks is not a whole number: \"12\\r3\"\n"},
        TBadCsvCase{"NotUtf8",
                    // \377 is the byte 0xff, followed by "32".
                    [](auto& l) { Line(l, 102) = "4096,0,100,800,800,5,ia\37732"; }, 102,
                    "kernels is \"ia\\xff32\", not ia32 or x86-64\n"},
        TBadCsvCase{"ThreeMegabyteField",
                    [](auto& l) {
                      Line(l, 102) = "4096,0,100,800,800," + std::string(3'000'000, '7') + ",ia32";
                    },
                    102,
                    "ticks \"" + std::string(QuotedCharacters, '7') +
                        "…\" (3000000 bytes) does not fit in 32 bits (largest 4294967295)\n"}),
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

struct TBadInputCase {
  std::string name;
  std::string input;  // --input, in the test's folder unless it starts with '/' or is "-"
  std::function<void(const std::string& path)> prepare;  // makes the file at `path`, if any
  TProcessStreams streams;
  std::string stdinText;
  std::string message;  // all of it after "trellion-cli: cannot read "
};

void PrintTo(const TBadInputCase& row, std::ostream* out) {
  *out << row.name;
}

class BadInputTest : public testing::TestWithParam<TBadInputCase> {};

TEST_P(BadInputTest, IsRefusedWithTheReasonAndLeavesNoPicture) {
  const TBadInputCase& row = GetParam();
  const TempFolder folder;
  const std::string input =
      row.input == "-" || row.input.front() == '/' ? row.input : folder / row.input;
  if (row.prepare) row.prepare(input);
  const std::vector<std::string> before = folder.Files();
  const TProcessResult result = RunExecutable(
      {"render", "--input", input, "--png", folder / "out.png"}, row.stdinText, row.streams);
  EXPECT_EQ(result.exitCode, ExitFailure);
  const std::string name = row.input == "-" ? "standard input" : input;
  EXPECT_EQ(result.err, "trellion-cli: cannot read " + name + ": " + row.message + "\n");
  EXPECT_EQ(folder.Files(), before);
}

// Input just past the limit: no such file is that large.
const std::string TooLarge(MaxResultsInputBytes + 1, '7');
const std::string TooLargeMessage = "larger than 4 MiB, the limit for an input";

INSTANTIATE_TEST_SUITE_P(
    Table, BadInputTest,
    testing::Values(
        TBadInputCase{"EndlessDevice", "/dev/zero", {}, {}, "", TooLargeMessage},
        TBadInputCase{"LargeFile",
                      "large.csv",
                      [](const std::string& path) { WriteFile(path, TooLarge); },
                      {},
                      "",
                      TooLargeMessage},
        TBadInputCase{"LargeStandardInput", "-", {}, {}, TooLarge, TooLargeMessage},
        TBadInputCase{
            "ClosedStandardInput", "-", {}, {.in = TStreamEnd::Closed}, "", "Bad file descriptor"},
        TBadInputCase{
            "StandardInputAFolder", "-", {}, {.in = TStreamEnd::Folder}, "", "Is a directory"}),
    [](const testing::TestParamInfo<TBadInputCase>& info) { return info.param.name; });

void MakeSocket(const std::string& path) {
  const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  close(socket);
}

struct TBadTargetCase {
  std::string name;
  std::string png;  // --png, in the test's folder unless it starts with '/'
  std::function<void(const TempFolder& folder)> prepare;
  std::string message;  // all of it after "trellion-cli: cannot write <png>: "
};

// Stands for the input's path in a message.
const std::string InputMark = "<input>";

void PrintTo(const TBadTargetCase& row, std::ostream* out) {
  *out << row.name;
}

class BadTargetTest : public testing::TestWithParam<TBadTargetCase> {};

// A target that cannot take the picture fails without touching anything: not the target, not
// the input, and no file is left beside them.
TEST_P(BadTargetTest, IsRefusedLeavingEverythingAsItWas) {
  const TBadTargetCase& row = GetParam();
  const TempFolder folder;
  const std::string csv = WriteResultsCsv(TwoPatternResults());
  WriteFile(folder / "in.csv", csv);
  const std::string png = row.png.front() == '/' ? row.png : folder / row.png;
  if (row.prepare) row.prepare(folder);
  const std::vector<std::string> before = folder.Files();
  struct stat target {};
  ASSERT_EQ(stat(png.c_str(), &target), 0);

  const TProcessResult result =
      RunExecutable({"render", "--input", folder / "in.csv", "--png", png});
  EXPECT_EQ(result.exitCode, ExitFailure);
  std::string message = row.message;
  if (const std::size_t at = message.find(InputMark); at != std::string::npos) {
    message.replace(at, InputMark.size(), folder / "in.csv");
  }
  EXPECT_EQ(result.err, "trellion-cli: cannot write " + png + ": " + message + "\n");
  EXPECT_EQ(folder.Files(), before);
  EXPECT_EQ(ReadFile(folder / "in.csv"), csv);
  struct stat after {};
  ASSERT_EQ(stat(png.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode, target.st_mode);
  EXPECT_EQ(after.st_ino, target.st_ino);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadTargetTest,
    testing::Values(TBadTargetCase{"TheInput", "in.csv", {}, "it is the input file"},
                    TBadTargetCase{"TheInputByAnotherName", "link.csv",
                                   [](const TempFolder& folder) {
                                     std::filesystem::create_hard_link(folder / "in.csv",
                                                                       folder / "link.csv");
                                   },
                                   "it is the input file " + InputMark + " by another name"},
                    TBadTargetCase{"AFolder", "out.png",
                                   [](const TempFolder& folder) {
                                     std::filesystem::create_directory(folder / "out.png");
                                   },
                                   "Is a directory"},
                    TBadTargetCase{"ASocket", "out.png",
                                   [](const TempFolder& folder) { MakeSocket(folder / "out.png"); },
                                   "it is a socket"},
                    // Written directly, as a device must be, so the write itself fails.
                    TBadTargetCase{
                        "AFullDevice", "full",
                        [](const TempFolder& folder) { MakeFullDevice(folder / "full"); },
                        "No space left on device"}),
    [](const testing::TestParamInfo<TBadTargetCase>& info) { return info.param.name; });

// A picture that would overwrite the file on standard input is refused before any input is
// read: the file holds no results, and the message says what is wrong rather than that.
TEST(Executable, RefusesToWriteTheFileOnStandardInput) {
  const TempFolder folder;
  const std::string csv = WriteResultsCsv(TwoPatternResults());
  WriteFile(folder / "run.csv", csv);
  WriteFile(folder / "old.png", "an old picture");
  WriteFile(folder / "bad.csv", "no results");
  const std::vector<std::vector<std::string>> commands{
      {"render", "--input", "-", "--png", folder / "old.png"},
      {"compare", folder / "bad.csv", "-", "--png", folder / "old.png"}};
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command[0]);
    const TProcessResult result = RunExecutable(command, "", {.inFile = folder / "old.png"});
    EXPECT_EQ(result.exitCode, ExitFailure);
    EXPECT_EQ(result.err, "trellion-cli: cannot write " + (folder / "old.png") +
                              ": it is the file on standard input\n");
    EXPECT_EQ(ReadFile(folder / "old.png"), "an old picture");
    EXPECT_EQ(folder.Files(), (std::vector<std::string>{"bad.csv", "old.png", "run.csv"}));
  }
  // Another file on standard input is read as ever.
  const TProcessResult other = RunExecutable(
      {"render", "--input", "-", "--png", folder / "old.png"}, "", {.inFile = folder / "run.csv"});
  EXPECT_EQ(other.exitCode, ExitSuccess) << other.err;
}

// A FIFO gets the picture written into it, and stays a FIFO.
TEST(Executable, WritesThePictureIntoAFifo) {
  const TempFolder folder;
  WriteFile(folder / "in.csv", WriteResultsCsv(TwoPatternResults()));
  ASSERT_EQ(mkfifo((folder / "picture").c_str(), 0600), 0);
  // Opened without waiting for a writer, and large enough to hold the whole picture, so that the
  // program's write completes before this test reads.
  const int reader = open((folder / "picture").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const QByteArray expected = GraphPng(TViewSettings{}, TwoPatternResults());
  ASSERT_GE(fcntl(reader, F_SETPIPE_SZ, 1 << 20), expected.size());

  const TProcessResult result =
      RunExecutable({"render", "--input", folder / "in.csv", "--png", folder / "picture"});
  EXPECT_EQ(result.exitCode, ExitSuccess) << result.err;
  std::string picture;
  char buffer[4096];
  for (ssize_t count; (count = read(reader, buffer, sizeof buffer)) > 0;) {
    picture.append(buffer, static_cast<std::size_t>(count));
  }
  close(reader);
  EXPECT_EQ(picture, expected.toStdString());
  struct stat status {};
  ASSERT_EQ(stat((folder / "picture").c_str(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode));
  EXPECT_EQ(folder.Files(), (std::vector<std::string>{"in.csv", "picture"}));
}

struct TBrokenOutputCase {
  std::string name;
  TStreamEnd out;
  std::string reason;
};

void PrintTo(const TBrokenOutputCase& row, std::ostream* out) {
  *out << row.name;
}

class BrokenStandardOutputTest : public testing::TestWithParam<TBrokenOutputCase> {};

// Standard output is part of the command's work: when it cannot be written, the command fails
// with the reason, and the files it would have written never appear.
TEST_P(BrokenStandardOutputTest, FailsWithTheReasonAndCommitsNoFile) {
  const TBrokenOutputCase& row = GetParam();
  const std::string message = "trellion-cli: cannot write to standard output: " + row.reason + "\n";
  const TempFolder folder;
  WriteFile(folder / "in.csv", WriteResultsCsv(TwoPatternResults()));
  const TProcessResult render = RunExecutable(
      {"render", "--input", folder / "in.csv", "--png", folder / "out.png"}, "", {.out = row.out});
  EXPECT_EQ(render.exitCode, ExitFailure);
  EXPECT_EQ(render.err, message);

  const TProcessResult measure = RunExecutable(
      {"measure", "--size", "4", "--csv", folder / "run.csv", "--png", folder / "run.png"}, "",
      {.out = row.out});
  EXPECT_EQ(measure.exitCode, ExitFailure);
  EXPECT_TRUE(measure.err.ends_with("\n" + message)) << measure.err;

  const TProcessResult compare =
      RunExecutable({"compare", folder / "in.csv", folder / "in.csv", "--png", folder / "ab.png"},
                    "", {.out = row.out});
  EXPECT_EQ(compare.exitCode, ExitFailure);
  EXPECT_EQ(compare.err, message);
  EXPECT_EQ(folder.Files(), std::vector<std::string>{"in.csv"});
}

INSTANTIATE_TEST_SUITE_P(
    Table, BrokenStandardOutputTest,
    testing::Values(TBrokenOutputCase{"Closed", TStreamEnd::Closed, "Bad file descriptor"},
                    TBrokenOutputCase{"Full", TStreamEnd::Full, "No space left on device"},
                    TBrokenOutputCase{"PipeNobodyReads", TStreamEnd::BrokenPipe, "Broken pipe"}),
    [](const testing::TestParamInfo<TBrokenOutputCase>& info) { return info.param.name; });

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
                std::string("trellion-cli: ") + TKernelFormUnsupported(form).what() + "\n");
      EXPECT_TRUE(folder.Files().empty());
      continue;
    }
    ASSERT_EQ(measure.exitCode, ExitSuccess) << measure.err;
    const TRunResults results = ReadResultsCsv(ReadFile(folder / "run.csv"));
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

// The real program measures a run on each kind of core this machine has, kept on the processor
// that the choice of processors gives each: here a single run where the machine has one kind.
TEST(Executable, MeasuresOnEachKindOfCoreOfThisMachine) {
  const TEachKindPlan plan = PlanEachKind(TMachineTopology());
  const TempFolder folder;
  const TProcessResult measure =
      RunExecutable({"measure", "--size", "4", "--passes", "1", "--cpu", "each-kind", "--json",
                     folder / "run.json", "--png", folder / "graph.png"});
  ASSERT_EQ(measure.exitCode, ExitSuccess) << measure.err;
  std::vector<std::optional<TCoreKind>> kinds;
  for (const TPlannedRun& run : plan.runs) kinds.push_back(run.kind);
  std::vector<std::string> files{"run.json"};
  for (const QString& path : PerRunPaths("graph.png", kinds)) files.push_back(path.toStdString());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(folder.Files(), files);
  EXPECT_TRUE(Contains(measure.err, plan.note)) << measure.err;

  const std::vector<TRunResults> runs = ReadRunsJson(ReadFile(folder / "run.json"));
  ASSERT_EQ(runs.size(), plan.runs.size());
  for (std::size_t r = 0; r < runs.size(); ++r) {
    EXPECT_EQ(runs[r].context->boundProcessor, plan.runs[r].processor) << r;
    EXPECT_EQ(runs[r].context->coreKind.has_value(), plan.runs[r].kind.has_value()) << r;
    ASSERT_TRUE(runs[r].context->clock.has_value()) << r;
    for (int k = 0; k < PatternCount; ++k) {
      EXPECT_EQ(std::count(runs[r].rows[k].begin(), runs[r].rows[k].end(), 0u), 0) << r << k;
    }
  }
}

// The program draws the chart's text on its own offscreen platform, whatever the session says.
TEST(Executable, CompareDrawsItsPictureWithoutADisplay) {
  const TempFolder folder;
  for (const char* name : {"a.json", "b.json"}) {
    TRunResults results = TwoPatternResults();
    results.context.emplace();
    results.context->processor = "Alpha";
    results.context->logicalProcessors = 1;
    results.context->passes = 2;
    WriteFile(folder / name, JsonOf(results).toStdString());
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

// Ctrl-C during a long sweep ends it at once, and none of its files, whole or partial, is left.
TEST(SweepCommand, AnInterruptEndsItPromptlyWithoutFiles) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::string json = folder.filePath("a.json").toStdString();
  const std::string csv = folder.filePath("a.csv").toStdString();
  const std::string png = folder.filePath("a.png").toStdString();
  std::vector<std::string> arguments{TRELLION_CLI_PATH, "sweep", "--json", json,
                                     "--csv",           csv,     "--png",  png};
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = -1;
  const TDefaultInterrupt interruptible;
  ASSERT_EQ(
      posix_spawn(&child, argv[0], &actions, interruptible.Attributes(), argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);

  usleep(700 * 1000);  // into the run, well before a full sweep can end
  kill(child, SIGINT);
  const auto interrupted = std::chrono::steady_clock::now();
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() - interrupted > std::chrono::seconds(10)) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      FAIL() << "the sweep went on for 10 s after Ctrl-C";
    }
    usleep(10 * 1000);
  }
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_TRUE(FilesIn(Path(folder.path())).empty());
}

}  // namespace
}  // namespace trellion
