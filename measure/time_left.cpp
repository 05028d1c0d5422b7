#include "measure/time_left.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace trellion {

TTimeLeft::TTimeLeft(const TPassRule& rule, int patterns)
    : fixedPasses_(rule.passes),
      settle_(rule.settle),
      minSeconds_(rule.minSeconds),
      patterns_(patterns) {}

std::optional<double> TTimeLeft::AfterPass(const TPassReport& report, double elapsedSeconds) {
  // Refinement's passes come once the run's are done, as many as its steps ask for.
  if (report.refining) return std::nullopt;
  ++passesDone_;
  if (report.last) {
    ++patternsDone_;
    passesOfPatternsDone_ += report.pass;
  }
  // A settling pattern is expected to take as many passes as the finished ones did on average,
  // and at least the passes it needs to settle.
  const double perPattern = !settle_ ? fixedPasses_
                            : patternsDone_ > 0
                                ? static_cast<double>(passesOfPatternsDone_) / patternsDone_
                                : SettledPasses;
  // Passes of the patterns still going, whichever order they come in.
  const int passesGoingOn = passesDone_ - passesOfPatternsDone_;
  const double passesLeft = std::max(perPattern * (patterns_ - patternsDone_) - passesGoingOn, 0.0);
  // Settling over a span takes at least that span.
  const double secondsLeft = std::max(elapsedSeconds * passesLeft / passesDone_,
                                      settle_ ? minSeconds_ - elapsedSeconds : 0.0);
  if (patternsDone_ >= patterns_ || secondsLeft <= 0) return std::nullopt;
  return secondsLeft;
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
