#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "results/results_csv.h"
#include "results/run_context.h"
#include "results/steps.h"

namespace trellion {

// Instructions per tick of one sample: its instructions over the ticks of its timed iterations.
// 0 when it has none: an empty body or no ticks.
double SampleIpc(int instructions, std::uint32_t ticks);

// The IPC of each sample of pattern k's row, on its body sizes g(i).
std::vector<double> SeriesIpc(const TSavedResults& results, int pattern);

// The IPC levels and steps of pattern k's row.
TStepAnalysis AnalyseSeries(const TSavedResults& results, int pattern);

// The cache of the run's context nearest to a body size, if one lies within a quarter of it.
const TCacheLevel* NearestCache(const TSavedResults& results, int bodyBytes);

// The kernel forms that measured the results, as in "x86-64 kernels".
std::string KernelsOfRun(const TSavedResults& results);

// For each measured pattern: its name, its IPC at the smallest and largest bodies, and each step
// with the body size of the first sample of the new level, the IPC before and after and whether
// it fell or rose.
std::string FormatSummary(const TSavedResults& results);

// The caches of `processor` (where known), or a line saying none were found.
std::string FormatCacheLevels(const std::vector<TCacheLevel>& caches, std::optional<int> processor);

}  // namespace trellion
