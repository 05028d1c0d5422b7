#pragma once

#include "measure/patterns.h"

namespace trellion {

// Flattens single-sample upward spikes in place, left to right: a sample above its right-hand
// neighbour becomes the mean of its (already filtered) left and its right neighbour, rounded
// down. The first and last samples never change.
void DeSpike(TTickSeries& S);

}  // namespace trellion
