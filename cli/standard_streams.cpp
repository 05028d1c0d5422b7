#include "cli/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "measure/system_error.h"

namespace trellion {

void PrepareStandardStreams() {
  for (const int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is the one that is closed.
    const int wrongWay = descriptor == STDIN_FILENO ? O_WRONLY : O_RDONLY;
    if (open("/dev/null", wrongWay) != descriptor) {
      ThrowSystemError(errno, "cannot hold a closed standard stream");
    }
  }
  std::signal(SIGPIPE, SIG_IGN);
}

TDescriptorInput::int_type TDescriptorInput::underflow() {
  for (;;) {
    const ssize_t count = read(descriptor_, buffer_.data(), buffer_.size());
    if (count > 0) {
      setg(buffer_.data(), buffer_.data(), buffer_.data() + count);
      return traits_type::to_int_type(buffer_[0]);
    }
    if (count == 0) return traits_type::eof();
    if (errno != EINTR) {
      ThrowSystemError(errno, "cannot read " + name_);
    }
  }
}

std::streamsize TDescriptorOutput::xsputn(const char* data, std::streamsize size) {
  std::streamsize written = 0;
  while (written < size) {
    const ssize_t count = write(descriptor_, data + written, static_cast<size_t>(size - written));
    if (count >= 0) {
      written += count;
    } else if (errno != EINTR) {
      ThrowSystemError(errno, "cannot write to " + name_);
    }
  }
  return written;
}

TDescriptorOutput::int_type TDescriptorOutput::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char byte = traits_type::to_char_type(c);
  xsputn(&byte, 1);
  return c;
}

}  // namespace trellion
