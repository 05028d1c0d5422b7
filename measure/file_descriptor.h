#pragma once

#include <unistd.h>

namespace trellion {

// Owns one open file descriptor and closes it on every way out. A negative number owns nothing,
// so the result of a failed open() can be held before it is checked.
class TFileDescriptor {
 public:
  TFileDescriptor() = default;
  explicit TFileDescriptor(int descriptor) : descriptor_(descriptor) {}
  ~TFileDescriptor() { reset(); }
  TFileDescriptor(TFileDescriptor&& other) noexcept : descriptor_(other.release()) {}
  TFileDescriptor& operator=(TFileDescriptor&& other) noexcept {
    reset(other.release());
    return *this;
  }
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;

  int get() const { return descriptor_; }
  // Hands the descriptor to the caller, who must close it; for a caller that needs close()'s
  // own result, which the destructor cannot report.
  int release() {
    const int descriptor = descriptor_;
    descriptor_ = -1;
    return descriptor;
  }

 private:
  void reset(int descriptor = -1) {
    if (descriptor_ >= 0) close(descriptor_);
    descriptor_ = descriptor;
  }

  int descriptor_ = -1;
};

}  // namespace trellion
