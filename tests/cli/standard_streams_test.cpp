#include "cli/standard_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <istream>
#include <ostream>
#include <sstream>
#include <string>
#include <system_error>

#include "results/input_file.h"

namespace trellion {
namespace {

// Both ends of a pipe, closed at the end of the test.
struct TPipe {
  TPipe() {
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category());
  }
  ~TPipe() {
    for (int end : ends) {
      if (end >= 0) close(end);
    }
  }
  void CloseWriteEnd() {
    close(ends[1]);
    ends[1] = -1;
  }
  int ends[2] = {-1, -1};
};

TEST(StandardStreams, InputReadsEverythingOnTheDescriptor) {
  TPipe pipe;
  const std::string text = "memsize_bytes\n" + std::string(60000, '7');  // what a pipe holds
  ASSERT_EQ(write(pipe.ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  pipe.CloseWriteEnd();
  TDescriptorInput buffer(pipe.ends[0], "standard input");
  std::istream in(&buffer);
  EXPECT_EQ(ReadInputFile("-", in, MaxResultsInputBytes), text);
}

// A descriptor that cannot be read, as a closed standard input held by PrepareStandardStreams,
// is a read error with the system's reason, not an empty input.
TEST(StandardStreams, AFailedReadIsAnErrorWithTheReason) {
  TPipe pipe;
  TDescriptorInput buffer(pipe.ends[1], "standard input");
  std::istream in(&buffer);
  try {
    ReadInputFile("-", in, MaxResultsInputBytes);
    ADD_FAILURE() << "read a descriptor open for writing";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code().value(), EBADF);
    EXPECT_STREQ(error.what(), "cannot read standard input: Bad file descriptor");
  }
}

TEST(StandardStreams, OutputWritesStraightThrough) {
  TPipe pipe;
  TDescriptorOutput buffer(pipe.ends[1], "standard output");
  std::ostream out(&buffer);
  out << "summary" << '\n';
  char read[16] = {};
  EXPECT_EQ(::read(pipe.ends[0], read, sizeof read), 8);
  EXPECT_STREQ(read, "summary\n");
}

TEST(StandardStreams, AFailedWriteIsAnErrorWithTheReason) {
  TPipe pipe;
  TDescriptorOutput buffer(pipe.ends[0], "standard output");
  try {
    buffer.sputn("summary", 7);
    ADD_FAILURE() << "wrote to a descriptor open for reading";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code().value(), EBADF);
    EXPECT_STREQ(error.what(), "cannot write to standard output: Bad file descriptor");
  }
}

}  // namespace
}  // namespace trellion
