#pragma once

#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "measure/patterns.h"

namespace trellion {

struct TResultStore;

constexpr int DefaultPassesPerPattern = 2;
constexpr int MaxPassesPerPattern = 100;
// A settling run's default cap on passes per pattern, and its cap on time: once a pattern's
// passes took this many times its first, it stops.
constexpr int DefaultMaxSettlingPasses = 16;
constexpr double MaxSettlingTimeFactor = 10;
// A pass whose counts lie within this of the per-sample best (median over samples) is
// undisturbed; a run settles where each pattern has two such passes.
constexpr double UndisturbedExcess = 0.01;
constexpr int SettledPasses = 2;
// Samples whose best two counts lie further apart than this are unsteady.
constexpr double UnsteadySpread = 0.02;

// How many passes a run makes of each pattern: a fixed count, or with `settle` as many as it
// takes until SettledPasses of them are undisturbed, at most `passes` and within
// MaxSettlingTimeFactor times the first pass's time.
// The middle value, or the mean of the middle two; 0 without values.
double Median(std::vector<double> values);

// Seconds on a steady clock.
double SteadySeconds();

struct TPassRule {
  // A count of passes is the rule that makes that many.
  TPassRule(int fixedPasses = DefaultPassesPerPattern)  // NOLINT(google-explicit-constructor)
      : passes(fixedPasses), now(SteadySeconds) {}
  static TPassRule Settling(int maxPasses = DefaultMaxSettlingPasses);

  int passes;
  bool settle = false;
  std::function<double()> now;  // the clock passes are timed with; replaceable for tests
};

// The smallest count of each sample over `passes`, which all have one length; 0 without passes.
TTickSeries BestCounts(std::span<const TTickSeries> passes);

// How much slower `pass` ran than `best`: the median over samples of count ÷ best − 1, samples
// without a best count left out.
double PassExcess(const TTickSeries& pass, const TTickSeries& best);

// Per sample, how far its second-best count lies above its best, as a fraction of the best; 0
// where fewer than two passes have a count.
std::vector<double> SampleSpreads(std::span<const TTickSeries> passes);

int UndisturbedPasses(std::span<const TTickSeries> passes);

// Whether a pattern that has `passes`, the first of which took firstSeconds and all of them
// allSeconds, gets one more under `rule`.
bool NeedsAnotherPass(const TPassRule& rule, std::span<const TTickSeries> passes,
                      double firstSeconds, double allSeconds);

// How steady a run's readings were, from the counts of every pass it kept.
struct TSteadiness {
  int passes = 0;              // made, over every pattern
  int undisturbed = 0;         // of them
  double disturbedExcess = 0;  // the median PassExcess of the others; 0 without any
  bool settled = false;        // every measured pattern has SettledPasses undisturbed
  double unsteadyShare = 0;    // of the samples, those whose spread exceeds UnsteadySpread
};

// Nothing where a measured pattern kept no passes (a run read from CSV).
std::optional<TSteadiness> SteadinessOf(const TResultStore& store);

}  // namespace trellion
