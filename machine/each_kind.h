#pragma once

#include <optional>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "results/run_context.h"

namespace trellion {

// One run of a request: the processor it is kept on, if any, and its kind of core where it is
// the run of one kind among several.
struct TPlannedRun {
  std::optional<int> processor;
  std::optional<TCoreKind> kind;
};

// The runs of --cpu each-kind.
struct TEachKindPlan {
  std::vector<TPlannedRun> runs;   // in hwloc's order of kinds
  std::vector<TCoreKind> skipped;  // kinds none of whose processors this process may use
  std::string note;  // where the machine has one kind or hwloc knows none: why there is one run
};

// A run on the first usable processor of each kind of core of `topology`, in hwloc's order (by
// efficiency, the most power-efficient first); where there is one kind or hwloc knows none, one
// run on the first usable processor. Throws std::runtime_error where no processor is usable.
TEachKindPlan PlanEachKind(const TMachineTopology& topology);

// Says for each skipped kind that it was skipped and why; empty for none.
std::string SkippedKindsText(const std::vector<TCoreKind>& skipped);

}  // namespace trellion
