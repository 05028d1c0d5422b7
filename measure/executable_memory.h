#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "measure/file_descriptor.h"

namespace trellion {

// Thrown when memory for kernels cannot be had.
class TOutOfMemory : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

constexpr std::size_t PageSize = 4096;

constexpr std::size_t RoundUpToPages(std::size_t size) {
  return (size + PageSize - 1) / PageSize * PageSize;
}

// Page-aligned anonymous memory in the low 2 GiB, so that 32-bit code reaches it and 64-bit code
// can address it with a sign-extended 32-bit displacement. Readable and writable, never
// executable: code goes in TCodeMemory.
class TLowMemory {
 public:
  explicit TLowMemory(std::size_t size);
  ~TLowMemory();
  TLowMemory(TLowMemory&& other) noexcept;
  TLowMemory& operator=(TLowMemory&& other) noexcept;
  TLowMemory(const TLowMemory&) = delete;
  TLowMemory& operator=(const TLowMemory&) = delete;

  std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::uint32_t address() const {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(data_));
  }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// Code memory: a file in memory that is written through its descriptor and run through one
// read-and-execute view in the low 2 GiB. No view of it is ever writable, and its view is
// executable from the start, so no mapping ever gains execute later (which a kernel refusing
// writable-and-executable memory forbids). As only the running view maps its pages, they are
// resident once, not once per view.
class TCodeMemory {
 public:
  explicit TCodeMemory(std::size_t size);
  ~TCodeMemory();
  TCodeMemory(const TCodeMemory&) = delete;
  TCodeMemory& operator=(const TCodeMemory&) = delete;

  std::size_t size() const { return size_; }
  std::uint32_t executableAddress() const {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(executable_));
  }
  // The code at `offset` of the executable view, as a function of type `TFunction`.
  template <typename TFunction>
  TFunction* entry(std::size_t offset = 0) const {
    return reinterpret_cast<TFunction*>(executable_ + offset);
  }
  // Puts `bytes` at `offset`; the executable view sees them at once. Throws std::out_of_range past
  // the end, TOutOfMemory where the system has no room for the pages.
  void Write(std::size_t offset, std::span<const std::uint8_t> bytes) const;
  // Gives the file all its pages now, so that memory that is short shows here rather than
  // part-way through a run. Throws TOutOfMemory.
  void Allocate() const;

 private:
  TFileDescriptor file_;
  std::uint8_t* executable_ = nullptr;
  std::size_t size_ = 0;
};

// Asks the kernel to refuse this process, and the processes it starts, any memory that is
// writable and executable at once and any mapping that gains execute later (Linux 6.3 on), so
// that no library can map such memory behind the program's back, and turns off Qt's compiling of
// regular expressions to such memory. Every program calls it at start, before anything else.
// Where the kernel does not offer the refusal, nothing more changes and nothing is said. Returns
// whether the refusal is on.
bool RefuseWritableExecutableMemory();
// Whether the kernel refuses this process writable-and-executable memory.
bool WritableExecutableMemoryRefused();

}  // namespace trellion
