#include "tests/results/fleet_fixtures.h"

#include "tests/results/results_fixtures.h"

namespace trellion {
namespace {

constexpr int StepSample = 256;  // half the largest body

}  // namespace

TRunResults FleetRun(const TFleetRunPlan& plan) {
  TRunResults results = LinearRun(plan.memSize);
  for (int k : {0, 1}) {
    results.measured[k] = true;
    results.rows[k] = StepRow(plan.memSize, k, plan.ipc, plan.ipc / 2, StepSample);
    results.forms[k] = TKernelFormId::X86_64;
  }
  TRunContext& context = results.context.emplace();
  context.dateTime = "2026-05-01T10:00:00+02:00";
  context.hostName = plan.host;
  context.processor = plan.processor;
  context.identity = TProcessorIdentity{AmdVendor, 0x19, 0x61, 2, false, std::nullopt, ""};
  context.logicalProcessors = 8;
  if (plan.coreGHz > 0)
    context.clock = TClockSummary{2.0, plan.coreGHz, plan.coreGHz, plan.coreGHz};
  if (plan.coreKindIndex >= 0) {
    TCoreKind& kind = context.coreKind.emplace();
    kind.index = plan.coreKindIndex;
    kind.kinds = 2;
    kind.processors = plan.coreKindIndex == 0 ? "4-7" : "0-3";
    kind.infos = {{"CoreType", plan.coreKindIndex == 0 ? "IntelAtom" : "IntelCore"}};
  }
  context.passes = 1;
  context.version = "1.0";
  return results;
}

}  // namespace trellion
