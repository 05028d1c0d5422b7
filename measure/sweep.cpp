#include "measure/sweep.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace trellion {

TSweep LinearSweep(std::int32_t memSize, const TInstrPattern& pattern) {
  const int step = KernelStep(memSize);
  TSweep sweep(SampleCount);
  for (int i = 0; i < SampleCount; ++i) {
    const int size = i * step;
    sweep[i] = StraightLineSample(size - size % pattern.InstrLen, pattern.InstrLen);
  }
  return sweep;
}

std::vector<std::int64_t> LogSpaced(std::int64_t first, std::int64_t last, int perOctave) {
  if (perOctave < MinPerOctave || perOctave > MaxPerOctave) {
    throw std::invalid_argument("a sweep takes " + std::to_string(MinPerOctave) + " to " +
                                std::to_string(MaxPerOctave) + " sizes per doubling, not " +
                                std::to_string(perOctave));
  }
  std::vector<std::int64_t> values;
  for (int j = 0;; ++j) {
    // Whole octaves exactly, so that first × 2^n is a value of every sweep that reaches it.
    const std::int64_t value = j % perOctave == 0
                                   ? first << (j / perOctave)
                                   : std::llround(static_cast<double>(first) *
                                                  std::exp2(static_cast<double>(j) / perOctave));
    if (value > last) return values;
    values.push_back(value);
  }
}

TSweep LogSweep(std::int64_t maxBytes, int perOctave, const TInstrPattern& pattern) {
  if (!FitsLogSweep(maxBytes)) {
    throw std::invalid_argument("a sweep's largest body is " + std::to_string(MinLogSweepBytes) +
                                " to " + std::to_string(MaxLogSweepBytes) + " bytes, not " +
                                std::to_string(maxBytes));
  }
  TSweep sweep;
  for (const std::int64_t size : LogSpaced(LogSweepFirstBytes, maxBytes, perOctave)) {
    const auto body = static_cast<std::int32_t>(size - size % pattern.InstrLen);
    if (sweep.empty() || body > sweep.back().bodyBytes) {
      sweep.push_back(StraightLineSample(body, pattern.InstrLen));
    }
  }
  return sweep;
}

std::int32_t LargestBody(const TSweep& sweep) {
  std::int32_t largest = 0;
  for (const TSweepSample& sample : sweep) largest = std::max(largest, sample.bodyBytes);
  return largest;
}

}  // namespace trellion
