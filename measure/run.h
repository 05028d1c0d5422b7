#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "measure/jump_chain.h"
#include "measure/kernel.h"
#include "measure/result_store.h"
#include "measure/settle.h"
#include "measure/sweep.h"

namespace trellion {

// Where a run stands after one pass.
struct TPassReport {
  int pattern;     // k, 0..5: the pattern, or the jump series
  int pass;        // 1..passes
  int passes;      // passes per pattern; while settling, the most it may make
  bool last;       // the pattern's last pass
  bool settling;   // the run makes passes until they settle
  bool refining;   // a pass of refinement, after the run's own passes
  int series = 0;  // how many series the run, or its refinement, measures
};

// Measures one pattern over a sweep into T, as MeasurePass does; replaceable for tests.
using TPassFunction = std::function<void(const TKernelForm& form, const TInstrPattern& pattern,
                                         const TSweep& sweep, TTickSeries& T)>;
using TAfterPass = std::function<void(const TPassReport&)>;

// Memory sizes a run can have, in KB, and the one the window and the command line start from.
constexpr int MinMemoryKB = 4;
constexpr int MaxMemoryKB = 256;
constexpr int DefaultMemoryKB = 128;

// Whether a run can have `bytes` as its memory size: a whole number of KB from MinMemoryKB to
// MaxMemoryKB.
constexpr bool IsMemorySize(std::int64_t bytes) {
  return bytes % 1024 == 0 && bytes / 1024 >= MinMemoryKB && bytes / 1024 <= MaxMemoryKB;
}
// What IsMemorySize asks, for messages: "a whole number of KB from 4096 to 262144".
std::string MemorySizeRule();

// Folds a fresh pass into a stored row of the same sweep: each sample keeps the smaller count,
// unsigned, and a 0, stored or fresh, counts as no value, as in BestCounts: the row is always the
// least count of its passes. Throws std::invalid_argument where the lengths differ.
void MergeMinimum(TTickSeries& row, const TTickSeries& pass);

// The measurement run, into `store`: store.memSize := memoryKB × 1024, then for each pattern
// clears its row and merges the passes `rule` asks for over LinearSweep(store.memSize, pattern)
// with kernels of `form` into it, in the rule's order, keeping each pass's counts and time and
// setting its sweep, measured flag and form and calling afterPass after every pass. afterPass may
// re-enter (dispatching events can start a nested run on the same store); every pass reads
// store.memSize afresh. An exception from a pass or from afterPass ends the run there; rows merged
// so far stay.
void MeasureRun(TResultStore& store, int memoryKB, const TPassRule& rule, const TKernelForm& form,
                const TAfterPass& afterPass, const TPassFunction& measurePass = MeasurePass);

// What a log-spaced sweep measures.
struct TSweepPlan {
  std::int64_t maxBytes = DefaultLogSweepBytes;
  int perOctave = DefaultPerOctave;
  TPassRule passes;
  std::array<bool, PatternCount> patterns{true, true, true, true, true, true};
  std::uint64_t seed = 0;  // of the order the sizes are measured in
};

// The numbers 0 to count - 1 in an order drawn from `random`, the same on every system for the
// same state.
std::vector<int> ShuffledOrder(int count, std::mt19937_64& random);

// A log-spaced sweep into `store`: store.memSize := plan.maxBytes, then for each pattern of the
// plan clears its row and merges the passes plan.passes asks for over LogSweep(plan.maxBytes,
// plan.perOctave, pattern) into it, keeping each pass's counts in order of size. Each pass measures
// the sizes in a fresh order drawn from plan.seed, so that a drift over the run cannot pose as a
// step; the row keeps them in order of size. afterPass is called after every pass; an exception
// ends the run there.
void MeasureSweep(TResultStore& store, const TSweepPlan& plan, const TKernelForm& form,
                  const TAfterPass& afterPass, const TPassFunction& measurePass = MeasurePass);

// What a run of jump chains measures.
struct TJumpPlan {
  int maxJumps = DefaultMaxJumps;
  int perOctave = DefaultPerOctave;
  TPassRule passes;
  std::uint64_t seed = 0;  // of the order the counts are measured in
};

// The jump chains into `store`, as MeasureSweep measures patterns: for each series of
// JumpSeriesTable, JumpSweep(series, plan.maxJumps, plan.perOctave) in a fresh order each pass.
// Each chain's unit is checked before anything runs (ChainPattern).
void MeasureJumps(TResultStore& store, const TJumpPlan& plan, const TKernelForm& form,
                  const TAfterPass& afterPass, const TPassFunction& measurePass = MeasurePass);

// What a refinement measures of each series, beside the samples its run has: `samples[k]`, in
// ascending order of body, are measured again where the run has them and added where it does not.
// `patterns[k]` is the pattern series k was measured with; it must outlive the refinement.
struct TRefinementPlan {
  std::array<TSweep, PatternCount> samples{};
  std::array<const TInstrPattern*, PatternCount> patterns{};
  std::uint64_t seed = 0;  // of the order the samples are measured in
};

// Refines a run in `store`: adds plan.samples[k] to series k in order of body (listing the new ones
// in store.refined[k]) and makes the passes `rule` asks for over plan.samples[k] alone, each a
// pass of the series with 0 at every sample it does not measure, appended to the run's passes
// and merged into its row. Series without samples are left as they are. afterPass is called after
// every pass, with `refining` set; an exception ends the refinement there, with the samples added.
void MeasureRefinement(TResultStore& store, const TRefinementPlan& plan, const TPassRule& rule,
                       const TKernelForm& form, const TAfterPass& afterPass,
                       const TPassFunction& measurePass = MeasurePass);

// The pattern each series of a run of `kind` is measured with, and the jump chains' units it
// points into.
struct TSeriesPatterns {
  std::array<std::vector<std::uint8_t>, PatternCount> units;
  std::array<TInstrPattern, PatternCount> patterns{};

  explicit TSeriesPatterns(TRunKindId kind);
  TSeriesPatterns(const TSeriesPatterns&) = delete;
  TSeriesPatterns& operator=(const TSeriesPatterns&) = delete;
};

}  // namespace trellion
