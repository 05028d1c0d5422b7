#pragma once

#include <cstdint>
#include <string>

#include "results/run_results.h"

namespace trellion {

// What sets the runs of a made-up fleet apart.
struct TFleetRunPlan {
  std::string host = "node-1";
  std::string processor = "Alpha 9000";
  double ipc = 8;          // instructions per tick of NOP and SUB up to a 64 KiB body; half after
  double coreGHz = 4;      // over a 2 GHz counter: 2 cycles per tick; 0 for no clock estimate
  int coreKindIndex = -1;  // of two kinds; -1 for a machine of one kind
  std::int32_t memSize = 128 * 1024;
};

// NOP and SUB at 128 KB (plan.memSize) at plan.ipc per tick, falling to half at sample 256 (a
// 64 KiB body at 128 KB),
// with a context that says what `plan` says, on an AuthenticAMD family 0x19 model 0x61 stepping 2.
// With 2 cycles per tick, NOP's first level is ipc / 2 bytes per cycle and SUB's ipc (2-byte
// instructions).
TRunResults FleetRun(const TFleetRunPlan& plan);

}  // namespace trellion
