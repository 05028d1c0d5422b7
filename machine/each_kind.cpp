#include "machine/each_kind.h"

#include <stdexcept>

namespace trellion {

TEachKindPlan PlanEachKind(const TMachineTopology& topology) {
  const std::vector<TMachineCoreKind> kinds = topology.CoreKinds();
  TEachKindPlan plan;
  if (kinds.size() < 2) {
    const int processor = topology.FirstUsableProcessor();
    plan.runs.push_back({processor, std::nullopt});
    plan.note = std::string(kinds.empty() ? "hwloc knows no kinds of core on this machine"
                                          : "this machine has one kind of core") +
                ", so --cpu each-kind measures once, on processor " + std::to_string(processor);
    return plan;
  }
  for (const TMachineCoreKind& kind : kinds) {
    if (kind.firstUsable) {
      plan.runs.push_back({kind.firstUsable, kind.kind});
    } else {
      plan.skipped.push_back(kind.kind);
    }
  }
  if (plan.runs.empty()) {
    throw std::runtime_error("no kind of core has a processor that this process may use:\n" +
                             SkippedKindsText(plan.skipped));
  }
  return plan;
}

std::string SkippedKindsText(const std::vector<TCoreKind>& skipped) {
  std::string text;
  for (const TCoreKind& kind : skipped) {
    text += "Skipped " + CoreKindText(kind) +
            ": its processors are all offline or outside those this process may use.\n";
  }
  return text;
}

}  // namespace trellion
