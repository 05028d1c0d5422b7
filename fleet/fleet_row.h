#pragma once

#include <string>
#include <vector>

#include "results/run_kind.h"
#include "results/run_results.h"

namespace trellion {

// One figure of a run, named so that the same figure of another run has the same name:
//   <pattern word>/level<N>/bytes_per_cycle  the rate of level N, in bytes of code per cycle
//   <pattern word>/<structure>/onset_<unit>  the onset of the step named after a structure, in
//                                            its figure's unit: sub/op_cache/onset_instructions,
//                                            add-disp32/l1i/onset_bytes
//   <pattern word>/near_<size>/onset_bytes   an unnamed step's onset, by the power of two
//                                            nearest it: nop/near_4KiB/onset_bytes
//   <N>-byte jumps/cycles_per_jump           a chain's cost per jump from its steady count on
//   <N>-byte jumps/<structure>/onset_jumps   a chain's step, likewise: 4-byte jumps/op_cache/...
//   page chain/l2_itlb/onset_pages           likewise for the page chain
// Runs without a core-clock estimate state their rates per tick: bytes_per_tick, ticks_per_jump.
struct TFleetFigure {
  std::string metric;
  std::string unit;  // "bytes/cycle", "bytes", "cycles/jump", "jumps", "pages"
  double value = 0;
  // A main figure, which the fleet's picture shows: a pattern's first level, or a chain's cost.
  bool main = false;
};

// What the fleet keeps of one run: its labels and its figures.
struct TFleetRow {
  std::string file;  // the report it came from, as messages name it
  std::string host;
  std::string processor;    // the brand string
  std::string processorId;  // as "AuthenticAMD family 0x1A model 0x02 stepping 1"; or empty
  std::string coreKind;     // as CoreKindName says it; empty where the machine has one kind
  std::string kernels;      // the kernel forms' names, as in "x86-64" or "ia32+x86-64"
  std::string runKind;      // RunKindName
  std::string date;         // the run's ISO 8601 date and time
  std::string steadiness;   // "settled", "not settled", or "unknown" where no passes were kept
  std::vector<TFleetFigure> figures;
};

// "linear", "sweep" or "jumps": a kind of run, as the fleet's outputs name it.
std::string RunKindName(const TRunKind& kind);

// The row of `results`, read from `file`; a run without a context has empty labels.
TFleetRow FleetRowOf(const TRunResults& results, const std::string& file);

}  // namespace trellion
