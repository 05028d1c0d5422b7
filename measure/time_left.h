#pragma once

#include <array>
#include <optional>
#include <string>

#include "measure/run.h"

namespace trellion {

// Estimates the time a run has left from the passes it has made, as they come in: each series'
// passes left at the time its own passes took (a series not begun at the mean of all), stretched
// by the share of the run's time spent between passes, and no less than the paced rounds or the
// settling span still ahead.
class TTimeLeft {
 public:
  // For a run of `patterns` series whose passes follow `rule`.
  TTimeLeft(const TPassRule& rule, int patterns);

  // Counts the pass `report` tells of, made `elapsedSeconds` after the run started and taking
  // `passSeconds` (where unknown, the time since the pass before), and returns the seconds the
  // run has left; none once every series is done. A series not yet done has a pass left at least.
  std::optional<double> AfterPass(const TPassReport& report, double elapsedSeconds,
                                  std::optional<double> passSeconds = std::nullopt);

 private:
  struct TSeriesPasses {
    int made = 0;
    double seconds = 0;  // that they took
    bool done = false;
  };

  TPassRule rule_;
  int patterns_;
  std::array<TSeriesPasses, PatternCount> series_{};
  std::optional<double> firstStart_;  // when the first pass started, from the run's start
  double lastElapsed_ = 0;
};

// "about 1 min 05 s left", "about 40 s left", "about 2 h 03 min left".
std::string TimeLeftText(double seconds);

}  // namespace trellion
