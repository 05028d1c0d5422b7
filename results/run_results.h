#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "measure/patterns.h"
#include "measure/run.h"
#include "results/run_context.h"

namespace trellion {

// The results of a run, as saved and loaded: the result store's contents and, where known, what
// the run knew of its machine.
struct TSavedResults {
  std::int32_t memSize = MinMemoryKB * 1024;
  std::array<TTickSeries, PatternCount> rows{};
  std::array<bool, PatternCount> measured{};
  std::array<TKernelFormId, PatternCount> forms{};  // the kernels that measured each row
  std::optional<TRunContext> context;
};

// The result store's contents, without context.
TSavedResults CopyResultStore();
// Replaces the store's contents; rows of patterns not measured become zero.
void LoadResultStore(const TSavedResults& saved);

}  // namespace trellion
