#include "cli/same_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <filesystem>
#include <functional>

#include "cli_test_support.h"

namespace trellion {
namespace {

struct TSameFileCase {
  std::string name;
  std::string output;  // in the folder that holds in.csv
  std::function<void(const std::filesystem::path& folder)> prepare;
  bool refused;
};

void PrintTo(const TSameFileCase& row, std::ostream* out) {
  *out << row.name;
}

class SameFileTest : public testing::TestWithParam<TSameFileCase> {};

TEST_P(SameFileTest, RefusesAnOutputOnlyWhereItIsTheInput) {
  const TSameFileCase& row = GetParam();
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  WriteFile(Path(folder.filePath("in.csv")), "memsize_bytes");
  if (row.prepare) row.prepare(Path(folder.path()));
  const QString input = folder.filePath("in.csv");
  const QString output = folder.filePath(QString::fromStdString(row.output));
  if (row.refused) {
    EXPECT_THROW(RefuseOverwritingInput(output, input), std::runtime_error);
  } else {
    EXPECT_NO_THROW(RefuseOverwritingInput(output, input));
  }
}

namespace fs = std::filesystem;

INSTANTIATE_TEST_SUITE_P(
    Table, SameFileTest,
    testing::Values(
        TSameFileCase{"SamePath", "in.csv", {}, true},
        TSameFileCase{"OtherSpelling", "./sub/../in.csv",
                      [](const fs::path& f) { fs::create_directory(f / "sub"); }, true},
        TSameFileCase{"SymbolicLink", "link.csv",
                      [](const fs::path& f) { fs::create_symlink(f / "in.csv", f / "link.csv"); },
                      true},
        TSameFileCase{"HardLink", "link.csv",
                      [](const fs::path& f) { fs::create_hard_link(f / "in.csv", f / "link.csv"); },
                      true},
        TSameFileCase{"AnotherFile", "out.csv",
                      [](const fs::path& f) { WriteFile(f / "out.csv", "memsize_bytes"); }, false},
        TSameFileCase{"ANewFile", "out.png", {}, false}),
    [](const testing::TestParamInfo<TSameFileCase>& info) { return info.param.name; });

// Two names of one output: whether the file exists or is yet to be made, by any of its names.
TEST(SameFile, TellsOneFileByAnyOfItsNames) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const fs::path f = Path(folder.path());
  WriteFile(f / "old.csv", "x");
  WriteFile(f / "other.csv", "x");
  fs::create_directory(f / "sub");
  fs::create_symlink(f / "old.csv", f / "link.csv");
  fs::create_hard_link(f / "old.csv", f / "hard.csv");
  fs::create_directory_symlink(f / "sub", f / "alias");
  const struct {
    const char* first;
    const char* second;
    bool same;
  } rows[] = {
      {"old.csv", "sub/../old.csv", true},    {"old.csv", "link.csv", true},
      {"old.csv", "hard.csv", true},          {"new.csv", "./new.csv", true},
      {"sub/new.csv", "alias/new.csv", true}, {"old.csv", "other.csv", false},
      {"new.csv", "new.json", false},         {"old.csv", "sub/old.csv", false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(SameFile(folder.filePath(row.first), folder.filePath(row.second)), row.same)
        << row.first << " " << row.second;
  }
}

TEST(SameFile, StandardInputIsInTheWayOnlyWhereItReadsTheOutput) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  WriteFile(Path(folder.filePath("in.csv")), "x");
  WriteFile(Path(folder.filePath("other.csv")), "x");
  const int input = open(Path(folder.filePath("in.csv")).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(input, 0);
  EXPECT_THROW(RefuseOverwritingStandardInput(folder.filePath("in.csv"), input),
               std::runtime_error);
  EXPECT_NO_THROW(RefuseOverwritingStandardInput(folder.filePath("other.csv"), input));
  EXPECT_NO_THROW(RefuseOverwritingStandardInput(folder.filePath("new.png"), input));
  close(input);
}

TEST(SameFile, StandardInputIsNeverInTheWay) {
  EXPECT_NO_THROW(RefuseOverwritingInput("-", "-"));
  EXPECT_NO_THROW(RefuseOverwritingInput("/dev/null", "-"));
}

}  // namespace
}  // namespace trellion
