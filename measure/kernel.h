#pragma once

#include <cstdint>
#include <span>

#include "measure/executable_memory.h"
#include "measure/kernel_form.h"
#include "measure/patterns.h"

namespace trellion {

constexpr int DataBlockSize = 4096;  // bytes; the load patterns read its first 16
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

// Body size of sample i of pattern k in a run at `memSize`.
inline int patternBodySize(std::int32_t memSize, int pattern, int sample) {
  return sampleBodySize(kernelStep(memSize), Patterns[pattern].InstrLen, sample);
}

// Writes the kernel of one sample exactly as a pass leaves it in its code buffer, by running the
// pass's fill from sample 0 up to `sample`. `buffer` must hold memSize + form.slack() bytes.
void WriteKernel(const TInstrPattern& pattern, std::int32_t memSize, int sample,
                 std::uint32_t dataBlockAddress, std::span<std::uint8_t> buffer,
                 const TKernelForm& form = Ia32Kernels);

// One pass at `memSize` with `caller` making the calls: for each of the 513 samples builds the
// kernel, calls its warm-up entry twice and its timed entry once, and stores the timed entry's
// result in T. Throws OutOfMemory.
void RunKernels(const TKernelForm& form, const TInstrPattern& pattern, std::int32_t memSize,
                const TKernelCaller& caller, TTickSeries& T);

// Measures one pattern at the current MemSize with kernels of `form`, through the form's own
// caller. Throws KernelFormUnsupported where the form cannot run, or OutOfMemory.
void MeasurePass(const TKernelForm& form, const std::uint8_t* Code, std::int32_t InstrLen,
                 std::int32_t Len, TTickSeries& T);

}  // namespace trellion
