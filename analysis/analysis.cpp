#include "analysis/analysis.h"

#include <algorithm>
#include <cmath>

#include "front_ends/front_ends.h"
#include "measure/kernel.h"
#include "measure/settle.h"
#include "results/run_kind.h"

namespace trellion {

double SampleIpc(int instructions, std::uint32_t ticks, std::uint32_t iterations) {
  if (instructions <= 0 || ticks == 0) return 0;
  return static_cast<double>(instructions) * iterations / ticks;
}

std::optional<double> CyclesPerTickOf(const TRunResults& results) {
  if (!results.context || !results.context->clock) return std::nullopt;
  return results.context->clock->coreGHzMedian / results.context->clock->tscGHz;
}

const TCacheLevel* NearestCache(const TRunResults& results, int bodyBytes) {
  if (!results.context) return nullptr;
  const TCacheLevel* nearest = nullptr;
  double distance = 0;
  for (const TCacheLevel& cache : results.context->caches) {
    const auto bytes = static_cast<double>(cache.bytes);
    if (!WithinAQuarter(bytes, bodyBytes)) continue;
    const double off = std::abs(bytes - bodyBytes);
    if (!nearest || off <= distance) {
      nearest = &cache;
      distance = off;
    }
  }
  return nearest;
}

std::vector<double> SeriesIpc(const TRunResults& results, int pattern) {
  const TSweep& sweep = results.sweeps[pattern];
  const TTickSeries& ticks = results.rows[pattern];
  std::vector<double> ipc(sweep.size());
  for (std::size_t i = 0; i < sweep.size() && i < ticks.size(); ++i) {
    ipc[i] = SampleIpc(sweep[i].instructions, ticks[i], sweep[i].iterations);
  }
  return ipc;
}

namespace {

// The samples of series k that its run's sweep has, without those refinement added.
std::vector<int> CoarseSamples(const TRunResults& results, int k) {
  const std::vector<int>& refined = results.refined[k];
  std::vector<int> coarse;
  for (int i = 0; i < static_cast<int>(results.sweeps[k].size()); ++i) {
    if (!std::binary_search(refined.begin(), refined.end(), i)) coarse.push_back(i);
  }
  return coarse;
}

// The analysis of the coarse samples `coarse` of a series, with its samples numbered as the
// whole series numbers them.
void Renumber(TStepAnalysis& analysis, const std::vector<int>& coarse) {
  for (TLevel& level : analysis.levels) {
    level.first = coarse[level.first];
    level.last = coarse[level.last];
  }
  for (TStep& step : analysis.steps) {
    step.sample = coarse[step.sample];
    step.onset = coarse[step.onset];
    step.end = coarse[step.end];
  }
}

// Whether a step still shows between its onset and end once they are placed among the refined
// samples: where the refined passes find the rate on one level across the coarse step, the coarse
// step was noise.
bool Confirmed(const std::vector<double>& rates, const TStep& step) {
  const double change = std::log(rates[step.end] / rates[step.onset]);
  return change * std::log(step.after / step.before) > 0 &&
         std::abs(std::expm1(change)) >= MinLevelChange;
}

}  // namespace

namespace {

// The passes of series k that its run made, without those of its refinement: a refinement's
// passes read only its own samples, the run's none of them.
std::vector<TTickSeries> OwnPasses(const TRunResults& results, int k) {
  const std::vector<int>& refined = results.refined[k];
  std::vector<TTickSeries> own;
  for (const TTickSeries& pass : results.passes[k]) {
    if (std::all_of(refined.begin(), refined.end(), [&](int i) { return pass[i] == 0; })) {
      own.push_back(pass);
    }
  }
  return own;
}

// The rates of the samples of series k (0 where a sample has none of its own), from `ticks`.
std::vector<double> SeriesRates(const TRunResults& results, int k, const TTickSeries& ticks) {
  const TRunKind& kind = RunKindFor(results.kind);
  const TSweep& sweep = results.sweeps[k];
  std::vector<double> rates(sweep.size());
  for (std::size_t i = 0; i < sweep.size() && i < ticks.size(); ++i) {
    // Samples without a rate of their own belong to no level.
    if (kind.series.sampleSize(sweep[i]) < kind.series.steadyFrom(k)) continue;
    rates[i] = SampleIpc(sweep[i].instructions, ticks[i], sweep[i].iterations);
  }
  return rates;
}

}  // namespace

TStepAnalysis AnalyseSeries(const TRunResults& results, int pattern) {
  const TRunKind& kind = RunKindFor(results.kind);
  const std::vector<double> ipc = SeriesRates(results, pattern, results.rows[pattern]);
  const int minRun = StepRunFor(results.perOctave);
  if (results.refined[pattern].empty()) {
    return FindSteps(ipc, kind.order, SampleSpreads(results.passes[pattern]), minRun);
  }
  // The run's own samples and passes, evenly spaced and measured alike, decide the levels and
  // steps as they did before refinement; the least counts of every pass then place each step's
  // onset and end among the refined samples, and judge it anew where refinement measured its ends
  // again.
  const std::vector<TTickSeries> own = OwnPasses(results, pattern);
  const std::vector<double> ownIpc =
      own.empty() ? ipc : SeriesRates(results, pattern, BestCounts(own));
  const std::vector<double> ownSpreads = SampleSpreads(own);
  const std::vector<int> coarse = CoarseSamples(results, pattern);
  std::vector<double> coarseIpc, coarseSpreads;
  for (const int i : coarse) {
    coarseIpc.push_back(ownIpc[i]);
    if (!ownSpreads.empty()) coarseSpreads.push_back(ownSpreads[i]);
  }
  TStepAnalysis analysis = FindSteps(coarseIpc, kind.order, coarseSpreads, minRun);
  Renumber(analysis, coarse);
  for (TStep& step : analysis.steps) {
    // From the run's own sample before the onset: where the counts of the run's passes are not
    // kept apart (a CSV file), the samples refinement measured again may move a step by one of
    // the run's samples, past the refined ones.
    const auto at = std::lower_bound(coarse.begin(), coarse.end(), step.onset);
    const int first = at == coarse.begin() ? step.onset : *std::prev(at);
    PlaceStep(ipc, first, step.end - 1, step.end, step);
  }
  std::erase_if(analysis.steps, [&](const TStep& step) { return !Confirmed(ipc, step); });
  return analysis;
}

int StepBodyBytes(const TRunResults& results, int pattern, const TStep& step) {
  return results.sweeps[pattern].at(static_cast<std::size_t>(step.onset)).bodyBytes;
}

std::int64_t StepSize(const TRunResults& results, int k, const TStep& step) {
  return RunKindFor(results.kind)
      .series.sampleSize(results.sweeps[k].at(static_cast<std::size_t>(step.onset)));
}

std::int64_t StepEndSize(const TRunResults& results, int k, const TStep& step) {
  return RunKindFor(results.kind)
      .series.sampleSize(results.sweeps[k].at(static_cast<std::size_t>(step.end)));
}

bool StepRefined(const TRunResults& results, int k, const TStep& step) {
  const std::vector<int>& refined = results.refined[k];
  return std::any_of(refined.begin(), refined.end(),
                     [&](int i) { return i > step.onset - 1 && i < step.end + 1; });
}

double StatedRate(const TRunKind& kind, double perTick, double unitsPerTick) {
  if (kind.series.rateForm == TRateForm::PerTick) return perTick / unitsPerTick;
  return perTick > 0 ? unitsPerTick / perTick : 0;
}

namespace {

TMeasuredStep MeasuredStepOf(const TRunResults& results, int k, const TStep& step) {
  const TSeriesForm& series = RunKindFor(results.kind).series;
  const TSweepSample& at = results.sweeps[k].at(static_cast<std::size_t>(step.onset));
  TMeasuredStep measured;
  measured.family = series.stepFamily(k);
  measured.size = series.sampleSize(at);
  measured.instructions = at.instructions;
  if (results.context && results.context->sweep && results.context->sweep->pageBytes > 0) {
    measured.codePageBytes = static_cast<std::uint64_t>(results.context->sweep->pageBytes);
  }
  return measured;
}

}  // namespace

std::optional<TStepName> StepStructure(const TRunResults& results, int k, const TStep& step) {
  if (!results.context) return std::nullopt;
  const TRunContext& context = *results.context;
  return StepNameOf(MeasuredStepOf(results, k, step), context.caches, context.tlbs,
                    KnownFrontEndOf(context));
}

TStepFacts StepFactsOf(const TRunResults& results, int k, const TStep& step) {
  TStepFacts facts;
  facts.onset = StepSize(results, k, step);
  facts.end = StepEndSize(results, k, step);
  facts.onsetBody = results.sweeps[k].at(static_cast<std::size_t>(step.onset)).bodyBytes;
  facts.endBody = results.sweeps[k].at(static_cast<std::size_t>(step.end)).bodyBytes;
  facts.refined = StepRefined(results, k, step);
  facts.name = StepStructure(results, k, step);
  if (facts.name) {
    facts.measured = MeasuredInUnit(MeasuredStepOf(results, k, step), facts.name->unit);
    facts.deviation = DeviationPercent(facts.measured, facts.name->figure);
  }
  return facts;
}

TRunAnalysis AnalyseRun(const TRunResults& results) {
  TRunAnalysis analysis;
  for (int k = 0; k < PatternCount; ++k) {
    if (!results.measured[k]) continue;
    TSeriesAnalysis& series = analysis.series[k];
    series.found = AnalyseSeries(results, k);
    for (const TStep& step : series.found.steps)
      series.facts.push_back(StepFactsOf(results, k, step));
  }
  return analysis;
}

std::vector<TRunAnalysis> AnalyseRuns(std::span<const TRunResults> runs) {
  std::vector<TRunAnalysis> analyses;
  for (const TRunResults& run : runs) analyses.push_back(AnalyseRun(run));
  return analyses;
}

}  // namespace trellion
