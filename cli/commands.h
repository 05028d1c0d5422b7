#pragma once

#include <QStringList>
#include <functional>
#include <iosfwd>
#include <string>

#include "measure/core_clock.h"
#include "measure/kernel.h"
#include "measure/processor_choice.h"
#include "measure/run.h"

namespace trellion {

// Exit statuses of trellion-cli.
constexpr int ExitSuccess = 0;
constexpr int ExitFailure = 1;   // the command could not be carried out
constexpr int ExitBadUsage = 2;  // the command line asks for something this program does not do

struct TCliStreams {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  bool errIsTerminal = false;  // progress may then rewrite its line
  int inDescriptor = -1;       // what `in` reads, where it reads a descriptor
};

// Where a measure command gets its passes and the machine it reports; replaceable for tests.
struct TCliMachine {
  TKernelPasses kernelPasses = TKernelPasses();
  TPassFunction measurePass = kernelPasses;
  // Has the memory of the kernels of a sweep for the passes to come, or throws OutOfMemory.
  std::function<void(const TKernelForm&, const TSweep&)> requireMemory =
      [passes = kernelPasses](const TKernelForm& form, const TSweep& sweep) {
        passes.Reserve(form, sweep);
      };
  // The topology to report and to choose the processors of each kind from, as hwloc's XML; empty
  // for this machine.
  std::string topologyXml;
  // Keeps the measuring thread on a processor; empty for this machine's binding. Tests whose
  // topology is not this machine's see where each run would be kept.
  std::function<void(int processor)> keepOn;
  std::function<double()> coreCyclesPerTick = CoreCyclesPerTick;
  // The ticks per jump of the processor probe on the processor the thread is kept on.
  std::function<double(const TKernelForm&)> probe =
      [passes = kernelPasses](const TKernelForm& form) { return ProbeTakenJumps(form, passes); };
  // The clock that spreads passes and probes over time, and how they wait.
  std::function<double()> now = SteadySeconds;
  std::function<void(double)> wait = SpinSeconds;
};

// Runs trellion-cli with `arguments` (arguments[0] is the program) and returns its exit status.
// Errors are reported on streams.err; nothing is thrown. The pictures of compare have text, which
// needs a QGuiApplication (StartOffscreenApplication).
int RunCli(const QStringList& arguments, const TCliStreams& streams,
           const TCliMachine& machine = {});

}  // namespace trellion
