#pragma once

#include <span>
#include <vector>

#include "results/step.h"

namespace trellion {

// Samples a level must hold on each side of a step, so a short bump is not a step.
constexpr int MinStepRun = 8;
// A change of level smaller than this fraction of the level before it is not a step.
constexpr double MinLevelChange = 0.03;
// Samples at either end of a series whose median is its rate there, so one disturbed sample
// does not move it.
constexpr int EdgeRun = 32;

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
