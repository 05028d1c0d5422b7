#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "measure/kernel_form.h"
#include "measure/patterns.h"
#include "measure/settle.h"
#include "measure/sweep.h"

namespace trellion {

// The kind of run that filled a store: the window's linear run of the instruction patterns, a
// log-spaced sweep of them, or the jump chains of JumpSeriesTable. Each kind's row in the table of
// run kinds decides how its runs are read, stated and drawn.
enum class TRunKindId { Linear, LogSweep, Jumps };

// What a measurement run leaves: per series its tick counts and the sweep they were measured
// over. The caller of a run owns the store it fills.
struct TResultStore {
  TRunKindId kind = TRunKindId::Linear;
  // bytes; the memory size of the latest run, a sweep's largest body, or a jump run's largest
  // chain
  std::int32_t memSize = 4096;
  // sizes (or jump counts) per doubling of a log-spaced run; 0 where its kind has none
  int perOctave = 0;
  int maxJumps = 0;  // a jump run's most jumps per chain
  std::array<TTickSeries, PatternCount> rows{};
  std::array<TSweep, PatternCount> sweeps{};  // rows[k][i] was measured on sweeps[k][i]
  // Every pass's counts, in the order of rows; rows hold their minimum. Empty where a run's
  // passes were not kept.
  std::array<std::vector<TTickSeries>, PatternCount> passes{};
  // When each pass of `passes` ran; empty where it is not known.
  std::array<std::vector<TPassTime>, PatternCount> passTimes{};
  // Per series, ascending, the samples of rows[k] that refinement added between those of the
  // sweep; the passes that measured them hold 0 (no reading) at every other sample.
  std::array<std::vector<int>, PatternCount> refined{};
  std::array<bool, PatternCount> measured{};
  std::array<TKernelFormId, PatternCount> forms{};  // meaningful where measured

  // Nothing measured at `memSize`: rows of SampleCount zeros over its linear sweeps. At 4096 bytes,
  // the window's start.
  static TResultStore Initial(std::int32_t memSize = 4096);
};

// The window's result store: lives for the whole process and is written only by the window's
// measurement runs. Results, HasResults, MemSize and ResultKernelForms are its fields by name.
extern TResultStore WindowResults;
extern std::array<TTickSeries, PatternCount>& Results;
extern std::array<bool, PatternCount>& HasResults;
extern std::int32_t&
    MemSize;  // bytes; the body of the last sample is MemSize in whole instructions
extern std::array<TKernelFormId, PatternCount>& ResultKernelForms;

// Puts the window's store back to its start values.
void ResetResultStore();

}  // namespace trellion
