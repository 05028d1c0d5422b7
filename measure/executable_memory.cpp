#include "measure/executable_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

#include "measure/system_error.h"

// The system's headers may predate the refusal; the numbers are the kernel's.
#ifndef PR_SET_MDWE
#define PR_SET_MDWE 65
#define PR_GET_MDWE 66
#define PR_MDWE_REFUSE_EXEC_GAIN (1UL << 0)
#endif

namespace trellion {
namespace {

constexpr std::uintptr_t LowLimit = std::uintptr_t{1} << 31;

// Throws TOutOfMemory when `error` says memory ran out, else a std::system_error; `what` names the
// request that failed.
[[noreturn]] void throwMemoryError(const char* what, std::size_t size, int error) {
  const std::string request = std::string(what) + " (" + std::to_string(size) + " bytes)";
  if (error == ENOMEM) {
    throw TOutOfMemory("Out of memory: could not allocate " + request + ".");
  }
  ThrowSystemError(error, "Could not allocate " + request);
}

// Maps below 2 GiB; the kernel honours MAP_32BIT only on x86-64, so the result is checked.
std::uint8_t* mapLow(std::size_t size, int protection, int flags, int fd, const char* what) {
  void* address = mmap(nullptr, size, protection, flags | MAP_32BIT, fd, 0);
  if (address == MAP_FAILED) throwMemoryError(what, size, errno);
  if (reinterpret_cast<std::uintptr_t>(address) + size > LowLimit) {
    munmap(address, size);
    throwMemoryError(what, size, ENOMEM);
  }
  return static_cast<std::uint8_t*>(address);
}

}  // namespace

TLowMemory::TLowMemory(std::size_t size)
    : data_(mapLow(RoundUpToPages(size), PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, "memory below 2 GiB")),
      size_(RoundUpToPages(size)) {}

TLowMemory::~TLowMemory() {
  if (data_) munmap(data_, size_);
}

TLowMemory::TLowMemory(TLowMemory&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

TLowMemory& TLowMemory::operator=(TLowMemory&& other) noexcept {
  if (this != &other) {
    if (data_) munmap(data_, size_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

TCodeMemory::TCodeMemory(std::size_t size)
    : file_(memfd_create("trellion-kernels", MFD_CLOEXEC)), size_(RoundUpToPages(size)) {
  constexpr const char* what = "kernel code memory";
  if (file_.get() < 0) throwMemoryError(what, size_, errno);
  if (ftruncate(file_.get(), static_cast<off_t>(size_)) != 0) {
    throwMemoryError(what, size_, errno == EFBIG || errno == EINVAL ? ENOMEM : errno);
  }
  executable_ = mapLow(size_, PROT_READ | PROT_EXEC, MAP_SHARED, file_.get(), what);
}

void TCodeMemory::Allocate() const {
  int error = 0;
  do {
    error = posix_fallocate(file_.get(), 0, static_cast<off_t>(size_));
  } while (error == EINTR);
  if (error != 0) throwMemoryError("kernel code memory", size_, error == ENOSPC ? ENOMEM : error);
}

TCodeMemory::~TCodeMemory() {
  munmap(executable_, size_);
}

void TCodeMemory::Write(std::size_t offset, std::span<const std::uint8_t> bytes) const {
  if (offset > size_ || bytes.size() > size_ - offset) {
    throw std::out_of_range("kernel code runs past the end of its memory");
  }
  while (!bytes.empty()) {
    const ssize_t written =
        pwrite(file_.get(), bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      const int error = written == 0 || errno == ENOSPC ? ENOMEM : errno;
      throwMemoryError("kernel code", bytes.size(), error);
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
    offset += static_cast<std::size_t>(written);
  }
}

bool RefuseWritableExecutableMemory() {
  // Qt compiles regular expressions (a file dialog's name filters, for one) to code it maps
  // writable and executable; without its JIT it interprets them, kernel refusal or not.
  setenv("QT_ENABLE_REGEXP_JIT", "0", 1);
  // A kernel before 6.3 answers EINVAL, and one where a parent turned the refusal on with other
  // flags EPERM; either way what counts is whether the refusal is on now.
  prctl(PR_SET_MDWE, PR_MDWE_REFUSE_EXEC_GAIN, 0L, 0L, 0L);
  return WritableExecutableMemoryRefused();
}

bool WritableExecutableMemoryRefused() {
  const int flags = prctl(PR_GET_MDWE, 0L, 0L, 0L, 0L);
  return flags > 0 && (flags & PR_MDWE_REFUSE_EXEC_GAIN) != 0;
}

}  // namespace trellion
