#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "measure/patterns.h"
#include "measure/run.h"

namespace trellion {

// Stands in for the timing kernels: gives known tick counts and records every pass.
class TFakePasses {
 public:
  struct TPass {
    int pattern;
    std::int32_t memSize;  // MemSize while the pass ran
  };

  // The counts of the first (pass 0) and second (pass 1) pass of a pattern. The first holds
  // zeros, which count as no value, and counts above 2^31, which only an unsigned comparison
  // finds larger than the second pass's.
  static std::uint32_t Ticks(int pattern, int pass, int sample);
  // What the row of `pattern` must hold after both passes.
  static TTickSeries Minimum(int pattern);

  // A pass function feeding Ticks. Before it returns it calls `during` with the pass number,
  // counted from 1 over everything this object has measured.
  TPassFunction Function();

  std::function<void(int passNumber)> during;
  std::vector<TPass> passes;
};

}  // namespace trellion
