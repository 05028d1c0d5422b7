#include "tests/results/fleet_fixtures.h"

#include "tests/results/results_fixtures.h"

namespace trellion {
namespace {

constexpr std::int32_t KB128 = 128 * 1024;
constexpr int StepSample = 256;  // a body of 64 KiB

}  // namespace

TRunResults FleetRun(const TFleetRunSpec& spec) {
  TRunResults results = LinearRun(KB128);
  for (int k : {0, 1}) {
    results.measured[k] = true;
    results.rows[k] = StepRow(KB128, k, spec.ipc, spec.ipc / 2, StepSample);
    results.forms[k] = TKernelFormId::X86_64;
  }
  TRunContext& context = results.context.emplace();
  context.dateTime = "2026-05-01T10:00:00+02:00";
  context.hostName = spec.host;
  context.processor = spec.processor;
  context.logicalProcessors = 8;
  if (spec.coreGHz > 0)
    context.clock = TClockSummary{2.0, spec.coreGHz, spec.coreGHz, spec.coreGHz};
  if (spec.coreKindIndex >= 0) {
    TCoreKind& kind = context.coreKind.emplace();
    kind.index = spec.coreKindIndex;
    kind.kinds = 2;
    kind.processors = spec.coreKindIndex == 0 ? "4-7" : "0-3";
    kind.infos = {{"CoreType", spec.coreKindIndex == 0 ? "IntelAtom" : "IntelCore"}};
  }
  context.passes = 1;
  context.version = "1.0";
  return results;
}

}  // namespace trellion
