#pragma once

#include "measure/run.h"
#include "results/run_results.h"

namespace trellion {

// Refinement places each step within RefinedPerOctave samples to a doubling, 1.1 % apart.
constexpr int RefinedPerOctave = 64;
// A settling run's refinement settles by the run's rule, but makes at most this many passes of
// each series: its few sizes per step are placed against each other, all measured in the same
// passes, and a refinement that waited out the run's cap on time (ten times its span) on a busy
// machine would take longer than the run itself.
constexpr int MaxRefiningPasses = 4;

// The rule a refinement's passes follow: the run's, its settling held to MaxRefiningPasses.
TPassRule RefiningRule(TPassRule rule);

// What refining `results` measures: for each step its analysis finds, the samples of its series at
// RefinedPerOctave to a doubling (1 KiB × 2^(j / 64) bytes, or 2^(j / 64) jumps, taken down to a
// size the series can have) between its onset and the next sample, and between the sample before
// its end and the end, with those four samples themselves, so that the refinement's passes judge
// the step on their own. A dense local sweep rather than bisection: all its sizes are measured
// together, round robin, and settle once by the run's own rule, where bisection would settle anew
// at every round and assume one sharp edge, while a gradual fall has two ends to find.
TRefinementPlan RefinementOf(const TRunResults& results, const TSeriesPatterns& patterns,
                             std::uint64_t seed);

}  // namespace trellion
