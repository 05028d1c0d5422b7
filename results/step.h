#pragma once

#include <vector>

namespace trellion {

// What a measured step was measured in.
enum class TStepFamily {
  Sweep,  // loop bodies of a pattern: its size is the body's bytes
  Jumps,  // a chain of taken jumps: its size is the jump count
  Pages,  // the page chain: its size is the page count, one jump per page
};

// A log-spaced run with fewer samples to a doubling than a step's levels ask for (MinStepRun in
// analysis/steps.h) asks for a doubling on each side instead, but never for fewer samples than
// this.
constexpr int ShortestStepRun = 4;

// How a pass takes its sizes: in order of size, or in a fresh shuffled order.
enum class TSampleOrder { BySize, Shuffled };

// A run of samples at one rate.
struct TLevel {
  int first = 0;    // first sample
  int last = 0;     // last sample, inclusive
  double rate = 0;  // median of the rates of its samples
};

// A place where the rate changes to a new level and stays there. A sharp step has its onset and
// end side by side; a gradual one spans the samples of its slope.
struct TStep {
  int sample = 0;     // the first sample of the new level
  double before = 0;  // the level before: the median rate of its samples
  double after = 0;   // the new level, likewise
  int onset = 0;      // the last sample still on the level before, within its noise
  int end = 0;        // the first sample on the new level, within its noise; after the onset
  // How far, as a change of the rate's logarithm, a sample may lie from a level and still be on
  // it: three times the levels' scatter, at least 0.005 and at most half the step.
  double tolerance = 0;

  bool Fell() const { return after < before; }
};

struct TStepAnalysis {
  std::vector<TLevel> levels;  // in order; together they hold every sample with a rate
  std::vector<TStep> steps;    // in order, each at the first sample of one of the levels
  double atSmallest = 0;       // median rate of the first EdgeRun samples, not past a step
  double atLargest = 0;        // median rate of the last EdgeRun samples, not before a step
  // The median spread of the same samples as atSmallest and atLargest; 0 without spreads.
  double spreadAtSmallest = 0;
  double spreadAtLargest = 0;
};

// What a structure's figure counts, in the step's measure.
enum class TFigureUnit { Bytes, Instructions, Jumps, Pages };

// "bytes", "instructions", "jumps", "pages".
const char* FigureUnitWord(TFigureUnit unit);

// How far `measured`, in the figure's unit, lies from the figure, in percent rounded to a tenth:
// +1.9 for a step 1.9 % past it, -3.1 for one short of it.
double DeviationPercent(double measured, double figure);

}  // namespace trellion
