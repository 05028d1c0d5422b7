#pragma once

#include <optional>

#include "measure/result_store.h"
#include "measure/settle.h"
#include "results/run_context.h"

namespace trellion {

// A run as its reports present it, fresh from the kernels or read from a file: the results and,
// where known, what the run knew of its machine.
struct TRunResults : TResultStore {
  std::optional<TRunContext> context;
};

// How steady the run's readings were, by the rule it settled by.
inline std::optional<TSteadiness> RunSteadiness(const TRunResults& results) {
  return SteadinessOf(results, results.context ? results.context->minTimeSeconds : 0);
}

}  // namespace trellion
