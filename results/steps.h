#pragma once

#include <span>
#include <vector>

namespace trellion {

// Samples a level must hold on each side of a step, so a short bump is not a step.
constexpr int MinStepRun = 8;
// A log-spaced run with fewer samples to a doubling asks for a doubling on each side instead, so
// that its steps are found over the same span of sizes, but never for fewer samples than this.
constexpr int ShortestStepRun = 4;
// A change of level smaller than this fraction of the level before it is not a step.
constexpr double MinLevelChange = 0.03;
// Samples at either end of a series whose median is its rate there, so one disturbed sample
// does not move it.
constexpr int EdgeRun = 32;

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

// Splits a series of rates, one per sample in order of body size, into levels and reports the
// steps between them: a change of at least MinLevelChange that holds for `minRun` samples on
// each side, stands clear of the series' own noise and is not part of a gradual slope.
// Single-sample spikes are ignored. A rate of 0 or less marks a sample without one (an empty
// body); such samples belong to no level, and every other rate must be finite. Without rates,
// the analysis is empty and both edge rates are 0.
//
// Samples measured in order of size share any drift of the machine with their neighbours, so the
// noise of a series measured BySize includes the scatter over `minRun` neighbours; a Shuffled
// series has no such drift, and there that scatter would only take in its steps.
//
// `spreads`, where given, holds per sample how far apart its best two passes lay, as a fraction
// of the best: a change no larger than the spread of the samples of either level is not a step,
// since the run's own passes disagree by as much.
enum class TSampleOrder { BySize, Shuffled };
TStepAnalysis FindSteps(std::span<const double> rates, TSampleOrder order = TSampleOrder::BySize,
                        std::span<const double> spreads = {}, int minRun = MinStepRun);

// Places `step`'s onset and end among `rates` (one per sample, as FindSteps takes them; samples
// without a rate are passed over): the onset is the last sample from `first` to `latestOnset`
// still on the level before, `first` where none is; the end the first sample after the onset and
// up to `last` on the new level, `last` where none is.
void PlaceStep(std::span<const double> rates, int first, int latestOnset, int last, TStep& step);

// The samples a level holds on each side of a step in a run of `perOctave` samples to a doubling
// (0: a linear run): MinStepRun, or a doubling where that holds fewer, down to ShortestStepRun.
int StepRunFor(int perOctave);

}  // namespace trellion
