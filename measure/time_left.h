#pragma once

#include <optional>
#include <string>

#include "measure/run.h"

namespace trellion {

// Estimates the time a run has left from the passes it has made, as they come in.
class TTimeLeft {
 public:
  // For a run of `patterns` series whose passes follow `rule`.
  TTimeLeft(const TPassRule& rule, int patterns);

  // Counts the pass `report` tells of, made `elapsedSeconds` after the run started, and returns
  // the seconds the run has left; none once every series is done or nothing is left.
  std::optional<double> AfterPass(const TPassReport& report, double elapsedSeconds);

 private:
  int fixedPasses_;
  bool settle_;
  double minSeconds_;
  int patterns_;
  int passesDone_ = 0;
  int patternsDone_ = 0;
  int passesOfPatternsDone_ = 0;
};

// "about 1 min 05 s left", "about 40 s left", "about 2 h 03 min left".
std::string TimeLeftText(double seconds);

}  // namespace trellion
