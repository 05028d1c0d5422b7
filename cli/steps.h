#pragma once

#include <span>
#include <vector>

namespace trellion {

// A change of slope smaller than this fraction of the slope before it is not a step.
constexpr double MinSlopeChange = 0.2;
// Samples a slope must hold on each side of a step; shorter runs between two longer ones are
// treated as the bend between them, so a short bump is not a step.
constexpr int MinStepRun = 8;

// One run of samples that lie on a straight line, fitted by least squares.
struct TSlopeSegment {
  int first = 0;         // first sample
  int last = 0;          // last sample, inclusive
  double slope = 0;      // ticks per byte of body
  double intercept = 0;  // ticks at a body of 0 bytes
};

// A place where the cost per byte rises and stays risen.
struct TStep {
  int sample = 0;          // the corner: the last sample before the steeper line takes over
  double bodyBytes = 0;    // body size of that sample
  double slopeBefore = 0;  // ticks per byte of the run before, at least MinStepRun samples long
  double slopeAfter = 0;   // ticks per byte of the run after, as long
};

struct TStepAnalysis {
  std::vector<TSlopeSegment> segments;  // cover every sample, in order
  std::vector<TStep> steps;             // where the slope rises from one long run to the next
};

// Splits a series of tick counts over body sizes into straight runs and reports where the slope
// rises by at least MinSlopeChange for at least MinStepRun samples. Single-sample spikes are
// ignored. bodyBytes must increase strictly and have the same length as ticks.
TStepAnalysis FindSteps(std::span<const double> bodyBytes, std::span<const double> ticks);

}  // namespace trellion
