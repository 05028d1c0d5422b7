#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "machine/each_kind.h"
#include "machine/machine.h"
#include "measure/core_clock.h"
#include "measure/kernel.h"
#include "measure/processor_choice.h"
#include "measure/run.h"
#include "measure/stop_token.h"
#include "results/run_kind.h"
#include "results/run_results.h"

namespace trellion {

// Where runs get their passes and the machine they report; replaceable for tests.
struct TRunMachine {
  TRunMachine() = default;
  // This machine, its runs stopped by `stopToken`, which must outlive them.
  explicit TRunMachine(const TStopToken* stopToken) : stop(stopToken) {}

  // Once set, a run stops within a kernel or a wait and throws TRunCancelled.
  const TStopToken* stop = nullptr;
  TKernelPasses kernelPasses = TKernelPasses({}, stop);
  TPassFunction measurePass = kernelPasses;
  // Has the memory of the kernels of a sweep for the passes to come, or throws TOutOfMemory.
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
  // What the system's counters say of other work: on processor `cpu` (all where none) and the
  // times of processors `others`.
  using TCounterReader =
      std::function<TSystemCounters(std::optional<int> cpu, const std::vector<int>& others)>;
  TCounterReader readCounters = ReadSystemCounters;
};

// What a run measures, and how its progress reads. Made by the builders below from plain plans.
struct TRunPlan {
  std::string what;  // "Measuring 6 patterns at 128 KB"
  int patterns = 0;  // series of each run
  // A sweep's passes are long: a log gets a line per series, each with the time left.
  bool longPasses = false;
  TPassRule passes;                    // the rule every series' passes follow
  std::optional<TSweepContext> sweep;  // what a sweep's report records of how it ran
  // Measures into the results with `rule`, which is `passes` on the run's clock.
  std::function<void(TRunResults&, const TPassRule& rule, const TKernelForm&, const TAfterPass&,
                     const TRunMachine&)>
      measure;
  const TRunKind* kind = &LinearRunKind;  // of the runs it makes
  // Once its passes are made, each step is measured again, densely, by the same rule
  // (RefinementOf).
  bool refine = false;
};

// The window's run: every pattern over memoryKB of linear sizes.
TRunPlan LinearRunPlan(int memoryKB, const TPassRule& passes);
// A log-spaced sweep; its order of sizes is drawn from plan.seed, which the caller draws. With
// `refine`, its steps are refined.
TRunPlan SweepRunPlan(const TSweepPlan& plan, bool refine = true);
// The jump chains; likewise plan.seed and `refine`.
TRunPlan JumpRunPlan(const TJumpPlan& plan, bool refine = true);

// What a run of any kind is asked to measure, as the command line's options and the explorer's
// controls set it. Only its kind's own member is read; their passes and seeds are the plan's.
struct TRunSettings {
  TRunKindId kind = TRunKindId::Linear;
  int memoryKB = DefaultMemoryKB;  // a linear run's
  TSweepPlan sweep;                // a sweep's
  TJumpPlan jumps;                 // a jump run's
  bool refine = true;              // a sweep's or jump run's steps measured again, densely
};

// The plan of the run `settings` ask for, every series' passes by `passes`, its sizes in an order
// drawn from `seed`: the one way the command line and the explorer make a plan of their settings.
TRunPlan RunPlanOf(const TRunSettings& settings, const TPassRule& passes, std::uint64_t seed);

// Where the runs of a request measure.
enum class TRunWhere {
  FastestProcessor,  // the processor a probe finds fastest; unbound where there is one to use
  GivenProcessor,    // TRunRequest::processor
  EachKindOfCore,    // once on the first usable processor of each kind of core
};

struct TRunRequest {
  TKernelChoice kernels = AutoKernels;
  TRunWhere where = TRunWhere::FastestProcessor;
  int processor = 0;  // GivenProcessor only
};

// The request both programs make of their settings: runs on the first processor of each kind of
// core, or on `processor`, or else on the processor a probe finds fastest.
TRunRequest RunRequestOf(bool eachKind, std::optional<int> processor,
                         TKernelChoice kernels = AutoKernels);

// A run kept where it measures, about to make its first pass.
struct TRunStart {
  std::optional<TCoreKind> kind;  // where it is one kind's run among several
  std::optional<int> processor;   // where it is kept
  const TKernelForm* form = nullptr;
};

// What MakeRuns tells as it goes; each may be empty. All are called on the measuring thread, and
// an exception from any ends the runs there.
struct TRunEvents {
  // Something worth saying about how the runs go, as a sentence without its full stop.
  std::function<void(const std::string&)> note;
  // The runs to be made, before anything is probed or measured: the place to refuse them.
  std::function<void(const std::vector<TPlannedRun>&)> planned;
  std::function<void(const TRunStart&)> runStarts;
  // After every pass, with the run's results so far; they have no context yet.
  std::function<void(const TPassReport&, const TRunResults&)> afterPass;
  // After a run's last pass, or as it fails.
  std::function<void()> runEnds;
};

struct TMadeRuns {
  std::vector<TRunResults> runs;   // each with its full context
  std::vector<int> processors;     // the processor each run used: where kept, else where it ended
  std::vector<TCoreKind> skipped;  // kinds of core that had no processor to run on
};

// Makes the runs `request` asks for, measuring `plan` on `machine`, with the context a report
// holds: the processor and how it was chosen, caches, kind of core, clock, load and sweep. Throws
// where the kernels cannot run here, where the processor cannot be had, where a run fails, and
// TRunCancelled once machine.stop is set; then no run is handed back.
TMadeRuns MakeRuns(const TRunRequest& request, const TRunPlan& plan, const TRunMachine& machine,
                   const TRunEvents& events);

}  // namespace trellion
