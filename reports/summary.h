#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "results/run_results.h"

namespace trellion {

// Under its heading, the kind of core the run used where its machine has several; then for each
// measured pattern: its name, its IPC at the smallest and largest bodies, and each step with the
// body size of the first sample of the new level, the IPC before and after and whether it fell
// or rose.
std::string FormatSummary(const TRunResults& results, const TRunAnalysis& analysis);

// The summary's lines on how the run went: "Settled: 12 of 14 passes within 1 % of the best; 2
// passes disturbed by +19 %.", how the passes fell over time and, where they did not settle, what
// that means and what to try; how its processor was chosen; what the system did meanwhile.
// Nothing of what is not known.
std::string SteadinessLines(const TRunResults& results);

// A step of a run as its summary words it.
struct TSummaryStep {
  int series = 0;
  std::int64_t size = 0;  // its onset, as the run's kind tells sizes apart
  std::string text;       // the summary's line for it, without indent or line end
};

// Every step of the run's measured series, in the order FormatSummary lists them.
std::vector<TSummaryStep> SummarySteps(const TRunResults& results, const TRunAnalysis& analysis);

// The caches of `processor` (where known), or a line saying none were found.
std::string FormatCacheLevels(const std::vector<TCacheLevel>& caches, std::optional<int> processor);

}  // namespace trellion
