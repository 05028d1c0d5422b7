#pragma once

#include <array>
#include <streambuf>
#include <string>
#include <utility>

namespace trellion {

// Readies the process's standard streams before anything else opens a file. A closed descriptor
// 0, 1 or 2 is held open on /dev/null the wrong way round (input for writing, output for
// reading), so that no file opened later takes its number and using it still fails with EBADF,
// as it would have closed. SIGPIPE is ignored: a reader that goes away makes a write fail with
// EPIPE, reported as an error, rather than ending the program unannounced.
void PrepareStandardStreams();

// A stream buffer over a descriptor open for reading, read with read(2). A failed read throws
// std::system_error naming `name` and the system's reason, from the buffer itself: a caller that
// reads through rdbuf() gets it; through an istream it becomes badbit.
class TDescriptorInput : public std::streambuf {
 public:
  TDescriptorInput(int descriptor, std::string name)
      : descriptor_(descriptor), name_(std::move(name)) {}

 protected:
  int_type underflow() override;

 private:
  int descriptor_;
  std::string name_;
  std::array<char, 65536> buffer_;
};

// A stream buffer over a descriptor open for writing; every write goes straight to write(2),
// so nothing waits in a buffer. A failed write throws std::system_error naming `name` and the
// system's reason, as TDescriptorInput does.
class TDescriptorOutput : public std::streambuf {
 public:
  TDescriptorOutput(int descriptor, std::string name)
      : descriptor_(descriptor), name_(std::move(name)) {}

 protected:
  std::streamsize xsputn(const char* data, std::streamsize size) override;
  int_type overflow(int_type c) override;

 private:
  int descriptor_;
  std::string name_;
};

}  // namespace trellion
