#include "machine/refinement.h"

#include <algorithm>
#include <cmath>

#include "analysis/analysis.h"
#include "measure/sweep.h"
#include "results/run_kind.h"

namespace trellion {
namespace {

// Where the grid of refined sizes of a series starts: a sweep's first body, or one jump.
std::int64_t GridStart(const TRunKind& kind) {
  return kind.series.rateForm == TRateForm::PerJump ? 1 : LogSweepFirstBytes;
}

// The sizes of the grid strictly between `low` and `high`.
std::vector<std::int64_t> GridBetween(std::int64_t start, std::int64_t low, std::int64_t high) {
  std::vector<std::int64_t> sizes;
  const auto step = [&](double size) { return RefinedPerOctave * std::log2(size / start); };
  for (auto j = static_cast<int>(std::floor(step(static_cast<double>(low))));
       j <= static_cast<int>(std::ceil(step(static_cast<double>(high)))); ++j) {
    const auto size = static_cast<std::int64_t>(std::llround(
        static_cast<double>(start) * std::exp2(static_cast<double>(j) / RefinedPerOctave)));
    if (size > low && size < high) sizes.push_back(size);
  }
  return sizes;
}

}  // namespace

TPassRule RefiningRule(TPassRule rule) {
  if (rule.settle) rule.passes = std::min(rule.passes, MaxRefiningPasses);
  return rule;
}

TRefinementPlan RefinementOf(const TRunResults& results, const TSeriesPatterns& patterns,
                             std::uint64_t seed) {
  const TRunKind& kind = RunKindFor(results.kind);
  TRefinementPlan plan;
  plan.seed = seed;
  for (int k = 0; k < PatternCount; ++k) {
    if (!results.measured[k]) continue;
    TSweep& samples = plan.samples[k];
    const TSweep& sweep = results.sweeps[k];
    for (const TStep& step : AnalyseSeries(results, k).steps) {
      // A step's onset lies between its last sample on the level before and the next, its end
      // between the last sample short of the new level and the first on it; a gradual slope
      // between needs no refining to be seen.
      for (const int first : {step.onset, step.end - 1}) {
        const TSweepSample& low = sweep.at(static_cast<std::size_t>(first));
        const TSweepSample& high = sweep.at(static_cast<std::size_t>(first + 1));
        samples.push_back(low);
        for (const std::int64_t size : GridBetween(GridStart(kind), kind.series.sampleSize(low),
                                                   kind.series.sampleSize(high))) {
          const TSweepSample sample = kind.series.sampleAt(k, size);
          if (sample.bodyBytes > low.bodyBytes && sample.bodyBytes < high.bodyBytes) {
            samples.push_back(sample);
          }
        }
        samples.push_back(high);
      }
    }
    std::sort(samples.begin(), samples.end(), [](const TSweepSample& a, const TSweepSample& b) {
      return a.bodyBytes < b.bodyBytes;
    });
    samples.erase(std::unique(samples.begin(), samples.end()), samples.end());
    // Only new sizes make a refinement: passes over the run's own sizes alone would be more
    // passes of the run, past the count its report states.
    const bool adds = std::any_of(samples.begin(), samples.end(), [&](const TSweepSample& sample) {
      return std::find(sweep.begin(), sweep.end(), sample) == sweep.end();
    });
    if (!adds) samples.clear();
    if (!samples.empty()) plan.patterns[k] = &patterns.patterns[k];
  }
  return plan;
}

}  // namespace trellion
