#pragma once

#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "measure/patterns.h"
#include "measure/statistics.h"

namespace trellion {

struct TResultStore;

constexpr int DefaultPassesPerPattern = 2;
constexpr int MaxPassesPerPattern = 100;
// A settling run's default cap on passes per pattern, and its cap on time: once a pattern's
// passes took this many times its first (and spanned this many times the rule's minSeconds), it
// stops.
constexpr int DefaultMaxSettlingPasses = 16;
constexpr double MaxSettlingTimeFactor = 10;
// A pass that runs within this of the fastest pass of its series (PassExcesses) is undisturbed;
// a run settles where each pattern has two such passes.
constexpr double UndisturbedExcess = 0.01;
constexpr int SettledPasses = 2;
// Samples whose best two counts lie further apart than this are unsteady.
constexpr double UnsteadySpread = 0.02;
// A run settles only where at most this share of its samples are unsteady: past it, its curves
// show the passes' noise more than the machine, however well its passes agree as wholes.
constexpr double MostUnsteadyShare = 0.1;
// Fractions are held against their bounds as the words say, within a rounding error: a pass
// exactly 1 % slow is "within 1 %", counts exactly 2 % apart are not "more than 2 %" apart.
constexpr double FractionTolerance = 1e-9;
constexpr bool WithinBound(double fraction, double bound) {
  return fraction <= bound + FractionTolerance;
}
// Spreading passes over time: a disturbance on a shared core (a busy sibling thread, another
// tenant) lasts 0.2 to 1 s and covers every pass made within it, so passes in a row agree while
// all reading slow. A settling series therefore needs two undisturbed passes at least
// SpreadApartSeconds apart, over a span of its passes of at least the rule's minSeconds.
constexpr double DefaultMinSeconds = 3;   // s
constexpr double MaxMinSeconds = 600;     // s
constexpr double SpreadApartSeconds = 1;  // s; longer than the slow bursts seen
// Rounds of passes start at most this many times per minSeconds, so that short passes still
// reach the span within the pass cap.
constexpr int PacedRoundsPerSpan = 10;

// Seconds on a steady clock.
double SteadySeconds();

// Waits `seconds` on the steady clock, busy: a processor left idle lowers its clock and a
// hypervisor gives it to others, and the passes after a sleep of a quarter second read 20 to 50 %
// slow on a shared virtual machine.
void SpinSeconds(double seconds);

// In which order a run's series get their passes.
enum class TPassOrder {
  SeriesBySeries,  // every pass of one series, then the next series
  RoundRobin,      // a pass of each in a fresh shuffled order, then the next pass of each
};

// How many passes a run makes of each pattern, and in what order: a fixed count, or with `settle`
// as many as it takes until SettledPasses of them are undisturbed (over minSeconds, apart in
// time), at most `passes` and within the time cap (NeedsAnotherPass).
struct TPassRule {
  // A count of passes is the rule that makes that many.
  TPassRule(int fixedPasses = DefaultPassesPerPattern)  // NOLINT(google-explicit-constructor)
      : passes(fixedPasses), now(SteadySeconds), wait(SpinSeconds) {}
  // Settling over at least `minSeconds`, round robin; 0 asks only for two undisturbed passes.
  static TPassRule Settling(int maxPasses = DefaultMaxSettlingPasses,
                            double minSeconds = DefaultMinSeconds);

  int passes;
  bool settle = false;
  double minSeconds = 0;  // while settling, the least span of a series' passes, in seconds
  TPassOrder order = TPassOrder::SeriesBySeries;
  std::function<double()> now;       // the clock passes are timed with; replaceable for tests
  std::function<void(double)> wait;  // how a paced round waits; replaceable for tests

  // The least time from the start of one round of passes to the next; 0 where rounds run on.
  double RoundSeconds() const;
};

// How far apart two undisturbed passes must lie for a series to settle over `minSeconds`.
double ApartSeconds(double minSeconds);

// When a pass ran, in seconds from the start of its run.
struct TPassTime {
  double start = 0;
  double end = 0;
  bool operator==(const TPassTime&) const = default;
};

// The smallest count of each sample over `passes`, which all have one length; 0 without passes.
TTickSeries BestCounts(std::span<const TTickSeries> passes);

// How much slower each of `passes` (of one length) ran than the fastest of them. A pass's level is
// the median over samples of its count ÷ the sample's median count over the passes, so that the
// noise of single samples evens out rather than setting the bar at their luckiest readings; its
// excess is its level ÷ the least level − 1. Counts of 0 are no readings and are left out.
std::vector<double> PassExcesses(std::span<const TTickSeries> passes);

// Per sample, how far its second-best count lies above its best, as a fraction of the best; 0
// where fewer than two passes have a count.
std::vector<double> SampleSpreads(std::span<const TTickSeries> passes);

int UndisturbedPasses(std::span<const TTickSeries> passes);

// Whether a series' passes, with these excesses (PassExcesses) and made at `times`, have settled:
// SettledPasses of them undisturbed and, settling over `minSeconds` where the times are known,
// undisturbed passes ApartSeconds apart (by their middles) over a span of at least minSeconds.
bool SeriesSettled(std::span<const double> excesses, std::span<const TPassTime> times,
                   double minSeconds);

// Whether a series that has `passes`, made at `times`, gets one more under `rule`. Settling stops
// at rule.passes, or once the series' passes took MaxSettlingTimeFactor times its first and span
// MaxSettlingTimeFactor times rule.minSeconds.
bool NeedsAnotherPass(const TPassRule& rule, std::span<const TTickSeries> passes,
                      std::span<const TPassTime> times);

// How the undisturbed passes fell over a run's time.
struct TSteadinessOverTime {
  double spanSeconds = 0;         // from the first pass's start to the last one's end
  double fastShare = 0;           // of the passes' time, that of undisturbed passes
  double longestSlowSeconds = 0;  // the longest stretch of disturbed passes, every series
};

// What TSteadinessOverTime says of passes of several series, each with its excess over its
// series' best; a pass is slow where it exceeds UndisturbedExcess. Nothing without passes.
struct TTimedExcess {
  TPassTime time;
  double excess = 0;
};
std::optional<TSteadinessOverTime> SteadinessOverTime(std::vector<TTimedExcess> passes);

// How steady a run's readings were, from the counts of every pass it kept.
struct TSteadiness {
  int passes = 0;              // made, over every pattern
  int undisturbed = 0;         // of them
  double disturbedExcess = 0;  // the median excess of the others; 0 without any
  bool passesSettled = false;  // every measured pattern has SettledPasses undisturbed
  double unsteadyShare = 0;    // of the samples, those whose spread exceeds UnsteadySpread
  // The passes settled, and at most MostUnsteadyShare of the samples are unsteady.
  bool settled = false;
  std::optional<TSteadinessOverTime> overTime;  // where every pass's time is known
};

// Nothing where a measured pattern kept no passes (a run read from CSV). `minSeconds`: the rule
// the run settled by; above 0, a settled pattern's undisturbed passes also lie apart in time.
std::optional<TSteadiness> SteadinessOf(const TResultStore& store, double minSeconds = 0);

}  // namespace trellion
