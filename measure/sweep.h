#pragma once

#include <cstdint>
#include <vector>

#include "measure/patterns.h"

namespace trellion {

// Loop iterations of the timed run of a body up to LargeBodyBytes; the warm-up runs take one.
constexpr std::uint32_t TimedIterations = 10;
// Bodies above this many bytes run fewer timed iterations, so the largest cost no more time than
// needed: ⌈LargeBodyIterationBytes ÷ body⌉, at least MinTimedIterations.
constexpr std::int64_t LargeBodyBytes = 1677721;  // 1.6 MiB
constexpr std::int64_t LargeBodyIterationBytes = std::int64_t{16} << 20;
constexpr std::uint32_t MinTimedIterations = 2;

// The timed iterations of a body of `bodyBytes`.
constexpr std::uint32_t TimedIterationsFor(std::int64_t bodyBytes) {
  if (bodyBytes <= LargeBodyBytes) return TimedIterations;
  const std::int64_t iterations = (LargeBodyIterationBytes + bodyBytes - 1) / bodyBytes;
  return iterations < MinTimedIterations ? MinTimedIterations
                                         : static_cast<std::uint32_t>(iterations);
}

// One kernel of a sweep: how large its loop body is, what one iteration of it executes and how
// many iterations its timed run makes.
struct TSweepSample {
  std::int32_t bodyBytes = 0;
  // executed per loop iteration: in a jump chain, its jumps, one instruction each
  std::int32_t instructions = 0;
  std::uint32_t iterations = TimedIterations;

  bool operator==(const TSweepSample&) const = default;
};

// A body of `bodyBytes` of straight-line instructions of `instrLen` bytes each.
constexpr TSweepSample StraightLineSample(std::int32_t bodyBytes, std::int32_t instrLen) {
  return {bodyBytes, bodyBytes / instrLen, TimedIterationsFor(bodyBytes)};
}

// The kernels of one pass, in order of body size; a pass may measure them in another order.
using TSweep = std::vector<TSweepSample>;

// Body-size increment between the samples of a linear sweep, in bytes.
constexpr int KernelStep(std::int32_t memSize) {
  return memSize / 512;
}

// The window's sweep: SampleCount bodies growing by KernelStep(memSize), each rounded down to
// whole instructions of `pattern`, so the last is memSize in whole instructions.
TSweep LinearSweep(std::int32_t memSize, const TInstrPattern& pattern);

// Bounds of a log-spaced sweep: its smallest body, and the range of its largest.
constexpr std::int64_t LogSweepFirstBytes = 1024;
constexpr std::int64_t MinLogSweepBytes = 2 * 1024;
constexpr std::int64_t MaxLogSweepBytes = std::int64_t{1} << 30;
// Whether `maxBytes` may be a sweep's largest body.
constexpr bool FitsLogSweep(std::int64_t maxBytes) {
  return maxBytes >= MinLogSweepBytes && maxBytes <= MaxLogSweepBytes;
}
constexpr std::int64_t DefaultLogSweepBytes = std::int64_t{64} << 20;
constexpr int MinPerOctave = 1;
constexpr int MaxPerOctave = 64;
constexpr int DefaultPerOctave = 8;

// Bodies from LogSweepFirstBytes to `maxBytes`, `perOctave` sizes per doubling (1 KiB × 2^(j /
// perOctave) to the nearest byte), each then rounded down to whole instructions of `pattern`; a
// size that rounds to its predecessor's is left out. Throws std::invalid_argument outside the
// bounds above.
// first × 2^(j / perOctave) rounded, for j = 0, 1, … up to `last`, whole doublings exactly;
// repeats are kept. Throws std::invalid_argument for perOctave outside MinPerOctave to
// MaxPerOctave.
std::vector<std::int64_t> LogSpaced(std::int64_t first, std::int64_t last, int perOctave);

TSweep LogSweep(std::int64_t maxBytes, int perOctave, const TInstrPattern& pattern);

// The largest body of a sweep in any order; 0 for an empty one.
std::int32_t LargestBody(const TSweep& sweep);

}  // namespace trellion
