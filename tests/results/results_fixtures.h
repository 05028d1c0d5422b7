#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "measure/run.h"
#include "reports/check.h"
#include "reports/summary.h"
#include "results/results_csv.h"

namespace trellion {

// What the programs write of a run, each with the run's own analysis (AnalyseRun), for tests
// that build a run and read back what is said of it.
QByteArray JsonOf(const TRunResults& results);
QByteArray RunsJsonOf(std::span<const TRunResults> runs);
std::string SummaryOf(const TRunResults& results);
std::vector<TSummaryStep> SummaryStepsOf(const TRunResults& results);
TCheck CheckOf(std::span<const TRunResults> runs, double tolerancePercent);

// A run at `memSize` with nothing measured yet: every row SampleCount zeros over the linear sweep.
TRunResults LinearRun(std::int32_t memSize);

// Patterns 0 and 2 measured at 4 KB, with made-up counts, and no rows of the others. In its CSV,
// line 2 holds pattern 0 sample 0, line 102 its sample 100, and line 515 pattern 2 sample 0.
TRunResults TwoPatternResults();

// A row of pattern k at `memSize` that runs at `before` instructions per tick up to sample `step`
// and at `after` from there on; the empty loop of sample 0 takes 60 ticks.
TTickSeries StepRow(std::int32_t memSize, int pattern, double before, double after, int step);

// The passes of a front end whose rate falls from `before` to `after` instructions a tick once a
// body is larger than `limitBytes`, with 20 ticks of loop around each timed run.
TPassFunction FrontEndPass(std::int64_t limitBytes, double before = 7.5, double after = 7.0);

// Expects `actual` to hold the results of `expected`: sizes, sweeps, counts, measured rows and
// their forms (not the passes or the context).
void ExpectSameStore(const TResultStore& actual, const TResultStore& expected);

// Lines without their newlines; JoinLines puts one after each.
std::vector<std::string> SplitLines(const std::string& text);
std::string JoinLines(const std::vector<std::string>& lines);

// The message the JSON reader refuses `report` with, or "accepted".
std::string JsonRefusal(const QJsonObject& report);

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& content);

}  // namespace trellion
