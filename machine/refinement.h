#pragma once

#include "measure/run.h"
#include "results/run_results.h"

namespace trellion {

// Refinement places each step within RefinedPerOctave samples to a doubling, 1.1 % apart.
constexpr int RefinedPerOctave = 64;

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
