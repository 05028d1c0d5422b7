#include "measure/executable_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

namespace trellion {
namespace {

constexpr std::uintptr_t LowLimit = std::uintptr_t{1} << 31;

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

void throwMemoryError(const char* what, std::size_t size, int error) {
  const std::string request = std::string(what) + " (" + std::to_string(size) + " bytes)";
  if (error == ENOMEM) {
    throw OutOfMemory("Out of memory: could not allocate " + request + ".");
  }
  throw std::system_error(error, std::generic_category(), "Could not allocate " + request);
}

LowMemory::LowMemory(std::size_t size)
    : data_(mapLow(roundUpToPages(size), PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, "memory below 2 GiB")),
      size_(roundUpToPages(size)) {}

LowMemory::~LowMemory() {
  if (data_) munmap(data_, size_);
}

LowMemory::LowMemory(LowMemory&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

LowMemory& LowMemory::operator=(LowMemory&& other) noexcept {
  if (this != &other) {
    if (data_) munmap(data_, size_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

void LowMemory::makeExecutable() {
  if (mprotect(data_, size_, PROT_READ | PROT_EXEC) != 0) {
    throw std::system_error(errno, std::generic_category(), "Could not make code executable");
  }
}

DualMappedCode::DualMappedCode(std::size_t size) : size_(roundUpToPages(size)) {
  const int fd = memfd_create("trellion-kernels", MFD_CLOEXEC);
  if (fd < 0) throwMemoryError("kernel code memory", size_, errno);
  if (ftruncate(fd, static_cast<off_t>(size_)) != 0) {
    const int error = errno;
    close(fd);
    throwMemoryError("kernel code memory", size_,
                     error == EFBIG || error == EINVAL ? ENOMEM : error);
  }
  void* writable = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (writable == MAP_FAILED) {
    const int error = errno;
    close(fd);
    throwMemoryError("kernel code memory", size_, error);
  }
  try {
    executable_ = mapLow(size_, PROT_READ | PROT_EXEC, MAP_SHARED, fd, "kernel code memory");
  } catch (...) {
    munmap(writable, size_);
    close(fd);
    throw;
  }
  close(fd);  // the mappings keep the memory alive
  writable_ = static_cast<std::uint8_t*>(writable);
}

DualMappedCode::~DualMappedCode() {
  munmap(executable_, size_);
  munmap(writable_, size_);
}

}  // namespace trellion
