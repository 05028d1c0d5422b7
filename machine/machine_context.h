#pragma once

#include <optional>
#include <vector>

#include "machine/machine.h"
#include "measure/core_clock.h"
#include "measure/settle.h"
#include "results/run_context.h"

namespace trellion {

// Where this run is made: a fresh run id, the kernel's release, the processor's microcode, SMT
// and frequency governor (of `processor`, else of the first), the scheduler's identifiers from
// the environment, and the program's command line where a Qt application holds it. The user's
// labels are the caller's to add.
TRunProvenance MachineProvenance(std::optional<int> processor);

// The context of a run that has just ended on this machine, for its report: the date and time,
// the host, the processor's brand, the logical processors of `thisMachine` and this program's
// version, with what the run tells of itself.
TRunContext MachineRunContext(const TMachineTopology& thisMachine, std::vector<TCacheLevel> caches,
                              std::optional<int> boundProcessor, const TClockSummary& clock,
                              const TPassRule& passes);

}  // namespace trellion
