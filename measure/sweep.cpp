#include "measure/sweep.h"

namespace trellion {

TSweep LinearSweep(std::int32_t memSize, const TInstrPattern& pattern) {
  const int step = kernelStep(memSize);
  TSweep sweep(SampleCount);
  for (int i = 0; i < SampleCount; ++i) {
    const int size = i * step;
    const int body = size - size % pattern.InstrLen;
    sweep[i] = {body, body / pattern.InstrLen};
  }
  return sweep;
}

std::int32_t LargestBody(const TSweep& sweep) {
  return sweep.empty() ? 0 : sweep.back().bodyBytes;
}

}  // namespace trellion
