#include "results/results_csv.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "reports/report_json.h"
#include "results/results_json.h"
#include "tests/results/results_fixtures.h"

namespace trellion {
namespace {

TEST(ResultsCsv, WritesTheHeaderAndOneLinePerSampleOfEachMeasuredPattern) {
  TRunResults results = TwoPatternResults();
  results.forms[2] = TKernelFormId::X86_64;
  const std::vector<std::string> lines = SplitLines(WriteResultsCsv(results));
  ASSERT_EQ(lines.size(), 1u + 2 * SampleCount);
  EXPECT_EQ(lines[0], "memsize_bytes,pattern,sample,body_bytes,instructions,ticks,kernels");
  EXPECT_EQ(lines[1], "4096,0,0,0,0,100,ia32");
  EXPECT_EQ(lines[SampleCount], "4096,0,512,4096,4096,3684,ia32");
  // Pattern 2 (3-byte instructions) at 4 KB: step 8, so bodies of 0, 6, 15, 24, ..., 4095 bytes.
  EXPECT_EQ(lines[SampleCount + 1], "4096,2,0,0,0,2100,x86-64");
  EXPECT_EQ(lines[SampleCount + 2], "4096,2,1,6,2,2107,x86-64");
  EXPECT_EQ(lines[SampleCount + 4], "4096,2,3,24,8,2121,x86-64");
  EXPECT_EQ(lines[2 * SampleCount], "4096,2,512,4095,1365,5684,x86-64");
}

TEST(ResultsCsv, ReadsBackWhatItWroteWithFullRangeCountsAndWindowsLineEnds) {
  TRunResults results = TwoPatternResults();
  results.memSize = 262144;
  results.rows[2][0] = 0;
  results.rows[2][1] = 4294967295u;
  results.measured[5] = true;
  results.rows[5].assign(SampleCount, 123456);
  for (int k : {0, 2, 5}) results.sweeps[k] = LinearSweep(262144, Patterns[k]);
  results.forms[5] = TKernelFormId::X86_64;
  const TRunResults read = ReadResultsCsv(WriteResultsCsv(results));
  EXPECT_EQ(read.memSize, results.memSize);
  EXPECT_EQ(read.perOctave, 0);
  EXPECT_EQ(read.measured, results.measured);
  EXPECT_EQ(read.rows, results.rows);
  EXPECT_EQ(read.sweeps, results.sweeps);
  EXPECT_EQ(read.forms, results.forms);

  std::string crlf;
  for (const std::string& line : SplitLines(WriteResultsCsv(results))) crlf += line + "\r\n";
  EXPECT_EQ(ReadResultsCsv(crlf).rows, results.rows);
}

// Files from before the kernels column were measured with IA-32 kernels.
TEST(ResultsCsv, ReadsFilesWithoutTheKernelsColumnAsIa32) {
  TRunResults results = TwoPatternResults();
  std::string old;
  for (const std::string& line : SplitLines(WriteResultsCsv(results))) {
    old += line.substr(0, line.rfind(',')) + "\n";
  }
  ASSERT_EQ(old.substr(0, old.find('\n')), CsvHeaderWithoutKernels);
  results.forms[2] = TKernelFormId::X86_64;  // whatever a file says, an old one says IA-32
  const TRunResults read = ReadResultsCsv(old);
  EXPECT_EQ(read.rows, results.rows);
  EXPECT_EQ(read.forms[0], TKernelFormId::Ia32);
  EXPECT_EQ(read.forms[2], TKernelFormId::Ia32);
}

// Leading zeros, no final newline, Windows line ends and some patterns only, as other tools
// may write them, read as the file written here.
TEST(ResultsCsv, ReadsTheFileAsOtherToolsMayWriteIt) {
  const TRunResults results = TwoPatternResults();
  const std::string csv = WriteResultsCsv(results);
  std::vector<std::string> lines = SplitLines(csv);
  lines[1] = "0004096,00,0,0,0,0100,ia32";
  std::string crlf;
  for (const std::string& line : lines) crlf += line + "\r\n";
  for (const std::string& text : {csv.substr(0, csv.size() - 1), JoinLines(lines), crlf,
                                  crlf.substr(0, crlf.size() - 2), "\xef\xbb\xbf" + csv}) {
    const TRunResults read = ReadResultsCsv(text);
    EXPECT_EQ(read.memSize, 4096);
    EXPECT_EQ(read.measured, results.measured);
    EXPECT_EQ(read.rows, results.rows);
  }
}

// A header alone, however it ends, is no results file: the summary would report a run that
// the file never describes.
TEST(ResultsCsv, AHeaderAloneIsRefused) {
  for (const std::string& header : {std::string(CsvHeader), std::string(CsvHeaderWithoutKernels)}) {
    for (const char* end : {"", "\n", "\r\n"}) {
      try {
        ReadResultsCsv(header + end);
        ADD_FAILURE() << "accepted " << header << end;
      } catch (const TCsvError& error) {
        EXPECT_EQ(error.line(), 1);
        EXPECT_STREQ(error.what(), "line 1: the input holds no results, only the header");
      }
    }
  }
}

// A log-spaced sweep to `maxBytes` of the given patterns, in rising order, with made-up counts;
// the last pattern was measured with x86-64 kernels, the others with IA-32.
TRunResults SweepResults(std::int32_t maxBytes, int perOctave, const std::vector<int>& patterns) {
  TRunResults results;
  results.kind = TRunKindId::LogSweep;
  results.memSize = maxBytes;
  results.perOctave = perOctave;
  for (const int k : patterns) {
    results.measured[k] = true;
    results.forms[k] = k == patterns.back() ? TKernelFormId::X86_64 : TKernelFormId::Ia32;
    results.sweeps[k] = LogSweep(maxBytes, perOctave, Patterns[k]);
    for (std::size_t i = 0; i < results.sweeps[k].size(); ++i) {
      results.rows[k].push_back(static_cast<std::uint32_t>(900 + 13 * i + 1000 * k));
    }
  }
  return results;
}

struct TSweepFile {
  const char* name;
  std::int32_t maxBytes;
  int perOctave;
  std::vector<int> patterns;
};

// A sweep written to CSV reads back as the same sweep, its sizes per doubling found from the
// bodies alone, and writes back byte for byte: at a window's memory size, where only the bodies
// tell it from a linear run, at sizes no window has, and at the bounds of a sweep.
TEST(ResultsCsv, ReadsBackASweepWithItsSizesPerDoubling) {
  for (const TSweepFile& file : {
           TSweepFile{"AtAWindowSize", 65536, 4, {0, 5}},
           TSweepFile{"NotWholeKB", 65537, 3, {1, 2}},
           TSweepFile{"Smallest", static_cast<std::int32_t>(MinLogSweepBytes), MinPerOctave, {5}},
           TSweepFile{"LargestAndDensest",
                      static_cast<std::int32_t>(MaxLogSweepBytes),
                      MaxPerOctave,
                      {0, 1, 2, 3, 4, 5}},
       }) {
    SCOPED_TRACE(file.name);
    const TRunResults results = SweepResults(file.maxBytes, file.perOctave, file.patterns);
    const std::string csv = WriteResultsCsv(results);
    const TRunResults read = ReadResultsCsv(csv);
    ExpectSameStore(read, results);
    EXPECT_EQ(WriteResultsCsv(read), csv);
  }
}

struct TBadSweepCase {
  std::string name;
  std::function<void(std::vector<std::string>&)> spoil;  // of SweepResults(65536, 4, {0, 5})
  int line;                                              // the line the error must name
  std::string message;                                   // all of it after "line N: "
};

void PrintTo(const TBadSweepCase& row, std::ostream* out) {
  *out << row.name;
}

// Lines of a CSV by the numbers an error gives them.
std::string& Line(std::vector<std::string>& lines, int number) {
  return lines.at(static_cast<std::size_t>(number - 1));
}

// Sets field `index` of CSV line `number`.
void SetField(std::vector<std::string>& lines, int number, int index, const std::string& value) {
  std::string& line = Line(lines, number);
  std::size_t start = 0;
  for (int i = 0; i < index; ++i) start = line.find(',', start) + 1;
  line.replace(start, line.find(',', start) - start, value);
}

void SetMemSize(std::vector<std::string>& lines, const std::string& memSize) {
  for (int number = 2; number <= static_cast<int>(lines.size()); ++number) {
    SetField(lines, number, 0, memSize);
  }
}

class BadSweepTest : public testing::TestWithParam<TBadSweepCase> {};

TEST_P(BadSweepTest, IsRefusedNamingTheLine) {
  const TBadSweepCase& row = GetParam();
  std::vector<std::string> lines = SplitLines(WriteResultsCsv(SweepResults(65536, 4, {0, 5})));
  row.spoil(lines);
  try {
    ReadResultsCsv(JoinLines(lines));
    ADD_FAILURE() << "accepted";
  } catch (const TCsvError& error) {
    EXPECT_EQ(error.line(), row.line);
    EXPECT_EQ(error.what(), "line " + std::to_string(row.line) + ": " + row.message);
  }
}

// 4 sizes per doubling to 64 KiB: 25 bodies per pattern, 1024, 1218, 1448, 1722, 2048, ... bytes
// for pattern 0 on lines 2 to 26; 1020, 1218, 1446, 1722, 2046, ... for pattern 5 on lines 27
// to 51, its sample 10 (line 37) 5790 bytes and sample 11 6888.
INSTANTIATE_TEST_SUITE_P(
    Table, BadSweepTest,
    testing::Values(
        TBadSweepCase{"SizeLeftOut",
                      [](auto& l) {
                        l.erase(l.begin() + 4);
                        for (int n = 5; n <= 25; ++n) SetField(l, n, 2, std::to_string(n - 2));
                      },
                      5,
                      "body_bytes is 2048, but sample 3 of pattern 0 in a sweep of 4 sizes per "
                      "doubling to 65536 bytes has a body of 1722 bytes"},
        TBadSweepCase{"LineLeftOut", [](auto& l) { l.erase(l.begin() + 4); }, 5,
                      "sample 4 of pattern 0 follows sample 2; sample 3 is missing"},
        TBadSweepCase{"SizesOutOfOrder",
                      [](auto& l) {
                        SetField(l, 37, 3, "6888");
                        SetField(l, 37, 4, "1148");
                        SetField(l, 38, 3, "5790");
                        SetField(l, 38, 4, "965");
                      },
                      37,
                      "body_bytes is 6888, but sample 10 of pattern 5 in a sweep of 4 sizes per "
                      "doubling to 65536 bytes has a body of 5790 bytes"},
        TBadSweepCase{"TwoCountsPerDoubling",
                      [](auto& l) {
                        l.resize(26);
                        const std::vector<std::string> eight =
                            SplitLines(WriteResultsCsv(SweepResults(65536, 8, {5})));
                        l.insert(l.end(), eight.begin() + 1, eight.end());
                      },
                      28,
                      "body_bytes is 1116, but sample 1 of pattern 5 in a sweep of 4 sizes per "
                      "doubling to 65536 bytes has a body of 1218 bytes"},
        // Pattern 0 at 64 sizes per doubling: 1024, 1035, 1046, ...; at 63: 1024, 1035, 1047.
        TBadSweepCase{"SizeOfNeitherCountThatFitsTheLinesBefore",
                      [](auto& l) {
                        l = SplitLines(WriteResultsCsv(SweepResults(65536, 64, {0})));
                        SetField(l, 4, 3, "1050");
                        SetField(l, 4, 4, "1050");
                      },
                      4,
                      "body_bytes is 1050, but no sweep of 63 or 64 sizes per doubling to 65536 "
                      "bytes has it at sample 2 of pattern 0"},
        TBadSweepCase{"InstructionsNotBodyOverLength", [](auto& l) { SetField(l, 28, 4, "1218"); },
                      28, "instructions is 1218, but a body of 1218 bytes of pattern 5 holds 203"},
        TBadSweepCase{"PatternStopsEarly", [](auto& l) { l.erase(l.begin() + 25); }, 26,
                      "pattern 0 stops after sample 23; sample 24 is missing"},
        TBadSweepCase{"InputEndsEarly", [](auto& l) { l.pop_back(); }, 50,
                      "the input ends after sample 23 of pattern 5; sample 24 is missing"},
        TBadSweepCase{"SampleBeyondTheSweep",
                      [](auto& l) { l.push_back("65536,5,25,77934,12989,5,x86-64"); }, 52,
                      "sample 25 is out of range (0 to 24)"},
        TBadSweepCase{"MemorySizeAbove1GiB", [](auto& l) { SetMemSize(l, "1073741825"); }, 2,
                      "memory size 1073741825 bytes is not a sweep's largest body, from 2048 to "
                      "1073741824 bytes"},
        TBadSweepCase{"MemorySizeBelow2KiB", [](auto& l) { SetMemSize(l, "2047"); }, 2,
                      "memory size 2047 bytes is not a sweep's largest body, from 2048 to "
                      "1073741824 bytes"},
        TBadSweepCase{"MemorySizesDiffer", [](auto& l) { SetField(l, 27, 0, "65537"); }, 27,
                      "memory size 65537 differs from 65536 on line 2; one file holds one run"},
        // A first body of neither kind: a window's memory size makes it a linear run, any other
        // a sweep.
        TBadSweepCase{
            "FirstBodyOfNeitherKindAtAWindowSize",
            [](auto& l) {
              SetField(l, 2, 3, "1000");
              SetField(l, 2, 4, "1000");
            },
            2,
            "body_bytes is 1000, but sample 0 of pattern 0 at 65536 bytes has a body of 0 bytes"},
        TBadSweepCase{"FirstBodyOfNeitherKindAtAnotherSize",
                      [](auto& l) {
                        SetMemSize(l, "65537");
                        SetField(l, 2, 3, "1000");
                        SetField(l, 2, 4, "1000");
                      },
                      2,
                      "body_bytes is 1000, but sample 0 of pattern 0 in every sweep of 1 to 64 "
                      "sizes per doubling to 65537 bytes has a body of 1024 bytes"}),
    [](const testing::TestParamInfo<TBadSweepCase>& info) { return info.param.name; });

// Real runs, read and written again, come back byte for byte: as CSV, and as a JSON report that
// reads back to the same report.
TEST(ResultsFiles, RealRunsRoundTripByteForByte) {
  for (const char* name : {"x86-64-kernels-32k.csv", "x86-64-kernels-256k.csv"}) {
    const std::string csv = ReadFile(std::string(TRELLION_TEST_DATA) + "/" + name);
    TRunResults results = ReadResultsCsv(csv);
    EXPECT_EQ(WriteResultsCsv(results), csv) << name;

    TRunContext& context = results.context.emplace();
    context.processor = "Some Processor 3000";
    context.logicalProcessors = 2;
    context.caches = {{1, TCacheKind::Instruction, 32768}, {2, TCacheKind::Unified, 1 << 20}};
    context.passes = 2;
    const QByteArray json = JsonOf(results);
    const TRunResults read = ReadResultsJson(json.toStdString());
    EXPECT_EQ(read.sweeps, results.sweeps) << name;
    EXPECT_EQ(JsonOf(read), json) << name;
    EXPECT_EQ(WriteResultsCsv(read), csv) << name;
  }
}

}  // namespace
}  // namespace trellion
