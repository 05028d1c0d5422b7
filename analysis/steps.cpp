#include "analysis/steps.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#include "measure/settle.h"

namespace trellion {
namespace {

// The levels are found on the logarithms of the rates: timing noise is a fraction of the time
// measured, so it has one size on that scale at every level, and a change of a given fraction
// has one size wherever it happens.

// How many standard errors apart two levels must lie before their difference counts as real;
// a level of n samples has the noise of one over the square root of n.
constexpr double MinSignificance = 5.0;
// Cost of one more level, in units of the noise variance: about two parameters (level and
// boundary) times the log of the sample count, doubled against noise that is not quite normal.
constexpr double LevelPenalty = 25.0;
// Height of a spike, in standard deviations of the noise, from which it is taken out.
constexpr double SpikeThreshold = 8.0;
// Noise assumed below this, so that exact data does not divide by zero.
constexpr double MinNoise = 1e-9;
// Share of a change that the drift of the samples on its two sides may make up before the
// change counts as part of a slope: on an even slope the drift within the minRun samples
// on each side makes up all of it, at a sharp step none, and at a step with three samples
// between the levels about half.
constexpr double MaxSlopeShare = 0.75;
// The longest slope a gradual step may have, in levels' least runs of samples: two doublings at
// eight samples to a doubling. A longer one is a slope, not a step.
constexpr int MaxSlopeRuns = 2;
// A level on the slope of a gradual step moves on along it by at least this share of the step: a
// level of eight samples on a slope of sixteen moves on by a quarter of it.
constexpr double MinSlopeDrift = 0.2;
// Median absolute deviation to standard deviation, for normal noise.
constexpr double MadToSigma = 1.4826;
// A sample lies on a level within this many standard deviations of the level's samples...
constexpr double OnLevelSigmas = 3.0;
// ...and within this change of its logarithm at least, so that exact counts have room for their
// rounding, and within this share of the step at most, so that no sample lies on both levels.
constexpr double OnLevelLeast = 0.005;
constexpr double OnLevelMostShare = 0.5;

// Robust standard deviation of independent noise on a level, from each sample's distance to the
// mean of the samples `reach` places to either side. A wider reach also takes in noise that
// drifts over neighbouring samples.
double Scatter(std::span<const double> values, std::size_t reach) {
  if (values.size() < 2 * reach + 1) return 0;
  std::vector<double> distances;
  for (std::size_t i = reach; i + reach < values.size(); ++i) {
    distances.push_back(std::abs(values[i] - (values[i - reach] + values[i + reach]) / 2));
  }
  // The distance has 1.5 times the variance of one sample.
  return MadToSigma * Median(std::move(distances)) / std::sqrt(1.5);
}

// Robust standard deviation of the samples of two runs, each about its own median, so that a
// slope within a run counts as noise.
double RunScatter(std::span<const double> first, std::span<const double> second) {
  std::vector<double> deviations;
  for (const std::span<const double> run : {first, second}) {
    const double median = Median(run);
    for (const double value : run) deviations.push_back(std::abs(value - median));
  }
  return MadToSigma * Median(std::move(deviations));
}

// Robust standard deviation of a level's samples about their median.
double LevelScatter(std::span<const double> values) {
  if (values.empty()) return 0;
  const double median = Median(values);
  std::vector<double> deviations;
  for (const double value : values) deviations.push_back(std::abs(value - median));
  return MadToSigma * Median(std::move(deviations));
}

// Replaces single-sample spikes by the mean of their neighbours and leaves every other sample
// as it is, so the noise the tests judge stays the noise that was measured. A spike stands above
// (or below) both neighbours by more than they differ from each other, and far beyond the usual
// scatter; the two sides of a step differ by the step, so a step is no spike.
std::vector<double> WithoutSpikes(std::span<const double> values) {
  std::vector<double> result(values.begin(), values.end());
  const double typical = Scatter(values, 1);
  for (std::size_t i = 1; i + 1 < values.size(); ++i) {
    const double left = values[i - 1], right = values[i + 1];
    const double height =
        std::max(values[i] - std::max(left, right), std::min(left, right) - values[i]);
    if (height > std::abs(right - left) && height > SpikeThreshold * typical) {
      result[i] = (left + right) / 2;
    }
  }
  return result;
}

// Runs of samples are half-open ranges [first, end) of the samples that have a rate.
class TLevelFinder {
 public:
  TLevelFinder(std::span<const double> logRates, TSampleOrder order, std::vector<double> spreads,
               int minRun)
      : values_(WithoutSpikes(logRates)), spreads_(std::move(spreads)), minRun_(minRun) {
    sums_.resize(values_.size() + 1);
    squares_.resize(values_.size() + 1);
    for (std::size_t i = 0; i < values_.size(); ++i) {
      sums_[i + 1] = sums_[i] + values_[i];
      squares_[i + 1] = squares_[i] + values_[i] * values_[i];
    }
    const double drift =
        order == TSampleOrder::BySize ? Scatter(values_, static_cast<std::size_t>(minRun_)) : 0;
    noise_ = std::max({Scatter(values_, 1), drift, MinNoise});
  }

  int Size() const { return static_cast<int>(values_.size()); }
  // The log rates without their spikes.
  std::span<const double> Values() const { return values_; }
  // The samples a level holds on each side of a step.
  int MinRun() const { return minRun_; }

  // The first samples of the second and later levels, once every boundary stands.
  std::vector<int> Boundaries() const {
    std::vector<int> starts = Partition();
    Settle(starts);
    return starts;
  }

  // Whether the settled levels [first, beforeEnd) and [afterStart, end), whose medians stand in
  // `levelRatio` (after over before), are two sides of a step, with only the slope of a gradual
  // one between them where beforeEnd < afterStart: the levels differ by MinLevelChange or more,
  // and so do the minRun samples at the two ends of the gap, in the same direction, well beyond
  // the scatter of a sample about its level, and not merely as two stretches of one slope.
  bool IsStep(int first, int beforeEnd, int afterStart, int end, double levelRatio) const {
    if (std::abs(levelRatio - 1) < MinLevelChange) return false;
    const std::span<const double> before = Run(beforeEnd - minRun_, beforeEnd);
    const std::span<const double> after = Run(afterStart, afterStart + minRun_);
    const double change = Median(after) - Median(before);
    if (std::abs(std::expm1(change)) < MinLevelChange || change * std::log(levelRatio) <= 0) {
      return false;
    }
    if (!spreads_.empty() &&
        std::abs(std::expm1(change)) <=
            std::max(Median(SpreadsOf(first, beforeEnd)), Median(SpreadsOf(afterStart, end)))) {
      return false;
    }
    const double noise = std::max(noise_, RunScatter(Run(first, beforeEnd), Run(afterStart, end)));
    if (std::abs(change) < MinSignificance * noise * std::sqrt(2.0 / minRun_)) return false;
    // How far the samples of each side move on in the direction of the change, from the first
    // half of the side to its second: on a slope both sides carry it on.
    const std::size_t half = static_cast<std::size_t>(minRun_ / 2);
    const double drift = (Median(before.last(half)) - Median(before.first(half))) +
                         (Median(after.last(half)) - Median(after.first(half)));
    return drift * change < MaxSlopeShare * change * change;
  }

  // Whether the level [first, end) moves on along a change of `change` (in logarithms), by
  // MinSlopeDrift of it or more from its first half to its second: a stretch of a slope, not a
  // plateau.
  bool OnSlope(int first, int end, double change) const {
    const int half = (end - first) / 2;
    if (half == 0) return false;
    const double drift = Median(Run(end - half, end)) - Median(Run(first, first + half));
    return drift * change > MinSlopeDrift * change * change;
  }

 private:
  std::span<const double> Run(int first, int end) const {
    return std::span<const double>(values_).subspan(static_cast<std::size_t>(first),
                                                    static_cast<std::size_t>(end - first));
  }

  std::span<const double> SpreadsOf(int first, int end) const {
    return std::span<const double>(spreads_).subspan(static_cast<std::size_t>(first),
                                                     static_cast<std::size_t>(end - first));
  }

  double Mean(int first, int end) const { return (sums_[end] - sums_[first]) / (end - first); }

  double SquaredError(int first, int end) const {
    const double sum = sums_[end] - sums_[first];
    return std::max(0.0, squares_[end] - squares_[first] - sum * sum / (end - first));
  }

  // Optimal partitioning: the first samples of the second and later runs of the split into runs
  // of one level each with the least squared error plus LevelPenalty per run.
  std::vector<int> Partition() const {
    const int n = Size();
    const double variance = noise_ * noise_;
    std::vector<double> cost(n + 1, std::numeric_limits<double>::infinity());
    std::vector<int> start(n + 1, 0);
    cost[0] = -LevelPenalty;
    for (int end = 1; end <= n; ++end) {
      for (int first = 0; first < end; ++first) {
        const double candidate = cost[first] + SquaredError(first, end) / variance + LevelPenalty;
        if (candidate < cost[end]) {
          cost[end] = candidate;
          start[end] = first;
        }
      }
    }
    std::vector<int> starts;
    for (int end = n > 0 ? start[n] : 0; end > 0; end = start[end]) {
      starts.insert(starts.begin(), end);
    }
    return starts;
  }

  // The boundary between two runs that hold minRun samples each within [first, end), placed
  // for the least squared error.
  int BestSplit(int first, int end) const {
    int best = first + minRun_;
    double bestError = std::numeric_limits<double>::infinity();
    for (int split = best; split + minRun_ <= end; ++split) {
      const double error = SquaredError(first, split) + SquaredError(split, end);
      if (error < bestError) {
        bestError = error;
        best = split;
      }
    }
    return best;
  }

  // How clearly [first, split) and [split, end) lie on different levels: 1 or more when they
  // differ by MinLevelChange and by MinSignificance standard errors. The noise is the larger of
  // the series' scatter and the runs' own, so a slope does not pass for two levels.
  double Distinctness(int first, int split, int end) const {
    const double noise = std::max(noise_, RunScatter(Run(first, split), Run(split, end)));
    const double needed =
        std::max(std::log1p(MinLevelChange),
                 MinSignificance * noise * std::sqrt(1.0 / (split - first) + 1.0 / (end - split)));
    return std::abs(Mean(split, end) - Mean(first, split)) / needed;
  }

  // Merges runs until every run holds minRun samples and differs clearly from its
  // neighbours. A short run joins the neighbour whose level is nearer, since it is a spike, a
  // transition or the start of a series; of the rest, the least distinct neighbours merge first,
  // and the boundaries around are placed again.
  void Settle(std::vector<int>& starts) const {
    const int n = Size();
    // Run j is [from(j), to(j)); starts[j] is the boundary between runs j and j + 1.
    auto from = [&](std::size_t j) { return j == 0 ? 0 : starts[j - 1]; };
    auto to = [&](std::size_t j) { return j == starts.size() ? n : starts[j]; };
    auto length = [&](std::size_t j) { return to(j) - from(j); };
    auto drop = [&](std::size_t boundary) {
      starts.erase(starts.begin() + static_cast<std::ptrdiff_t>(boundary));
    };
    while (!starts.empty()) {
      std::size_t shortest = 0;
      for (std::size_t j = 1; j <= starts.size(); ++j) {
        if (length(j) < length(shortest)) shortest = j;
      }
      if (length(shortest) < minRun_) {
        const bool last = shortest == starts.size();
        bool joinAfter = shortest == 0;
        if (shortest > 0 && !last) {
          const double level = Mean(from(shortest), to(shortest));
          joinAfter = std::abs(Mean(from(shortest + 1), to(shortest + 1)) - level) <
                      std::abs(Mean(from(shortest - 1), to(shortest - 1)) - level);
        }
        drop(joinAfter ? shortest : shortest - 1);
        continue;
      }
      std::size_t weakest = 0;
      double weakestDistinctness = std::numeric_limits<double>::infinity();
      for (std::size_t j = 0; j < starts.size(); ++j) {
        const double distinctness = Distinctness(from(j), starts[j], to(j + 1));
        if (distinctness < weakestDistinctness) {
          weakestDistinctness = distinctness;
          weakest = j;
        }
      }
      if (!(weakestDistinctness < 1)) return;
      drop(weakest);
      for (std::size_t j = 0; j < starts.size(); ++j) starts[j] = BestSplit(from(j), to(j + 1));
    }
  }

  std::vector<double> values_;
  std::vector<double> spreads_;         // of the samples of values_; empty where unknown
  std::vector<double> sums_, squares_;  // prefix sums of values_ and of their squares
  int minRun_;                          // samples a level holds on each side of a step
  double noise_ = 0;                    // standard deviation of a sample, on the log scale
};

}  // namespace

void PlaceStep(std::span<const double> rates, int first, int latestOnset, int last, TStep& step) {
  const double from = std::log(step.before), change = std::log(step.after) - from;
  const double direction = change < 0 ? -1 : 1;
  const auto rated = [&](int i) { return rates[static_cast<std::size_t>(i)] > 0; };
  const auto distance = [&](int i, double level) {
    return (std::log(rates[static_cast<std::size_t>(i)]) - level) * direction;
  };
  step.onset = first;
  for (int i = latestOnset; i >= first; --i) {
    if (rated(i) && distance(i, from) <= step.tolerance) {
      step.onset = i;
      break;
    }
  }
  step.end = last;
  for (int j = step.onset + 1; j <= last; ++j) {
    if (rated(j) && -distance(j, from + change) <= step.tolerance) {
      step.end = j;
      break;
    }
  }
}

int StepRunFor(int perOctave) {
  return perOctave > 0 ? std::clamp(perOctave, ShortestStepRun, MinStepRun) : MinStepRun;
}

namespace {

// The samples that have a rate, in order, with their rates, their logarithms and their spreads
// (none without spreads). Throws std::invalid_argument for a rate that is not a finite number.
struct TRatedSamples {
  std::vector<int> samples;
  std::vector<double> rates, logRates, spreads;
};

TRatedSamples RatedSamples(std::span<const double> rates, std::span<const double> spreads) {
  TRatedSamples rated;
  for (std::size_t i = 0; i < rates.size(); ++i) {
    if (!(rates[i] > 0)) {
      if (std::isnan(rates[i])) {
        throw std::invalid_argument("FindSteps: the rate of sample " + std::to_string(i) +
                                    " is not a number");
      }
      continue;
    }
    if (std::isinf(rates[i])) {
      throw std::invalid_argument("FindSteps: the rate of sample " + std::to_string(i) +
                                  " is infinite");
    }
    rated.samples.push_back(static_cast<int>(i));
    if (!spreads.empty()) rated.spreads.push_back(spreads[i]);
    rated.rates.push_back(rates[i]);
    rated.logRates.push_back(std::log(rates[i]));
  }
  return rated;
}

// Both ends' rates and spreads, from the same rated samples: up to EdgeRun of them, not past the
// first step at the smallest end nor before the last at the largest.
void SetEdges(TStepAnalysis& analysis, const TRatedSamples& rated, int firstStep, int lastStep) {
  const int size = static_cast<int>(rated.rates.size());
  const auto smallestRun = static_cast<std::size_t>(std::min(EdgeRun, firstStep));
  const auto largestRun = static_cast<std::size_t>(std::min(EdgeRun, size - lastStep));
  const std::span<const double> rates(rated.rates);
  analysis.atSmallest = Median(rates.first(smallestRun));
  analysis.atLargest = Median(rates.last(largestRun));
  if (rated.spreads.empty()) return;
  const std::span<const double> spreads(rated.spreads);
  analysis.spreadAtSmallest = Median(spreads.first(smallestRun));
  analysis.spreadAtLargest = Median(spreads.last(largestRun));
}

// The step from the level [beforeFirst, beforeEnd) to the level [afterStart, end) of the rated
// samples, which starts at afterStart: its onset and end placed on the samples without spikes,
// from the first level's samples on, as indices of the rated samples.
TStep PlacedStep(const TLevelFinder& finder, int beforeFirst, int beforeEnd, int afterStart,
                 int end, double before, double after) {
  TStep step{afterStart, before, after};
  const std::span<const double> logs = finder.Values();
  const double change = std::abs(std::log(after / before));
  const double scatter = std::max(LevelScatter(logs.subspan(beforeFirst, beforeEnd - beforeFirst)),
                                  LevelScatter(logs.subspan(afterStart, end - afterStart)));
  step.tolerance =
      std::min(std::max(OnLevelSigmas * scatter, OnLevelLeast), OnLevelMostShare * change);
  std::vector<double> rates;
  for (const double value : logs) rates.push_back(std::exp(value));
  PlaceStep(rates, beforeFirst, afterStart, end - 1, step);
  return step;
}

// The step as FindSteps reports it, its samples numbered as the rates it was given are.
TStep Numbered(TStep step, const TRatedSamples& rated) {
  step.sample = rated.samples[step.sample];
  step.onset = rated.samples[step.onset];
  step.end = rated.samples[step.end];
  return step;
}

// Whether `rate` lies strictly between `from` and `to`.
bool Between(double rate, double from, double to) {
  return (rate - from) * (to - rate) > 0;
}

// The level a step into level j (of rate `rate`) runs from: a gradual fall leaves short levels
// on its slope, each between its neighbours and moving on along it, and the step runs from the
// last level before them; else the level just before.
std::size_t SlopeStart(const TLevelFinder& finder, const std::vector<TLevel>& levels,
                       const std::vector<int>& starts, std::size_t j, double rate) {
  std::size_t from = j - 1;
  while (from > 0 && starts[j] - starts[from] <= MaxSlopeRuns * finder.MinRun() &&
         Between(levels[from].rate, levels[from - 1].rate, rate) &&
         finder.OnSlope(starts[from], starts[from + 1], std::log(rate / levels[from - 1].rate))) {
    --from;
  }
  return from;
}

// A slope that the levels [first, split) and [split, end) split between them: a step where the
// levels stand clear of it on both sides, the slope no longer than MaxSlopeRuns runs.
std::optional<TStep> SplitSlopeStep(const TLevelFinder& finder, int first, int split, int end,
                                    double before, double after) {
  const TStep placed = PlacedStep(finder, first, split, split, end, before, after);
  const int minRun = finder.MinRun();
  if (placed.end - placed.onset <= MaxSlopeRuns * minRun && placed.onset + 1 - first >= minRun &&
      end - placed.end >= minRun &&
      finder.IsStep(first, placed.onset + 1, placed.end, end, after / before)) {
    return placed;
  }
  return std::nullopt;
}

}  // namespace

TStepAnalysis FindSteps(std::span<const double> rates, TSampleOrder order,
                        std::span<const double> spreads, int minRun) {
  if (minRun < 2) {
    throw std::invalid_argument("FindSteps: a level of " + std::to_string(minRun) +
                                " samples cannot tell a step from a spike");
  }
  if (!spreads.empty() && spreads.size() != rates.size()) {
    throw std::invalid_argument("FindSteps: " + std::to_string(spreads.size()) + " spreads for " +
                                std::to_string(rates.size()) + " rates");
  }
  const TRatedSamples rated = RatedSamples(rates, spreads);
  TStepAnalysis analysis;
  if (rated.rates.empty()) return analysis;

  const TLevelFinder finder(rated.logRates, order, rated.spreads, minRun);
  std::vector<int> starts = finder.Boundaries();
  starts.insert(starts.begin(), 0);
  starts.push_back(finder.Size());
  const std::span<const double> all(rated.rates);
  std::vector<int> stepStarts;  // of analysis.steps, in rated samples
  for (std::size_t j = 0; j + 1 < starts.size(); ++j) {
    const int first = starts[j], end = starts[j + 1];
    const double rate =
        Median(all.subspan(static_cast<std::size_t>(first), static_cast<std::size_t>(end - first)));
    if (j > 0) {
      // A step found up a gradual fall's slope was part of it.
      const std::size_t from = SlopeStart(finder, analysis.levels, starts, j, rate);
      const double before = analysis.levels[from].rate;
      const double previous = analysis.levels.back().rate;
      std::optional<TStep> step;
      if (from + 1 < j &&
          finder.IsStep(starts[from], starts[from + 1], first, end, rate / before)) {
        while (!stepStarts.empty() && stepStarts.back() > starts[from]) {
          stepStarts.pop_back();
          analysis.steps.pop_back();
        }
        step = PlacedStep(finder, starts[from], starts[from + 1], first, end, before, rate);
      } else if (finder.IsStep(starts[j - 1], first, first, end, rate / previous)) {
        step = PlacedStep(finder, starts[j - 1], first, first, end, previous, rate);
      } else {
        step = SplitSlopeStep(finder, starts[j - 1], first, end, previous, rate);
      }
      if (step) {
        analysis.steps.push_back(Numbered(*step, rated));
        stepStarts.push_back(first);
      }
    }
    analysis.levels.push_back({rated.samples[first], rated.samples[end - 1], rate});
  }
  const int firstStep = stepStarts.empty() ? finder.Size() : stepStarts.front();
  const int lastStep = stepStarts.empty() ? 0 : stepStarts.back();
  SetEdges(analysis, rated, firstStep, lastStep);
  return analysis;
}

}  // namespace trellion
