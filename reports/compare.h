#pragma once

#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "results/run_kind.h"
#include "results/run_results.h"

namespace trellion {

// A comparison needs a second run to compare with; more than this many lines in one panel
// cannot be told apart.
constexpr int MinComparedRuns = 2;
constexpr int MaxComparedRuns = 8;

// One run of a comparison.
struct TComparedRun {
  std::string label;   // names the run in the table and the picture; safe to print
  std::string source;  // the file it was read from, as messages name it: safe to print
  TRunResults results;
  // Its analysis, made once where the run is kept (KeptRun); null where it is not kept.
  std::shared_ptr<const TRunAnalysis> analysis{};
};

// `results`, labelled by its source, with its analysis made once.
TComparedRun KeptRun(std::string source, TRunResults results);

// A comparison that the runs cannot give.
class TCompareError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The label of a run that was given none: its processor and kernel forms, as in
// "AMD EPYC 7763 64-Core Processor (x86-64)", or its kind of core in place of the processor
// where its machine has several ("kind 1 of 2, IntelAtom (x86-64)"), or else the file name of
// `source`. The processor's name is made safe to print.
std::string ContextLabel(const TRunResults& results, const std::string& source);

// Labels every run: runs[i] takes given[i], made safe to print, where there is one, else its
// ContextLabel. Context
// labels that come out alike give way to the runs' file names, and file names that are alike to
// the sources as given, so that the legend tells the runs apart.
void LabelRuns(std::vector<TComparedRun>& runs, const std::vector<std::string>& given);

// Per cycle where every run has a core-clock estimate, else per tick.
TRateUnit DefaultRateUnit(std::span<const TComparedRun> runs);

// Throws TCompareError naming the first run that cannot give its rates in `unit`.
void RequireRateUnit(std::span<const TComparedRun> runs, TRateUnit unit);

// Throws TCompareError naming the first run whose series are not the first run's: patterns and
// jump chains do not compare.
void RequireOneKindOfSeries(std::span<const TComparedRun> runs);

// Two runs differ at a size only by more than this share and more than both runs' spreads there.
constexpr double MinDifference = 0.02;

// Whether `rate` differs from `reference` beyond the noise of both: by more than MinDifference
// and more than either spread (how far each run's best two passes lay apart there, as a
// fraction). False where either has no rate (0).
bool RatesDiffer(double rate, double reference, double spread, double referenceSpread);

// The rate of each sample of series k's row as its kind states it (instructions per `unit`, or
// `unit`s per jump); 0 where a sample has no rate.
// Throws TCompareError when the run has no core-clock estimate and `unit` is Cycle.
std::vector<double> SeriesRates(const TRunResults& results, int pattern, TRateUnit unit);

// The comparison table. A header names the runs, the unit and what differs between the runs;
// they must all hold one kind of series (RequireOneKindOfSeries);
// then for each pattern that any run measured, one line per run (its rates at the smallest and
// the largest bodies and its steps, with the reported cache nearest each) and one line per
// further run with its ratio to the first at both ends. Throws TCompareError as
// RequireRateUnit does, and std::invalid_argument without runs.
std::string FormatComparison(std::span<const TComparedRun> runs, TRateUnit unit);

}  // namespace trellion
