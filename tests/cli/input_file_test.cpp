#include "results/input_file.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <sstream>

#include "cli_test_support.h"
#include "measure/run.h"
#include "reports/report_json.h"
#include "results/results_json.h"
#include "tests/results/results_fixtures.h"

namespace trellion {
namespace {

// Every sample of every pattern at the largest size, with the largest counts and a context
// that names several caches: the largest results file this program writes.
TRunResults LargestRun() {
  TRunResults results = LinearRun(MaxMemoryKB * 1024);
  results.measured.fill(true);
  results.forms.fill(TKernelFormId::X86_64);
  for (TTickSeries& row : results.rows) row.assign(SampleCount, 4294967295u);
  TRunContext& context = results.context.emplace();
  context.dateTime = "2026-12-16T00:30:00+00:00";
  context.hostName = std::string(64, 'h');
  context.processor = std::string(48, 'p');
  context.logicalProcessors = 1024;
  context.boundProcessor = 1023;
  for (int level = 1; level <= 4; ++level) context.caches.push_back({level, TCacheKind::Data, 1});
  context.clock = TClockSummary{2.123456789, 3.123456789, 3.223456789, 3.323456789};
  context.passes = MaxPassesPerPattern;
  context.version = "10.10.10";
  return results;
}

TEST(InputFile, TheLargestResultsFilesFitTheLimitWithRoomToSpare) {
  const TRunResults results = LargestRun();
  EXPECT_LE(8 * WriteResultsCsv(results).size(), MaxResultsInputBytes);
  EXPECT_LE(8 * static_cast<std::size_t>(JsonOf(results).size()), MaxResultsInputBytes);
}

// The limit is the most an input may hold, from a file or from standard input.
TEST(InputFile, ReadsUpToTheLimitAndRefusesOneByteMore) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  constexpr std::size_t Limit = 100000;  // more than one read
  const std::string atLimit(Limit, 'a');
  const std::string pastLimit = atLimit + 'b';
  const QString path = folder.filePath("in");
  const std::string refusal = "cannot read " + path.toStdString() + ": larger than " +
                              std::to_string(Limit) + " bytes, the limit for an input";
  std::istringstream none;

  WriteFile(Path(path), atLimit);
  EXPECT_EQ(ReadInputFile(path, none, Limit), atLimit);
  std::istringstream in(atLimit);
  EXPECT_EQ(ReadInputFile("-", in, Limit), atLimit);

  WriteFile(Path(path), pastLimit);
  try {
    ReadInputFile(path, none, Limit);
    ADD_FAILURE() << "read a file past the limit";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(error.what(), refusal);
  }
  std::istringstream pastIn(pastLimit);
  try {
    ReadInputFile("-", pastIn, Limit);
    ADD_FAILURE() << "read standard input past the limit";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(),
                 "cannot read standard input: larger than 100000 bytes, the limit for an input");
  }
}

TEST(InputFile, NamesAnInputSafely) {
  EXPECT_EQ(InputName("-"), "standard input");
  EXPECT_EQ(InputName("runs/a b.csv"), "runs/a b.csv");
  EXPECT_EQ(InputName("\x1b[2J.csv"), "\\x1b[2J.csv");
}

TEST(InputFile, ResultsInputsOfEitherFormNameTheInputWhenRefused) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString path = folder.filePath("run.json");
  WriteFile(Path(path), "{\"context\": 1}");
  std::istringstream none;
  try {
    ReadRunsInput(path, none);
    ADD_FAILURE() << "accepted";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(error.what(), path.toStdString() + ": context is not an object");
  }
  std::istringstream header(std::string(CsvHeader) + "\n");
  try {
    ReadRunsInput("-", header);
    ADD_FAILURE() << "accepted";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(),
                 "standard input: line 1: the input holds no results, only the header");
  }
}

}  // namespace
}  // namespace trellion
