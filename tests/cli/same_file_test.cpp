#include "cli/same_file.h"

#include <gtest/gtest.h>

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

TEST(SameFile, StandardInputIsNeverInTheWay) {
  EXPECT_NO_THROW(RefuseOverwritingInput("-", "-"));
  EXPECT_NO_THROW(RefuseOverwritingInput("/dev/null", "-"));
}

}  // namespace
}  // namespace trellion
