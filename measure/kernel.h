#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include "measure/patterns.h"

namespace trellion {

// Kernel layout, in bytes from the first byte of the code buffer (a page boundary).
constexpr int TimedEntry = 0;        // 8 NOPs, then the head with ECX = 10
constexpr int WarmEntry = 16;        // inside the head, with ECX = 1
constexpr int KernelHeadOffset = 8;  // the 24-byte head runs from 8 to 31
constexpr int KernelBodyOffset = 32;
constexpr int KernelTailSize = 18;
// Usable bytes beyond MemSize: 8 NOPs, the 24-byte head and the 18-byte tail.
constexpr int KernelSlack = 50;
constexpr int DataBlockSize = 4096;
// Loop iterations of the timed run; the warm-up runs take one.
constexpr std::uint32_t TimedIterations = 10;
// Loop iterations one sample runs in all: the timed run and two warm-up runs of one each.
constexpr std::uint32_t IterationsPerSample = TimedIterations + 2;

// Ticks a pass spent inside its kernels, from the timed counts: each covers TimedIterations of
// the IterationsPerSample iterations its sample ran.
double KernelTicks(const TTickSeries& T);

// Body-size increment between samples, in bytes.
constexpr int kernelStep(std::int32_t memSize) {
  return memSize / 512;
}

// Body size of sample i: i steps, rounded down to whole instructions.
constexpr int sampleBodySize(int step, int instrLen, int sample) {
  const int size = sample * step;
  return size - size % instrLen;
}

// Thrown when memory for kernels cannot be had.
class OutOfMemory : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Thrown when this system cannot execute 32-bit x86 code.
class Ia32Unsupported : public std::runtime_error {
 public:
  Ia32Unsupported();
};

// Writes the kernel of one sample exactly as a pass leaves it in its code buffer, by running the
// pass's fill from sample 0 up to `sample`. `buffer` must hold memSize + KernelSlack bytes.
void WriteKernel(const TInstrPattern& pattern, std::int32_t memSize, int sample,
                 std::uint32_t dataBlockAddress, std::span<std::uint8_t> buffer);

// Measures one pattern at the current MemSize: for each of the 513 samples builds the kernel,
// runs it twice to warm up and once timed, and stores the timed tick count in T.
// Throws OutOfMemory or Ia32Unsupported.
void MeasurePass(const std::uint8_t* Code, std::int32_t InstrLen, std::int32_t Len, TTickSeries& T);

// Whether 32-bit code runs here. Probes once, in a child process, on first use.
bool Ia32Supported();
// Throws Ia32Unsupported unless Ia32Supported().
void RequireIa32Support();
// Replaces the probe's answer (nullopt: probe again) so that callers can exercise the
// unsupported-system path on any machine.
void OverrideIa32SupportForTesting(std::optional<bool> supported);

}  // namespace trellion
