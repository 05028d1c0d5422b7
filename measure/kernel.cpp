#include "measure/kernel.h"

#include <array>
#include <cstring>
#include <mutex>

#include "measure/executable_memory.h"
#include "measure/ia32_gate.h"

namespace trellion {
namespace {

// Offsets 8..31. The iteration count (offset 10) and the data block address (offset 23) are
// written afterwards.
constexpr std::array<std::uint8_t, 24> KernelHead = {
    0x60,                          // 8:  pushad (timed entry)
    0xB9, 0x00, 0x00, 0x00, 0x00,  // 9:  mov ecx, TimedIterations
    0xEB, 0x06,                    // 14: jmp 22, over the warm-up entry
    0x60,                          // 16: pushad (warm-up entry)
    0xB9, 0x01, 0x00, 0x00, 0x00,  // 17: mov ecx, 1
    0xBE, 0x00, 0x00, 0x00, 0x00,  // 22: mov esi, data block
    0x89, 0xF7,                    // 27: mov edi, esi
    0x0F, 0x31,                    // 29: rdtsc
    0x50,                          // 31: push eax, the start reading's low half
};
constexpr int IterationCountOffset = 10;
constexpr int DataAddressOffset = 23;

// Behind the body at s = 32 + g. The jump distance (s + 3) is written per sample.
constexpr std::array<std::uint8_t, KernelTailSize> KernelTail = {
    0x49,                                // s:      dec ecx
    0x0F, 0x85, 0x00, 0x00, 0x00, 0x00,  // s + 1:  jnz 32
    0x0F, 0x31,                          // s + 7:  rdtsc
    0x5A,                                // s + 9:  pop edx
    0x29, 0xD0,                          // s + 10: sub eax, edx (ticks modulo 2^32)
    0x89, 0x44, 0x24, 0x1C,              // s + 12: mov [esp+1Ch], eax, into popad's EAX slot
    0x61,                                // s + 16: popad
    0xC3,                                // s + 17: ret
};
constexpr int JumpDistanceOffset = 3;
// The jump counts from the end of the JNZ, 7 bytes into the tail, back to offset 32.
constexpr int JumpEndInTail = 7;

void putLittleEndian32(std::span<std::uint8_t> buffer, std::size_t offset, std::uint32_t value) {
  for (int byte = 0; byte < 4; ++byte)
    buffer[offset + byte] = static_cast<std::uint8_t>(value >> (8 * byte));
}

// Builds the kernels of one pass in order: each sample extends the previous body by whole pattern
// copies and moves the tail behind it, so a pass costs one forward fill of the buffer.
class KernelBuilder {
 public:
  KernelBuilder(const TInstrPattern& pattern, std::span<std::uint8_t> buffer,
                std::uint32_t dataBlockAddress)
      : pattern_(pattern), buffer_(buffer) {
    write(0, std::span<const std::uint8_t>(NopRun));
    write(KernelHeadOffset, KernelHead);
    putLittleEndian32(buffer_, IterationCountOffset, TimedIterations);
    putLittleEndian32(buffer_, DataAddressOffset, dataBlockAddress);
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
    write(tail, KernelTail);
    putLittleEndian32(buffer_, static_cast<std::size_t>(tail + JumpDistanceOffset),
                      static_cast<std::uint32_t>(-(bodySize + JumpEndInTail)));
  }

 private:
  static constexpr std::array<std::uint8_t, 8> NopRun = {0x90, 0x90, 0x90, 0x90,
                                                         0x90, 0x90, 0x90, 0x90};

  void write(int offset, std::span<const std::uint8_t> bytes) {
    if (static_cast<std::size_t>(offset) + bytes.size() > buffer_.size()) {
      throw std::out_of_range("kernel code runs past the end of its buffer");
    }
    std::memcpy(buffer_.data() + offset, bytes.data(), bytes.size());
  }

  const TInstrPattern& pattern_;
  std::span<std::uint8_t> buffer_;
  int fill_ = KernelBodyOffset;
};

}  // namespace

Ia32Unsupported::Ia32Unsupported()
    : std::runtime_error(
          "This system cannot run 32-bit x86 code, so there is nothing to measure. Trellion needs "
          "an x86-64 processor and a Linux kernel with IA-32 emulation enabled.") {}

double KernelTicks(const TTickSeries& T) {
  double ticks = 0;
  for (std::uint32_t t : T) ticks += t;
  return ticks * IterationsPerSample / TimedIterations;
}

void WriteKernel(const TInstrPattern& pattern, std::int32_t memSize, int sample,
                 std::uint32_t dataBlockAddress, std::span<std::uint8_t> buffer) {
  KernelBuilder builder(pattern, buffer, dataBlockAddress);
  const int step = kernelStep(memSize);
  for (int i = 0; i <= sample; ++i) builder.placeTail(sampleBodySize(step, pattern.InstrLen, i));
}

namespace {
std::mutex ia32SupportMutex;
std::optional<bool> ia32Support;  // the probe's answer, once known
}  // namespace

bool Ia32Supported() {
  const std::lock_guard lock(ia32SupportMutex);
  if (!ia32Support) ia32Support = ProbeIa32Support();
  return *ia32Support;
}

void RequireIa32Support() {
  if (!Ia32Supported()) throw Ia32Unsupported();
}

void OverrideIa32SupportForTesting(std::optional<bool> supported) {
  const std::lock_guard lock(ia32SupportMutex);
  ia32Support = supported;
}

void MeasurePass(const std::uint8_t* Code, std::int32_t InstrLen, std::int32_t Len,
                 TTickSeries& T) {
  RequireIa32Support();
  const std::int32_t memSize = MemSize;
  const int step = kernelStep(memSize);
  const TInstrPattern pattern{Len, InstrLen, Code};

  DualMappedCode code(static_cast<std::size_t>(memSize) + KernelSlack);
  const LowMemory dataBlock(DataBlockSize);
  const Ia32Gate gate;
  KernelBuilder builder(pattern, code.writable(), dataBlock.address());
  const std::uint32_t timedEntry = code.executableAddress() + TimedEntry;
  const std::uint32_t warmEntry = code.executableAddress() + WarmEntry;

  for (int i = 0; i < SampleCount; ++i) {
    builder.placeTail(sampleBodySize(step, InstrLen, i));
    gate.Call(warmEntry);
    gate.Call(warmEntry);
    T[i] = gate.Call(timedEntry);
  }
}

}  // namespace trellion
