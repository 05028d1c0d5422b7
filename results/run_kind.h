#pragma once

#include <cstdint>
#include <string>

#include "results/run_results.h"
#include "results/steps.h"

namespace trellion {

// What sets the kinds of run apart, for the readers and every reporter: the window's linear run
// and the log-spaced sweep.
struct TRunKind {
  bool (*fitsMemSize)(std::int64_t bytes);              // a memory size, or a sweep's largest body
  std::string (*memSizeRule)();                         // what fitsMemSize asks, for messages
  int firstPerOctave, lastPerOctave;                    // the perOctave values of RunSweep it takes
  TSampleOrder order;                                   // how a pass takes its sizes
  std::string (*heading)(const TRunResults& results);   // the summary's first line
  std::string (*sizeFact)(const TRunResults& results);  // its size, as a comparison lists it
  bool listsLevels;     // the summary lists its levels and says where no cache is near a step
  bool drawnOnLogAxis;  // pictured as the log-axis chart rather than the window's graph
};

extern const TRunKind LinearRunKind;
extern const TRunKind LogSweepKind;

// The kind of `results`, from its sizes per doubling.
const TRunKind& RunKindOf(const TResultStore& results);

}  // namespace trellion
