#include "cli/results_csv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace trellion {
namespace {

// Patterns 0 and 2 measured at 4 KB: pattern 0 on lines 2..514, pattern 2 on lines 515..1027.
TSavedResults TwoPatterns() {
  TSavedResults results;
  results.memSize = 4096;
  for (int k : {0, 2}) {
    results.measured[k] = true;
    for (int i = 0; i < SampleCount; ++i) results.rows[k][i] = 100 + 7 * i + 1000 * k;
  }
  return results;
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

// Line n (1-based) of the two-pattern file.
std::string& Line(std::vector<std::string>& lines, int n) {
  return lines.at(n - 1);
}

TEST(ResultsCsv, WritesTheHeaderAndOneLinePerSampleOfEachMeasuredPattern) {
  const std::vector<std::string> lines = SplitLines(WriteResultsCsv(TwoPatterns()));
  ASSERT_EQ(lines.size(), 1u + 2 * SampleCount);
  EXPECT_EQ(lines[0], "memsize_bytes,pattern,sample,body_bytes,instructions,ticks");
  EXPECT_EQ(lines[1], "4096,0,0,0,0,100");
  EXPECT_EQ(lines[SampleCount], "4096,0,512,4096,4096,3684");
  // Pattern 2 (3-byte instructions) at 4 KB: step 8, so g = 0, 6, 15, 24, ..., 4095.
  EXPECT_EQ(lines[SampleCount + 1], "4096,2,0,0,0,2100");
  EXPECT_EQ(lines[SampleCount + 2], "4096,2,1,6,2,2107");
  EXPECT_EQ(lines[SampleCount + 4], "4096,2,3,24,8,2121");
  EXPECT_EQ(lines[2 * SampleCount], "4096,2,512,4095,1365,5684");
}

TEST(ResultsCsv, ReadsBackWhatItWroteWithFullRangeCountsAndWindowsLineEnds) {
  TSavedResults results = TwoPatterns();
  results.memSize = 262144;
  results.rows[2][0] = 0;
  results.rows[2][1] = 4294967295u;
  results.measured[5] = true;
  results.rows[5].fill(123456);
  const TSavedResults read = ReadResultsCsv(WriteResultsCsv(results));
  EXPECT_EQ(read.memSize, results.memSize);
  EXPECT_EQ(read.measured, results.measured);
  EXPECT_EQ(read.rows, results.rows);

  std::string crlf;
  for (const std::string& line : SplitLines(WriteResultsCsv(results))) crlf += line + "\r\n";
  EXPECT_EQ(ReadResultsCsv(crlf).rows, results.rows);
}

TEST(ResultsCsv, AHeaderAloneHoldsNoPatterns) {
  const TSavedResults read = ReadResultsCsv(std::string(CsvHeader) + "\n");
  EXPECT_EQ(read.measured, (std::array<bool, PatternCount>{}));
}

TEST(ResultsCsv, LoadingReplacesTheWholeStore) {
  ResetResultStore();
  Results[1].fill(99);
  HasResults[1] = true;
  const TSavedResults saved = TwoPatterns();
  LoadResultStore(saved);
  EXPECT_EQ(MemSize, 4096);
  EXPECT_EQ(HasResults, saved.measured);
  EXPECT_EQ(Results, saved.rows);
  EXPECT_EQ(CopyResultStore().rows, saved.rows);
  ResetResultStore();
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

TEST_P(BadCsvTest, IsRefusedNamingTheLine) {
  const TBadCsvCase& row = GetParam();
  std::vector<std::string> lines = SplitLines(WriteResultsCsv(TwoPatterns()));
  row.spoil(lines);
  try {
    ReadResultsCsv(JoinLines(lines));
    FAIL() << "accepted";
  } catch (const TCsvError& error) {
    EXPECT_EQ(error.line(), row.line);
    const std::string what = error.what();
    EXPECT_EQ(what.rfind("line " + std::to_string(row.line) + ": ", 0), 0u) << what;
    EXPECT_NE(what.find(row.message), std::string::npos) << what;
  }
}

// Line 2 is pattern 0 sample 0, line 102 sample 100, line 515 pattern 2 sample 0.
INSTANTIATE_TEST_SUITE_P(
    Table, BadCsvTest,
    testing::Values(
        TBadCsvCase{"EmptyInput", [](auto& l) { l.clear(); }, 1, "empty"},
        TBadCsvCase{"WrongHeader", [](auto& l) { Line(l, 1) = "memsize,pattern,sample,ticks"; }, 1,
                    "expected the header"},
        TBadCsvCase{"TicksNotANumber", [](auto& l) { Line(l, 102) = "4096,0,100,800,800,12a"; },
                    102, "ticks is not a whole number"},
        TBadCsvCase{"TicksEmpty", [](auto& l) { Line(l, 102) = "4096,0,100,800,800,"; }, 102,
                    "ticks is not a whole number"},
        TBadCsvCase{"TicksNegative", [](auto& l) { Line(l, 102) = "4096,0,100,800,800,-3"; }, 102,
                    "ticks is negative"},
        TBadCsvCase{"TicksOver32Bits",
                    [](auto& l) { Line(l, 102) = "4096,0,100,800,800,4294967296"; }, 102,
                    "does not fit in 32 bits"},
        TBadCsvCase{"PatternOutOfRange", [](auto& l) { Line(l, 515) = "4096,6,0,0,0,5"; }, 515,
                    "pattern 6 is out of range"},
        TBadCsvCase{"SampleOutOfRange", [](auto& l) { Line(l, 102) = "4096,0,513,800,800,5"; }, 102,
                    "sample 513 is out of range"},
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
        TBadCsvCase{"MixedMemorySizes", [](auto& l) { Line(l, 515) = "8192,2,0,0,0,5"; }, 515,
                    "differs from 4096 on line 2"},
        TBadCsvCase{"MemorySizeNotWholeKB", [](auto& l) { Line(l, 2) = "5000,0,0,0,0,5"; }, 2,
                    "not a whole number of KB from 4096 to 262144"},
        TBadCsvCase{"MemorySizeTooLarge", [](auto& l) { Line(l, 2) = "263168,0,0,0,0,5"; }, 2,
                    "not a whole number of KB"},
        TBadCsvCase{"BodyNotGOfI", [](auto& l) { Line(l, 517) = "4096,2,2,16,5,5"; }, 517,
                    "body_bytes is 16, but sample 2 of pattern 2 at 4096 bytes has a body of 15"},
        TBadCsvCase{"InstructionsNotBodyOverLength",
                    [](auto& l) { Line(l, 517) = "4096,2,2,15,15,5"; }, 517, "instructions is 15"},
        TBadCsvCase{"TooManyFields", [](auto& l) { Line(l, 102) += ",7"; }, 102,
                    "expected 6 fields, found 7"},
        TBadCsvCase{"EmptyLineInside", [](auto& l) { Line(l, 102) = ""; }, 102, "empty line"}),
    [](const testing::TestParamInfo<TBadCsvCase>& info) { return info.param.name; });

}  // namespace
}  // namespace trellion
