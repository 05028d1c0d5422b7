#include "results/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <filesystem>
#include <string>

#include "cli_test_support.h"

namespace trellion {
namespace {

class OutputFileTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder_.isValid()); }
  QString At(const char* name) const { return folder_.filePath(name); }
  std::vector<std::string> Files() const { return FilesIn(Path(folder_.path())); }

 private:
  QTemporaryDir folder_;
};

TEST_F(OutputFileTest, ReplacesAFileOnlyWhenCommitted) {
  WriteFile(Path(At("a.csv")), "old");
  {
    TOutputFile file(At("a.csv"));
    EXPECT_EQ(ReadFile(Path(At("a.csv"))), "old");
    file.Commit("new");
  }
  EXPECT_EQ(ReadFile(Path(At("a.csv"))), "new");
  {
    TOutputFile abandoned(At("a.csv"));
    abandoned.Stage("never");
  }
  EXPECT_EQ(ReadFile(Path(At("a.csv"))), "new");
  EXPECT_EQ(Files(), std::vector<std::string>{"a.csv"});
}

// A FIFO is written into, not replaced by a regular file.
TEST_F(OutputFileTest, WritesIntoAFifo) {
  ASSERT_EQ(mkfifo(Path(At("fifo")).c_str(), 0600), 0);
  const int reader = open(Path(At("fifo")).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  TOutputFile file(At("fifo"));
  EXPECT_TRUE(file.Direct());
  file.Commit("picture");
  char buffer[16] = {};
  EXPECT_EQ(read(reader, buffer, sizeof buffer), 7);
  close(reader);
  EXPECT_STREQ(buffer, "picture");
  struct stat status {};
  ASSERT_EQ(stat(Path(At("fifo")).c_str(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

// A FIFO written as its content is made is closed at End, so that its reader sees the end of it
// before any other output begins.
TEST_F(OutputFileTest, EndsAStreamedFifoAtEnd) {
  ASSERT_EQ(mkfifo(Path(At("fifo")).c_str(), 0600), 0);
  const int reader = open(Path(At("fifo")).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  TOutputFile file(At("fifo"));
  file.Begin();
  file.Append("groups");
  file.Append(",csv");
  file.End();
  char buffer[32] = {};
  EXPECT_EQ(read(reader, buffer, sizeof buffer), 10);
  EXPECT_STREQ(buffer, "groups,csv");
  EXPECT_EQ(read(reader, buffer, sizeof buffer), 0);  // the end, not "no data yet"
  close(reader);
  file.PutInPlace();
}

TEST_F(OutputFileTest, RefusesAFolderAtOnce) {
  std::filesystem::create_directory(Path(At("out.png")));
  try {
    TOutputFile file(At("out.png"));
    ADD_FAILURE() << "took a folder";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(error.what(), "cannot write " + At("out.png").toStdString() + ": Is a directory");
  }
  EXPECT_TRUE(std::filesystem::is_directory(Path(At("out.png"))));
}

// A device cannot take its write back, so it goes first, written into rather than replaced; the
// renames follow only once every write has succeeded.
TEST_F(OutputFileTest, CommitAllPutsNothingInPlaceWhenADeviceFails) {
  WriteFile(Path(At("run.csv")), "old");
  MakeFullDevice(Path(At("full")));
  struct stat before {};
  ASSERT_EQ(stat(Path(At("full")).c_str(), &before), 0);
  TOutputFile csv(At("run.csv"));
  TOutputFile json(At("run.json"));
  TOutputFile full(At("full"));
  EXPECT_TRUE(full.Direct());
  try {
    CommitAll({{&csv, "csv"}, {&json, "json"}, {&full, "png"}});
    ADD_FAILURE() << "wrote to a full device";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(error.what(),
              "cannot write " + At("full").toStdString() + ": No space left on device");
  }
  EXPECT_EQ(ReadFile(Path(At("run.csv"))), "old");
  EXPECT_EQ(Files(), (std::vector<std::string>{"full", "run.csv"}));
  struct stat after {};
  ASSERT_EQ(stat(Path(At("full")).c_str(), &after), 0);
  EXPECT_TRUE(S_ISCHR(after.st_mode));
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_rdev, before.st_rdev);
}

// Content written piece by piece, more than one block of it, appears whole at PutInPlace and not
// before; a file abandoned half-written leaves the old one.
TEST_F(OutputFileTest, StreamedContentAppearsWholeOrNotAtAll) {
  WriteFile(Path(At("runs.jsonl")), "old");
  std::string expected;
  {
    TOutputFile abandoned(At("runs.jsonl"));
    abandoned.Begin();
    for (int line = 0; line < 100000; ++line) abandoned.Append("abandoned\n");
  }
  EXPECT_EQ(ReadFile(Path(At("runs.jsonl"))), "old");
  EXPECT_EQ(Files(), std::vector<std::string>{"runs.jsonl"});
  TOutputFile file(At("runs.jsonl"));
  file.Begin();
  for (int line = 0; line < 100000; ++line) {
    const std::string text = std::to_string(line) + "\n";
    file.Append(text);
    expected += text;
  }
  file.End();
  EXPECT_EQ(ReadFile(Path(At("runs.jsonl"))), "old");
  PutAllInPlace({&file});
  EXPECT_EQ(ReadFile(Path(At("runs.jsonl"))), expected);
  EXPECT_EQ(Files(), std::vector<std::string>{"runs.jsonl"});
}

// A device is written as the pieces come, and the first write it refuses fails at once.
TEST_F(OutputFileTest, StreamedWriteToAFullDeviceFails) {
  MakeFullDevice(Path(At("full")));
  TOutputFile full(At("full"));
  full.Begin();
  try {
    for (int piece = 0; piece < 100000; ++piece) full.Append("0123456789");
    full.End();
    ADD_FAILURE() << "wrote to a full device";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(error.what(),
              "cannot write " + At("full").toStdString() + ": No space left on device");
  }
  TOutputFile notBegun(At("other.csv"));
  EXPECT_THROW(notBegun.Append("text"), std::logic_error);
}

TEST_F(OutputFileTest, CommitAllPutsEveryFileInPlace) {
  TOutputFile csv(At("run.csv"));
  TOutputFile json(At("run.json"));
  CommitAll({{&csv, "csv"}, {&json, "json"}});
  EXPECT_EQ(ReadFile(Path(At("run.csv"))), "csv");
  EXPECT_EQ(ReadFile(Path(At("run.json"))), "json");
}

}  // namespace
}  // namespace trellion
