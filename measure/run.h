#pragma once

#include <cstdint>
#include <functional>

#include "measure/kernel.h"
#include "measure/patterns.h"

namespace trellion {

// Where a run stands after one pass.
struct TPassReport {
  int pattern;  // k, 0..5
  int pass;     // 1..passes
  int passes;   // passes per pattern
};

using TPassFunction = std::function<void(const TKernelForm& form, const std::uint8_t* Code,
                                         std::int32_t InstrLen, std::int32_t Len, TTickSeries& T)>;
using TAfterPass = std::function<void(const TPassReport&)>;

constexpr int DefaultPassesPerPattern = 2;
constexpr int MaxPassesPerPattern = 100;

// Memory sizes a run can have, in KB, and the one the window and the command line start from.
constexpr int MinMemoryKB = 4;
constexpr int MaxMemoryKB = 256;
constexpr int DefaultMemoryKB = 128;

// Folds a fresh pass into a stored row: each sample keeps the smaller count, unsigned, and a
// stored 0 counts as no value.
void MergeMinimum(TTickSeries& row, const TTickSeries& pass);

// The measurement run: MemSize := memoryKB × 1024, then for each pattern clears its row and merges
// `passes` passes with kernels of `form` into it, setting HasResults and ResultKernelForms and
// calling afterPass after every pass. afterPass may re-enter (dispatching events can start a
// nested run); every pass reads MemSize afresh. An exception from a pass or from afterPass ends
// the run there; rows merged so far stay.
void MeasureRun(int memoryKB, int passes, const TKernelForm& form, const TAfterPass& afterPass,
                const TPassFunction& measurePass = MeasurePass);

}  // namespace trellion
