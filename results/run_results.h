#pragma once

#include <optional>

#include "measure/result_store.h"
#include "results/run_context.h"

namespace trellion {

// A run as its reports present it, fresh from the kernels or read from a file: the results and,
// where known, what the run knew of its machine.
struct TRunResults : TResultStore {
  std::optional<TRunContext> context;
};

}  // namespace trellion
