#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "analysis/step_names.h"
#include "analysis/steps.h"
#include "results/run_kind.h"
#include "results/run_results.h"

namespace trellion {

// Instructions per tick of one sample: the instructions of its timed iterations over their
// ticks. 0 when it has none: an empty body or no ticks.
double SampleIpc(int instructions, std::uint32_t ticks, std::uint32_t iterations = TimedIterations);

// Core cycles per tick of the run, from the median of its core-clock estimates; none without an
// estimate. A rate per tick divided by this is the rate per cycle.
std::optional<double> CyclesPerTickOf(const TRunResults& results);

// The reported cache nearest to a body size, if one lies within a quarter of it; else null.
const TCacheLevel* NearestCache(const TRunResults& results, int bodyBytes);

// The structure a step of series k is named after, where one lies near it: a reported cache or
// TLB, or a published structure of the run's microarchitecture (StepNameOf).
std::optional<TStepName> StepStructure(const TRunResults& results, int k, const TStep& step);

// The IPC of each sample of pattern k's row, on the bodies of its sweep.
std::vector<double> SeriesIpc(const TRunResults& results, int pattern);

// The IPC levels and steps of pattern k's row, from the kind's steadyFrom on. Where refinement
// added samples, the run's own samples find the levels and steps, the refined ones place each
// step's onset and end, and a step they do not bear out goes.
TStepAnalysis AnalyseSeries(const TRunResults& results, int pattern);

// The body size of a step's onset in pattern k's row.
int StepBodyBytes(const TRunResults& results, int pattern, const TStep& step);

// The size of a step's onset (StepSize) and end (StepEndSize) in series k, as the run's kind tells
// its samples apart: the body size, or a jump run's count.
std::int64_t StepSize(const TRunResults& results, int k, const TStep& step);
std::int64_t StepEndSize(const TRunResults& results, int k, const TStep& step);

// Whether refined samples lie from the step's onset to its end, so that they placed it.
bool StepRefined(const TRunResults& results, int k, const TStep& step);

// A step of series k as every report states it: where it lies, what it is named after and how far
// its onset lies from that structure's figure.
struct TStepFacts {
  std::int64_t onset = 0, end = 0;          // in the series' unit: bytes, jumps or pages
  std::int32_t onsetBody = 0, endBody = 0;  // bytes
  bool refined = false;                     // refined samples placed it
  std::optional<TStepName> name;
  double measured = 0;  // the onset in the name's unit, where named
  std::optional<double>
      deviation;  // of the onset from the name's figure, percent (DeviationPercent)
};
TStepFacts StepFactsOf(const TRunResults& results, int k, const TStep& step);

// What one series shows: its levels and steps, and each step as every report states it.
struct TSeriesAnalysis {
  TStepAnalysis found;
  std::vector<TStepFacts> facts;  // one per step of `found`, in order
};

// What a run shows, found once when the run is made or read and kept beside it for every report
// and picture of it. Series the run did not measure are empty.
struct TRunAnalysis {
  std::array<TSeriesAnalysis, PatternCount> series;
};
TRunAnalysis AnalyseRun(const TRunResults& results);
// The analysis of each of `runs`, in order.
std::vector<TRunAnalysis> AnalyseRuns(std::span<const TRunResults> runs);

// A rate as `kind` states it, from the rate of instructions (or jumps) per tick and the units per
// tick: instructions per unit, or units per jump; 0 where there is no rate.
double StatedRate(const TRunKind& kind, double perTick, double unitsPerTick);

}  // namespace trellion
