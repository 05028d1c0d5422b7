#pragma once

#include <cstdint>
#include <string>

#include "results/run_results.h"
#include "results/steps.h"

namespace trellion {

// How a kind of run states its rates.
enum class TRateForm {
  PerTick,  // instructions per tick (or cycle): the IPC
  PerJump,  // ticks (or cycles) per jump: one over the rate of jumps
};

// How a run's six series are named, told apart and stated: the instruction patterns' way, or the
// jump chains'.
struct TSeriesForm {
  std::string (*title)(int k);  // "0 NOP (1 byte)", "16-byte jumps"
  std::string (*name)(int k);   // "NOP (1 byte)", "16-byte jumps"
  const char* noun;             // "pattern", "chain"
  TRateForm rateForm;
  // What its samples are told apart by: the body size, or the jump count.
  std::int64_t (*sampleSize)(const TSweepSample& sample);
  const char* smallestWord;  // "smallest", "fewest": the end of a series with the least size
  const char* largestWord;   // "largest", "most"
  // The smallest sampleSize whose rate tells of the series rather than of the loop around it:
  // steps and the rate at the smallest sizes are found from there on.
  std::int64_t steadyFrom;
};

extern const TSeriesForm PatternSeries;
extern const TSeriesForm JumpSeries;

// What sets the kinds of run apart, for the readers and every reporter: the window's linear run,
// the log-spaced sweep and the jump chains.
struct TRunKind {
  bool (*fitsMemSize)(std::int64_t bytes);              // a memory size, or a sweep's largest body
  std::string (*memSizeRule)();                         // what fitsMemSize asks, for messages
  int firstPerOctave, lastPerOctave;                    // the perOctave values of RunSweep it takes
  TSampleOrder order;                                   // how a pass takes its sizes
  std::string (*heading)(const TRunResults& results);   // the summary's first line
  std::string (*sizeFact)(const TRunResults& results);  // its size, as a comparison lists it
  bool listsLevels;     // the summary lists its levels and says where no cache is near a step
  bool drawnOnLogAxis;  // pictured as the log-axis chart rather than the window's graph
  const TSeriesForm& series;
};

extern const TRunKind LinearRunKind;
extern const TRunKind LogSweepKind;
extern const TRunKind JumpRunKind;

// The kind of `results`, from its series and sizes per doubling.
const TRunKind& RunKindOf(const TResultStore& results);

}  // namespace trellion
