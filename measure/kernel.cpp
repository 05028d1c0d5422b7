#include "measure/kernel.h"

#include <array>
#include <cstring>
#include <stdexcept>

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

void WriteKernel(const TInstrPattern& pattern, std::int32_t memSize, int sample,
                 std::uint32_t dataBlockAddress, std::span<std::uint8_t> buffer,
                 const TKernelForm& form) {
  KernelBuilder builder(form, pattern, buffer, dataBlockAddress);
  const int step = kernelStep(memSize);
  for (int i = 0; i <= sample; ++i) builder.placeTail(sampleBodySize(step, pattern.InstrLen, i));
}

void RunKernels(const TKernelForm& form, const TInstrPattern& pattern, std::int32_t memSize,
                const TKernelCaller& caller, TTickSeries& T) {
  const int step = kernelStep(memSize);
  // The data block is the page behind the code: the kernels only read it, and one mapping costs
  // less than two where the system is slow to map memory.
  const std::size_t codeSize = roundUpToPages(static_cast<std::size_t>(memSize) + form.slack());
  DualMappedCode code(codeSize + DataBlockSize);
  const std::uint32_t dataBlock = code.executableAddress() + static_cast<std::uint32_t>(codeSize);
  KernelBuilder builder(form, pattern, code.writable().first(codeSize), dataBlock);
  const std::uint32_t timedEntry = code.executableAddress() + TimedEntry;
  const std::uint32_t warmEntry = code.executableAddress() + form.warmEntry;

  for (int i = 0; i < SampleCount; ++i) {
    builder.placeTail(sampleBodySize(step, pattern.InstrLen, i));
    caller.Call(warmEntry);
    caller.Call(warmEntry);
    T[i] = caller.Call(timedEntry);
  }
}

void MeasurePass(const TKernelForm& form, const std::uint8_t* Code, std::int32_t InstrLen,
                 std::int32_t Len, TTickSeries& T) {
  RequireRunsHere(form);
  const std::int32_t memSize = MemSize;
  const std::unique_ptr<TKernelCaller> caller = form.newCaller();
  RunKernels(form, TInstrPattern{Len, InstrLen, Code}, memSize, *caller, T);
}

}  // namespace trellion
