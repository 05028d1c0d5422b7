#pragma once

#include <benchmark/benchmark.h>

#include <QStringList>
#include <functional>
#include <vector>

#include "cli/commands.h"

namespace trellion {

// Told of every pass a command makes, once it has run.
using TPassSeen =
    std::function<void(const TKernelForm& form, const TInstrPattern& pattern, const TSweep& sweep)>;

// A machine whose passes are the command's own (the passes whose memory requireMemory has) that
// also add the ticks their kernels ran, warm-up calls included, to `kernelTicks`, and tell `seen`,
// where given, of each pass.
TCliMachine KernelCountingMachine(double& kernelTicks, TPassSeen seen = {});

// The value `share` of the way up `values` in order, between neighbours where it falls between.
double QuantileOf(std::vector<double> values, double share);

// Runs the command line once on `machine`, through the program's entry point, and adds the TSC
// ticks it took to `wallTicks`. A command that fails skips the benchmark with its message and
// returns false.
bool TimedCommand(benchmark::State& state, const QStringList& arguments, const TCliMachine& machine,
                  double& wallTicks);

}  // namespace trellion
