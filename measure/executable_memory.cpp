#include "measure/executable_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "measure/file_descriptor.h"
#include "measure/system_error.h"

namespace trellion {
namespace {

constexpr std::uintptr_t LowLimit = std::uintptr_t{1} << 31;

// Throws OutOfMemory when `error` says memory ran out, else a std::system_error; `what` names the
// request that failed.
[[noreturn]] void throwMemoryError(const char* what, std::size_t size, int error) {
  const std::string request = std::string(what) + " (" + std::to_string(size) + " bytes)";
  if (error == ENOMEM) {
    throw OutOfMemory("Out of memory: could not allocate " + request + ".");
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
    ThrowSystemError(errno, "Could not make code executable");
  }
}

DualMappedCode::DualMappedCode(std::size_t size) : size_(roundUpToPages(size)) {
  constexpr const char* what = "kernel code memory";
  const TFileDescriptor memory(memfd_create("trellion-kernels", MFD_CLOEXEC));
  if (memory.get() < 0) throwMemoryError(what, size_, errno);
  if (ftruncate(memory.get(), static_cast<off_t>(size_)) != 0) {
    throwMemoryError(what, size_, errno == EFBIG || errno == EINVAL ? ENOMEM : errno);
  }
  void* writable = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, memory.get(), 0);
  if (writable == MAP_FAILED) throwMemoryError(what, size_, errno);
  try {
    executable_ = mapLow(size_, PROT_READ | PROT_EXEC, MAP_SHARED, memory.get(), what);
  } catch (...) {
    munmap(writable, size_);
    throw;
  }
  // The mappings keep the memory alive once the descriptor closes.
  writable_ = static_cast<std::uint8_t*>(writable);
}

DualMappedCode::~DualMappedCode() {
  munmap(executable_, size_);
  munmap(writable_, size_);
}

}  // namespace trellion
