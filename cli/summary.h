#pragma once

#include <string>
#include <vector>

#include "cli/steps.h"
#include "results/results_csv.h"
#include "results/run_context.h"

namespace trellion {

// Instructions per tick for a slope in ticks per byte of body, over the timed run's iterations.
// 0 when the slope is not positive.
double InstructionsPerTick(double ticksPerByte, int instrLen);

// The steps of pattern k's row, on its body sizes g(i).
TStepAnalysis AnalyseSeries(const TSavedResults& results, int pattern);

// The kernel forms that measured the results, as in "x86-64 kernels".
std::string KernelsOfRun(const TSavedResults& results);

// For each measured pattern: its name, instructions per tick at the smallest and largest bodies,
// and each step with its body size and the instructions per tick on either side.
std::string FormatSummary(const TSavedResults& results);

// The caches of processor `processor`, or a line saying none were found.
std::string FormatCacheLevels(const std::vector<TCacheLevel>& caches, int processor);

}  // namespace trellion
