#pragma once

#include <chrono>
#include <ostream>
#include <string>

#include "measure/run.h"
#include "measure/time_left.h"
#include "results/run_kind.h"

namespace trellion {

// Reports where a run stands after each pass. On a terminal one line is rewritten in place;
// otherwise, as in a log file, every pass gets a line of its own, or with linePerPattern only the
// last pass of each pattern. With timeLeft, each report estimates the time the run has left from
// the passes so far.
class TProgressReport {
 public:
  struct TStyle {
    bool terminal = false;
    bool linePerPattern = false;
    bool timeLeft = false;
    const TRunKind* kind = &LinearRunKind;  // names the series
  };

  TProgressReport(std::ostream& out, TStyle style) : out_(out), style_(style) {}

  // "Measuring 6 patterns at 128 KB", then the kernels and passes, for a run of `patterns`
  // series.
  void Start(const std::string& what, const TPassRule& rule, const TKernelForm& form, int patterns);
  void Pass(const TPassReport& report);
  void Finish();

 private:
  using Clock = std::chrono::steady_clock;

  std::ostream& out_;
  TStyle style_;
  Clock::time_point start_;
  TTimeLeft timeLeft_{TPassRule(), 0};
};

}  // namespace trellion
