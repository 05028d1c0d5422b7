#pragma once

#include <array>
#include <optional>
#include <string>

#include "measure/run.h"

namespace trellion {

// Estimates the time a run has left from the passes it has made, as they come in: each series'
// passes left at the time its own passes took (a series not begun at the mean of all), stretched
// by the share of the run's time spent between passes, and no less than the paced rounds or the
// settling span still ahead. A refinement, whose steps are known only once the run's passes are
// done, is estimated afresh from its first pass on, over the series it refines; so is each run
// of several made one after another.
class TTimeLeft {
 public:
  // For a run of `patterns` series whose passes follow `rule`.
  TTimeLeft(const TPassRule& rule, int patterns);

  // Counts the pass `report` tells of, made `elapsedSeconds` after the run started and taking
  // `passSeconds` (where unknown, the time since the pass before), and returns the seconds the
  // run has left; none once every series of its stage (the run's passes, or the refinement's) is
  // done, or for a refinement that does not say how many series it refines. A series not yet done
  // has a pass left at least.
  std::optional<double> AfterPass(const TPassReport& report, double elapsedSeconds,
                                  std::optional<double> passSeconds = std::nullopt);

 private:
  struct TSeriesPasses {
    int made = 0;
    double seconds = 0;  // that they took
    bool done = false;
  };

  // The passes of the run's own series, or of its refinement's.
  struct TStage {
    TPassRule rule;
    int series = 0;
    bool refining = false;
    double start = 0;  // from the run's start: its own, or the refinement's first pass's
    std::array<TSeriesPasses, PatternCount> passes{};
    std::optional<double> firstStart{};  // when its first pass started, from the run's start
  };

  TPassRule rule_;
  int patterns_;
  TStage stage_;
  double lastElapsed_ = 0;
};

// "about 1 min 05 s left", "about 40 s left", "about 2 h 03 min left".
std::string TimeLeftText(double seconds);

}  // namespace trellion
