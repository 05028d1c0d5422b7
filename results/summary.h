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

// `value` with `decimals` digits after the point.
std::string FormatFixed(double value, int decimals);
// A body size as "36864 bytes (36.0 KiB)".
std::string FormatBodySize(int bytes);
// An IPC with two decimals, or "n/a" where there is none (0).
std::string FormatIpc(double ipc);

// Core cycles per tick of the run, from the median of its core-clock estimates; none without an
// estimate. A rate per tick divided by this is the rate per cycle.
std::optional<double> CyclesPerTickOf(const TSavedResults& results);

// The reported cache nearest to a body size, if one lies within a quarter of it; else null.
const TCacheLevel* NearestCache(const TSavedResults& results, int bodyBytes);

// The IPC of each sample of pattern k's row, on its body sizes g(i).
std::vector<double> SeriesIpc(const TSavedResults& results, int pattern);

// The IPC levels and steps of pattern k's row.
TStepAnalysis AnalyseSeries(const TSavedResults& results, int pattern);

// The kernel forms that measured the results, as in "x86-64" or "IA-32 and x86-64"; empty when
// no row was measured.
std::string KernelFormsOfRun(const TSavedResults& results);
// The same as in "x86-64 kernels", or "no kernels".
std::string KernelsOfRun(const TSavedResults& results);

// For each measured pattern: its name, its IPC at the smallest and largest bodies, and each step
// with the body size of the first sample of the new level, the IPC before and after and whether
// it fell or rose.
std::string FormatSummary(const TSavedResults& results);

// The caches of `processor` (where known), or a line saying none were found.
std::string FormatCacheLevels(const std::vector<TCacheLevel>& caches, std::optional<int> processor);

}  // namespace trellion
