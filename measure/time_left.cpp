#include "measure/time_left.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace trellion {

TTimeLeft::TTimeLeft(const TPassRule& rule, int patterns) : rule_(rule), patterns_(patterns) {}

std::optional<double> TTimeLeft::AfterPass(const TPassReport& report, double elapsedSeconds,
                                           std::optional<double> passSeconds) {
  // Refinement's passes come once the run's are done, as many as its steps ask for.
  if (report.refining) return std::nullopt;
  const double took = std::max(passSeconds.value_or(elapsedSeconds - lastElapsed_), 0.0);
  lastElapsed_ = elapsedSeconds;
  if (!firstStart_) firstStart_ = elapsedSeconds - took;
  TSeriesPasses& series = series_.at(static_cast<std::size_t>(report.pattern));
  ++series.made;
  series.seconds += took;
  series.done = series.done || report.last;

  // The run's series are `patterns_` of the PatternCount, by their numbers.
  int passesMade = 0, seriesBegun = 0, seriesDone = 0, passesOfSeriesDone = 0;
  double secondsMade = 0;
  for (const TSeriesPasses& each : series_) {
    passesMade += each.made;
    secondsMade += each.seconds;
    seriesBegun += each.made > 0;
    if (each.done) {
      ++seriesDone;
      passesOfSeriesDone += each.made;
    }
  }
  if (seriesDone >= patterns_) return std::nullopt;
  // A settling series is expected to take as many passes as the finished ones did on average,
  // and at least the passes it needs to settle.
  const double perSeries = !rule_.settle    ? rule_.passes
                           : seriesDone > 0 ? static_cast<double>(passesOfSeriesDone) / seriesDone
                                            : SettledPasses;
  const double meanPass = passesMade > 0 ? secondsMade / passesMade : 0;
  // The series not yet begun take the mean pass's time.
  const int notBegun = std::max(patterns_ - seriesBegun, 0);
  double busy = notBegun * perSeries * meanPass;
  double mostPassesLeft = notBegun > 0 ? perSeries : 0.0;
  for (const TSeriesPasses& each : series_) {
    if (each.made == 0 || each.done) continue;
    const double left = std::max(perSeries - each.made, 1.0);
    busy += left * each.seconds / each.made;
    mostPassesLeft = std::max(mostPassesLeft, left);
  }
  // The run's time between passes (drawing, pacing) grows with its passes.
  const double wall = elapsedSeconds - *firstStart_;
  const double between = secondsMade > 0 ? std::max(wall / secondsMade, 1.0) : 1.0;
  // Round robin makes a pass of every series a round, each round at least RoundSeconds long.
  const double paced =
      rule_.order == TPassOrder::RoundRobin ? mostPassesLeft * rule_.RoundSeconds() : 0.0;
  const double span = rule_.settle ? rule_.minSeconds - elapsedSeconds : 0.0;
  return std::max({busy * between, paced, span});
}

std::string TimeLeftText(double seconds) {
  const long total = std::lround(std::max(seconds, 0.0));
  char text[64];
  if (total >= 3600) {
    std::snprintf(text, sizeof text, "about %ld h %02ld min left", total / 3600, total % 3600 / 60);
  } else if (total >= 60) {
    std::snprintf(text, sizeof text, "about %ld min %02ld s left", total / 60, total % 60);
  } else {
    std::snprintf(text, sizeof text, "about %ld s left", total);
  }
  return text;
}

}  // namespace trellion
