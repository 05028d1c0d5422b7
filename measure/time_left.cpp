#include "measure/time_left.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace trellion {

TTimeLeft::TTimeLeft(const TPassRule& rule, int patterns)
    : rule_(rule), patterns_(patterns), stage_{rule, patterns} {}

std::optional<double> TTimeLeft::AfterPass(const TPassReport& report, double elapsedSeconds,
                                           std::optional<double> passSeconds) {
  const double took = std::max(passSeconds.value_or(elapsedSeconds - lastElapsed_), 0.0);
  lastElapsed_ = elapsedSeconds;
  // A refinement, or the next run of several, starts a stage of its own. A refinement's passes
  // follow the run's rule, as many as its own report says it may make.
  if (report.refining != stage_.refining ||
      stage_.passes.at(static_cast<std::size_t>(report.pattern)).done) {
    TPassRule rule = rule_;
    rule.passes = report.passes;
    stage_ = {rule, report.refining ? report.series : patterns_, report.refining,
              elapsedSeconds - took};
  }
  if (stage_.series <= 0) return std::nullopt;
  if (!stage_.firstStart) stage_.firstStart = elapsedSeconds - took;
  TSeriesPasses& series = stage_.passes.at(static_cast<std::size_t>(report.pattern));
  ++series.made;
  series.seconds += took;
  series.done = series.done || report.last;

  // The stage's series are `stage_.series` of the PatternCount, by their numbers.
  const TPassRule& rule = stage_.rule;
  int passesMade = 0, seriesBegun = 0, seriesDone = 0, passesOfSeriesDone = 0;
  double secondsMade = 0;
  for (const TSeriesPasses& each : stage_.passes) {
    passesMade += each.made;
    secondsMade += each.seconds;
    seriesBegun += each.made > 0;
    if (each.done) {
      ++seriesDone;
      passesOfSeriesDone += each.made;
    }
  }
  if (seriesDone >= stage_.series) return std::nullopt;
  // A settling series is expected to take as many passes as the finished ones did on average,
  // and at least the passes it needs to settle.
  const double perSeries = !rule.settle     ? rule.passes
                           : seriesDone > 0 ? static_cast<double>(passesOfSeriesDone) / seriesDone
                                            : std::min(SettledPasses, rule.passes);
  const double meanPass = passesMade > 0 ? secondsMade / passesMade : 0;
  // The series not yet begun take the mean pass's time.
  const int notBegun = std::max(stage_.series - seriesBegun, 0);
  double busy = notBegun * perSeries * meanPass;
  double mostPassesLeft = notBegun > 0 ? perSeries : 0.0;
  for (const TSeriesPasses& each : stage_.passes) {
    if (each.made == 0 || each.done) continue;
    const double left = std::max(perSeries - each.made, 1.0);
    busy += left * each.seconds / each.made;
    mostPassesLeft = std::max(mostPassesLeft, left);
  }
  // The run's time between passes (drawing, pacing) grows with its passes.
  const double wall = elapsedSeconds - *stage_.firstStart;
  const double between = secondsMade > 0 ? std::max(wall / secondsMade, 1.0) : 1.0;
  // Round robin makes a pass of every series a round, each round at least RoundSeconds long.
  const double paced =
      rule.order == TPassOrder::RoundRobin ? mostPassesLeft * rule.RoundSeconds() : 0.0;
  const double span = rule.settle ? rule.minSeconds - (elapsedSeconds - stage_.start) : 0.0;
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
