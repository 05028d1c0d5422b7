#include "command_timing.h"

#include <x86intrin.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <utility>

namespace trellion {

TCliMachine KernelCountingMachine(double& kernelTicks, TPassSeen seen) {
  TCliMachine machine;
  machine.measurePass = [passes = machine.kernelPasses, &kernelTicks, seen = std::move(seen)](
                            const TKernelForm& form, const TInstrPattern& pattern,
                            const TSweep& sweep, TTickSeries& ticks) {
    passes(form, pattern, sweep, ticks);
    kernelTicks += KernelTicks(sweep, ticks);
    if (seen) seen(form, pattern, sweep);
  };
  return machine;
}

bool TimedCommand(benchmark::State& state, const QStringList& arguments, const TCliMachine& machine,
                  double& wallTicks) {
  std::istringstream in;
  std::ostringstream out, err;
  const std::uint64_t start = __rdtsc();
  const int status = RunCli(arguments, {in, out, err}, machine);
  wallTicks += static_cast<double>(__rdtsc() - start);
  if (status == ExitSuccess) return true;
  state.SkipWithError(err.str().c_str());
  return false;
}

double QuantileOf(std::vector<double> values, double share) {
  std::sort(values.begin(), values.end());
  const double at = share * static_cast<double>(values.size() - 1);
  const std::size_t below = static_cast<std::size_t>(at);
  const std::size_t above = std::min(below + 1, values.size() - 1);
  return values[below] + (at - static_cast<double>(below)) * (values[above] - values[below]);
}

}  // namespace trellion
