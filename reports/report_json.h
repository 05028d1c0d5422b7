#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <span>

#include "analysis/analysis.h"
#include "results/run_results.h"

namespace trellion {

// A run report: one JSON object with the run's `context`, its `patterns` (name, instruction
// length, the body sizes and tick counts of all samples, the kernel form) and, for each pattern,
// the `steps` of `analysis`, the run's (AnalyseRun). `results` must hold a context.
QByteArray WriteResultsJson(const TRunResults& results, const TRunAnalysis& analysis);
// The report of the runs of one command, one per kind of core: a single run's report as
// WriteResultsJson writes it, or for several an object whose `runs` holds each run's report;
// analyses[r] is the analysis of runs[r].
QByteArray WriteRunsJson(std::span<const TRunResults> runs, std::span<const TRunAnalysis> analyses);
// What `check` writes: its table as `check` beside the report of each of its runs in `runs`, which
// the readers read as WriteRunsJson's.
QByteArray WriteCheckJson(const QJsonObject& check, std::span<const TRunResults> runs,
                          std::span<const TRunAnalysis> analyses);

}  // namespace trellion
