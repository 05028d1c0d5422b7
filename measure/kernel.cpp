#include "measure/kernel.h"

#include <array>
#include <cstring>
#include <stdexcept>
#include <string>

namespace trellion {
namespace {

void putLittleEndian32(std::span<std::uint8_t> buffer, std::size_t offset, std::uint32_t value) {
  for (int byte = 0; byte < 4; ++byte)
    buffer[offset + byte] = static_cast<std::uint8_t>(value >> (8 * byte));
}

// Builds the kernels of one pass in order: each sample extends the previous body by whole pattern
// copies and moves the tail behind it, so a pass costs one forward fill of the buffer.
class KernelBuilder {
 public:
  KernelBuilder(const TKernelForm& form, const TInstrPattern& pattern,
                std::span<std::uint8_t> buffer, std::uint32_t dataBlockAddress)
      : form_(form), pattern_(pattern), buffer_(buffer) {
    write(TimedEntry, NopRun);
    write(KernelHeadOffset, form_.head);
    putLittleEndian32(buffer_, form_.iterationCountAt, TimedIterations);
    putLittleEndian32(buffer_, form_.dataAddressAt, dataBlockAddress);
  }

  // Makes the buffer hold the kernel with a body of `bodySize` bytes; sizes must not shrink.
  void placeTail(int bodySize) {
    const int tail = KernelBodyOffset + bodySize;
    const std::span<const std::uint8_t> copy(pattern_.Code, static_cast<std::size_t>(pattern_.Len));
    while (fill_ < tail) {
      write(fill_, copy);
      fill_ += pattern_.Len;
    }
    // The last copy ran into the tail's place; the next sample writes it again.
    if (fill_ > tail) fill_ -= pattern_.Len;
    write(tail, form_.tail);
    // The loop jumps back to the body's first byte, counting from the end of the jump.
    const int distance = KernelBodyOffset - (tail + form_.jumpEndAt);
    putLittleEndian32(buffer_, static_cast<std::size_t>(tail + form_.jumpDistanceAt),
                      static_cast<std::uint32_t>(distance));
  }

 private:
  static constexpr std::array<std::uint8_t, KernelHeadOffset - TimedEntry> NopRun = {
      0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90};

  void write(int offset, std::span<const std::uint8_t> bytes) {
    if (static_cast<std::size_t>(offset) + bytes.size() > buffer_.size()) {
      throw std::out_of_range("kernel code runs past the end of its buffer");
    }
    std::memcpy(buffer_.data() + offset, bytes.data(), bytes.size());
  }

  const TKernelForm& form_;
  const TInstrPattern& pattern_;
  std::span<std::uint8_t> buffer_;
  int fill_ = KernelBodyOffset;
};

}  // namespace

double KernelTicks(const TTickSeries& T) {
  double ticks = 0;
  for (std::uint32_t t : T) ticks += t;
  return ticks * IterationsPerSample / TimedIterations;
}

void WriteKernel(const TInstrPattern& pattern, const TSweep& sweep, int sample,
                 std::uint32_t dataBlockAddress, std::span<std::uint8_t> buffer,
                 const TKernelForm& form) {
  if (sample < 0 || static_cast<std::size_t>(sample) >= sweep.size()) {
    throw std::out_of_range("sample " + std::to_string(sample) + " is not in the sweep");
  }
  KernelBuilder builder(form, pattern, buffer, dataBlockAddress);
  for (int i = 0; i <= sample; ++i) builder.placeTail(sweep[i].bodyBytes);
}

void WriteKernel(const TInstrPattern& pattern, std::int32_t memSize, int sample,
                 std::uint32_t dataBlockAddress, std::span<std::uint8_t> buffer,
                 const TKernelForm& form) {
  WriteKernel(pattern, LinearSweep(memSize, pattern), sample, dataBlockAddress, buffer, form);
}

void RunKernels(const TKernelForm& form, const TInstrPattern& pattern, const TSweep& sweep,
                const TKernelCaller& caller, TTickSeries& T) {
  // The data block is the page behind the code: the kernels only read it, and one mapping costs
  // less than two where the system is slow to map memory.
  const std::size_t codeSize =
      roundUpToPages(static_cast<std::size_t>(LargestBody(sweep)) + form.slack());
  DualMappedCode code(codeSize + DataBlockSize);
  const std::uint32_t dataBlock = code.executableAddress() + static_cast<std::uint32_t>(codeSize);
  KernelBuilder builder(form, pattern, code.writable().first(codeSize), dataBlock);
  const std::uint32_t timedEntry = code.executableAddress() + TimedEntry;
  const std::uint32_t warmEntry = code.executableAddress() + form.warmEntry;

  T.assign(sweep.size(), 0);
  for (std::size_t i = 0; i < sweep.size(); ++i) {
    builder.placeTail(sweep[i].bodyBytes);
    caller.Call(warmEntry);
    caller.Call(warmEntry);
    T[i] = caller.Call(timedEntry);
  }
}

void MeasurePass(const TKernelForm& form, const TInstrPattern& pattern, const TSweep& sweep,
                 TTickSeries& T) {
  RequireRunsHere(form);
  const std::unique_ptr<TKernelCaller> caller = form.newCaller();
  RunKernels(form, pattern, sweep, *caller, T);
}

}  // namespace trellion
