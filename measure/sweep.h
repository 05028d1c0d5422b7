#pragma once

#include <cstdint>
#include <vector>

#include "measure/patterns.h"

namespace trellion {

// One kernel of a sweep: how large its loop body is and what one iteration of it executes.
struct TSweepSample {
  std::int32_t bodyBytes = 0;
  std::int32_t instructions = 0;  // executed per loop iteration

  bool operator==(const TSweepSample&) const = default;
};

// The kernels one pass measures, in the order it builds them; body sizes never shrink.
using TSweep = std::vector<TSweepSample>;

// Body-size increment between the samples of a linear sweep, in bytes.
constexpr int kernelStep(std::int32_t memSize) {
  return memSize / 512;
}

// The window's sweep: SampleCount bodies growing by kernelStep(memSize), each rounded down to
// whole instructions of `pattern`, so the last is memSize in whole instructions.
TSweep LinearSweep(std::int32_t memSize, const TInstrPattern& pattern);

// The largest body of a sweep; 0 for an empty one.
std::int32_t LargestBody(const TSweep& sweep);

}  // namespace trellion
