#pragma once

#include <functional>
#include <vector>

#include "measure/kernel_form.h"
#include "measure/run.h"

namespace trellion {

// A probe times a short chain of taken jumps: the rate a shared front end loses first when the
// core's other thread or another tenant works (up to twice the ticks per jump, where straight-line
// code loses a few per cent).
constexpr int ProbeJumps = 512;
constexpr int ProbeSamples = 16;  // kernels of one probe; it keeps the least count
constexpr int ProbeRounds = 5;    // each processor is probed once a round, A B A B
// s; the rounds start this far apart at most, so that a short burst on one processor does not
// decide, and all of them take well under 0.3 s.
constexpr double ProbeRoundSeconds = 0.05;

// How fast the chain ran on one processor.
struct TProcessorProbe {
  int processor = 0;
  double ticksPerJump = 0;  // the median of its rounds
  bool operator==(const TProcessorProbe&) const = default;
};

// Where a run chose to stay, and the probes it chose by.
struct TProcessorChoice {
  int chosen = 0;
  std::vector<TProcessorProbe> probes;  // in the order of processor numbers
  bool operator==(const TProcessorChoice&) const = default;
};

// Ticks per jump of the probe chain on the processor this thread runs on, measured by
// `measurePass`.
double ProbeTakenJumps(const TKernelForm& form, const TPassFunction& measurePass);

// Probes each of `processors` (not empty) with `probeOn`, which keeps the thread on a processor
// and returns its ticks per jump, in ProbeRounds rounds paced by `now` and `wait`, and chooses the
// one whose median is least; the first of them on a tie.
TProcessorChoice ChooseFastestProcessor(const std::vector<int>& processors,
                                        const std::function<double(int)>& probeOn,
                                        const std::function<double()>& now,
                                        const std::function<void(double)>& wait);

}  // namespace trellion
