#include "machine/measured_runs.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>

#include "machine/machine.h"
#include "machine/machine_context.h"
#include "machine/refinement.h"
#include "measure/jump_chain.h"
#include "results/text.h"

namespace trellion {

TRunPlan LinearRunPlan(int memoryKB, const TPassRule& passes) {
  return {"Measuring " + std::to_string(PatternCount) + " patterns at " + std::to_string(memoryKB) +
              " KB",
          PatternCount,
          false,
          passes,
          std::nullopt,
          [memoryKB](TRunResults& results, const TPassRule& rule, const TKernelForm& form,
                     const TAfterPass& afterPass, const TRunMachine& machine) {
            MeasureRun(results, memoryKB, rule, form, afterPass, machine.measurePass);
          },
          &LinearRunKind};
}

TRunPlan SweepRunPlan(const TSweepPlan& plan, bool refine) {
  const auto patterns = std::count(plan.patterns.begin(), plan.patterns.end(), true);
  return {"Sweeping " + std::to_string(patterns) + (patterns == 1 ? " pattern" : " patterns") +
              " from " + SizeText(LogSweepFirstBytes) + " to " + SizeText(plan.maxBytes) + ", " +
              CountText(plan.perOctave, "size", "sizes") + " per doubling,",
          static_cast<int>(patterns),
          true,
          plan.passes,
          TSweepContext{plan.seed, CodePageBytes(), TransparentHugePages()},
          [plan](TRunResults& results, const TPassRule& rule, const TKernelForm& form,
                 const TAfterPass& afterPass, const TRunMachine& machine) {
            TSweepPlan timed = plan;
            timed.passes = rule;
            // The first pass maps the largest body before it measures anything, so memory that
            // runs out mostly runs out there.
            try {
              MeasureSweep(results, timed, form, afterPass, machine.measurePass);
            } catch (const TOutOfMemory& error) {
              throw TOutOfMemory(std::string(error.what()) + " The sweep's largest body is " +
                                 SizeText(plan.maxBytes) + "; a smaller one (--max) needs less.");
            }
          },
          &LogSweepKind,
          refine};
}

TRunPlan JumpRunPlan(const TJumpPlan& plan, bool refine) {
  return {"Measuring jump chains (" + SpacingsText(TJumpFamily::Jumps) +
              " bytes apart, and one a page) of 1 to " + std::to_string(plan.maxJumps) +
              " jumps, " + CountText(plan.perOctave, "count", "counts") + " per doubling,",
          PatternCount,
          true,
          plan.passes,
          TSweepContext{plan.seed, CodePageBytes(), TransparentHugePages()},
          [plan](TRunResults& results, const TPassRule& rule, const TKernelForm& form,
                 const TAfterPass& afterPass, const TRunMachine& machine) {
            // The longest chain's memory is had before any chain runs, so that a machine short
            // of it is told so at once rather than after the shorter chains.
            const TSweep longest = LongestJumpSweep(plan.maxJumps, plan.perOctave);
            try {
              machine.requireMemory(form, longest);
            } catch (const TOutOfMemory& error) {
              throw TOutOfMemory(std::string(error.what()) + " The longest chain spans " +
                                 SizeText(static_cast<std::uint64_t>(LargestBody(longest))) +
                                 "; fewer jumps (--max-jumps) need less.");
            }
            TJumpPlan timed = plan;
            timed.passes = rule;
            MeasureJumps(results, timed, form, afterPass, machine.measurePass);
          },
          &JumpRunKind,
          refine};
}

namespace {

using TPlanBuilder = TRunPlan (*)(const TRunSettings&, const TPassRule&, std::uint64_t seed);

// The plan builder of each kind, in the order of TRunKindId.
constexpr std::array<TPlanBuilder, 3> PlanBuilders = {
    [](const TRunSettings& settings, const TPassRule& passes, std::uint64_t) {
      return LinearRunPlan(settings.memoryKB, passes);
    },
    [](const TRunSettings& settings, const TPassRule& passes, std::uint64_t seed) {
      TSweepPlan sweep = settings.sweep;
      sweep.passes = passes;
      sweep.seed = seed;
      return SweepRunPlan(sweep, settings.refine);
    },
    [](const TRunSettings& settings, const TPassRule& passes, std::uint64_t seed) {
      TJumpPlan jumps = settings.jumps;
      jumps.passes = passes;
      jumps.seed = seed;
      return JumpRunPlan(jumps, settings.refine);
    },
};
static_assert(PlanBuilders.size() == std::tuple_size_v<std::decay_t<decltype(RunKinds())>>,
              "a plan builder for every kind");

}  // namespace

TRunPlan RunPlanOf(const TRunSettings& settings, const TPassRule& passes, std::uint64_t seed) {
  return PlanBuilders.at(static_cast<std::size_t>(settings.kind))(settings, passes, seed);
}

namespace {

// The longest a stopped run goes on waiting before it sees the stop, in seconds.
constexpr double StopSliceSeconds = 0.01;

// The machine's wait, in slices short enough that a stop ends it at once.
std::function<void(double)> StoppableWait(const TRunMachine& machine) {
  if (!machine.stop) return machine.wait;
  return [wait = machine.wait, stop = machine.stop](double seconds) {
    for (double left = seconds; left > 0; left -= StopSliceSeconds) {
      stop->ThrowIfStopped();
      wait(std::min(left, StopSliceSeconds));
    }
    stop->ThrowIfStopped();
  };
}

void ThrowIfStopped(const TRunMachine& machine) {
  if (machine.stop) machine.stop->ThrowIfStopped();
}

void Note(const TRunEvents& events, const std::string& text) {
  if (events.note) events.note(text);
}

// The machine runs are kept on and report, read once for all of them.
struct TRunTopology {
  const TMachineTopology& thisMachine;
  const TMachineTopology& reported;
};

void KeepOn(const TRunMachine& machine, const TRunTopology& topology, int processor) {
  if (machine.keepOn) {
    machine.keepOn(processor);
  } else {
    topology.thisMachine.BindThisThreadTo(processor);
  }
}

// Where the fastest processor is asked for: the processor whose probe ran fastest, where the run
// may use several; none, said in a note, where it may use one.
std::optional<TProcessorChoice> ChooseProcessor(const TRunTopology& topology,
                                                const TRunMachine& machine, const TKernelForm& form,
                                                const TRunEvents& events) {
  const std::vector<int> usable = topology.reported.UsableProcessors();
  if (usable.size() < 2) {
    Note(events,
         "--cpu auto has only " +
             (usable.empty() ? "this processor" : "processor " + std::to_string(usable.front())) +
             " to run on; the run stays there");
    return std::nullopt;
  }
  return ChooseFastestProcessor(
      usable,
      [&](int processor) {
        KeepOn(machine, topology, processor);
        return machine.probe(form);
      },
      machine.now, StoppableWait(machine));
}

// What the system's counters say of other work while a run measures on `keptOn` (if it is kept
// on one), read at its start, after each pass and at its end.
class TLoadWatch {
 public:
  TLoadWatch(const TMachineTopology& reported, std::optional<int> keptOn,
             TRunMachine::TCounterReader read)
      : keptOn_(keptOn), read_(std::move(read)) {
    load_.hypervisor = ProcessorReportsHypervisor();
    load_.coreSiblings = reported.CoreSiblingsOf(keptOn.value_or(CurrentProcessor()));
    atStart_ = read_(keptOn_, load_.coreSiblings);
  }

  void AfterPass() {
    const int others = std::max(read_(keptOn_, {}).runnable - 1, 0);
    load_.otherRunnableMax = std::max(load_.otherRunnableMax, others);
    load_.otherRunnableMean += (others - load_.otherRunnableMean) / ++readings_;
  }

  TSystemLoad Finish() {
    const TSystemCounters atEnd = read_(keptOn_, load_.coreSiblings);
    load_.stealSeconds = std::max(atEnd.stealSeconds - atStart_.stealSeconds, 0.0);
    if (!load_.coreSiblings.empty()) {
      load_.siblingBusyShare = BusyShare(atStart_.others, atEnd.others);
    }
    return load_;
  }

 private:
  std::optional<int> keptOn_;
  TRunMachine::TCounterReader read_;
  TSystemLoad load_;
  TSystemCounters atStart_;
  int readings_ = 0;
};

// Makes the run's passes, the load watched and the clock estimated before the first pass and
// after every series, so that a drifting clock shows as a spread.
TClockSummary RunPasses(const TRunPlan& plan, const TRunMachine& machine, const TRunEvents& events,
                        const TKernelForm& form, TLoadWatch& load, TRunResults& results) {
  TPassRule rule = plan.passes;
  rule.now = machine.now;
  rule.wait = StoppableWait(machine);
  TRunClock clock(machine.coreCyclesPerTick);
  const TAfterPass afterPass = [&](const TPassReport& report) {
    if (events.afterPass) events.afterPass(report, results);
    load.AfterPass();
    if (report.last) clock.Calibrate();
    ThrowIfStopped(machine);
  };
  try {
    plan.measure(results, rule, form, afterPass, machine);
    if (plan.refine) {
      const TSeriesPatterns patterns(results.kind);
      // Its own order of sizes, drawn from the run's seed.
      const std::uint64_t seed = plan.sweep ? plan.sweep->seed + 1 : 0;
      MeasureRefinement(results, RefinementOf(results, patterns, seed), RefiningRule(rule), form,
                        afterPass, machine.measurePass);
    }
  } catch (...) {
    if (events.runEnds) events.runEnds();
    throw;
  }
  if (events.runEnds) events.runEnds();
  return clock.Summary();
}

// One run, kept on `run.processor` if it has one, with its context; `processor` is set to the
// processor it used: where it was kept, else where it ended.
TRunResults MeasureOne(const TRunPlan& plan, const TRunMachine& machine, const TRunEvents& events,
                       const TRunTopology& topology, const TKernelForm& form,
                       const TPlannedRun& run, int& processor) {
  ThrowIfStopped(machine);
  if (run.processor) KeepOn(machine, topology, *run.processor);
  TLoadWatch load(topology.reported, run.processor, machine.readCounters);
  if (events.runStarts) events.runStarts({run.kind, run.processor, &form});
  TRunResults results;
  const TClockSummary clock = RunPasses(plan, machine, events, form, load, results);

  processor = run.processor.value_or(CurrentProcessor());
  results.context = MachineRunContext(topology.thisMachine, topology.reported.CachesOf(processor),
                                      run.processor, clock, plan.passes);
  results.context->coreKind = topology.reported.CoreKindOf(processor);
  if (!results.context->clock) {
    Note(events,
         "the core-clock estimate lies outside what a processor can have; the run's rates are "
         "per tick only");
  }
  results.context->sweep = plan.sweep;
  results.context->load = load.Finish();
  return results;
}

TEachKindPlan PlanPlaces(const TRunRequest& request, const TMachineTopology& reported) {
  if (request.where == TRunWhere::EachKindOfCore) return PlanEachKind(reported);
  TEachKindPlan places;
  places.runs.push_back(
      {request.where == TRunWhere::GivenProcessor ? std::optional(request.processor) : std::nullopt,
       std::nullopt});
  return places;
}

}  // namespace

TRunRequest RunRequestOf(bool eachKind, std::optional<int> processor, TKernelChoice kernels) {
  TRunRequest request;
  request.kernels = kernels;
  if (eachKind) {
    request.where = TRunWhere::EachKindOfCore;
  } else if (processor) {
    request.where = TRunWhere::GivenProcessor;
    request.processor = *processor;
  }
  return request;
}

TMadeRuns MakeRuns(const TRunRequest& request, const TRunPlan& plan, const TRunMachine& machine,
                   const TRunEvents& events) {
  const TKernelForm& form = ChooseKernelForm(request.kernels);
  RequireRunsHere(form);
  const TMachineTopology thisMachine;
  const std::optional<TMachineTopology> saved =
      machine.topologyXml.empty() ? std::nullopt
                                  : std::optional(TMachineTopology::FromXml(machine.topologyXml));
  const TRunTopology topology{thisMachine, saved ? *saved : thisMachine};
  TEachKindPlan places = PlanPlaces(request, topology.reported);
  if (events.planned) events.planned(places.runs);
  if (!places.note.empty()) Note(events, places.note);
  ThrowIfStopped(machine);
  const std::optional<TProcessorChoice> choice =
      request.where == TRunWhere::FastestProcessor
          ? ChooseProcessor(topology, machine, form, events)
          : std::nullopt;
  if (choice) places.runs.front().processor = choice->chosen;

  TMadeRuns made;
  made.skipped = std::move(places.skipped);
  for (const TPlannedRun& run : places.runs) {
    int processor = 0;
    made.runs.push_back(MeasureOne(plan, machine, events, topology, form, run, processor));
    made.runs.back().context->processorChoice = choice;
    made.processors.push_back(processor);
  }
  return made;
}

}  // namespace trellion
