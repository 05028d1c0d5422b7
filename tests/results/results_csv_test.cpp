#include "results/results_csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
  for (const std::string& text :
       {csv.substr(0, csv.size() - 1), JoinLines(lines), crlf, crlf.substr(0, crlf.size() - 2)}) {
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
    const QByteArray json = WriteResultsJson(results);
    const TRunResults read = ReadResultsJson(json.toStdString());
    EXPECT_EQ(read.sweeps, results.sweeps) << name;
    EXPECT_EQ(WriteResultsJson(read), json) << name;
    EXPECT_EQ(WriteResultsCsv(read), csv) << name;
  }
}

}  // namespace
}  // namespace trellion
