#include "cli/commands.h"

#include <algorithm>
#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "cli/compare.h"
#include "cli/each_kind.h"
#include "cli/fleet_command.h"
#include "cli/options.h"
#include "cli/progress.h"
#include "cli/run_outputs.h"
#include "cli/same_file.h"
#include "machine/machine.h"
#include "machine/machine_context.h"
#include "measure/core_clock.h"
#include "results/input_file.h"
#include "results/output_file.h"
#include "results/report_text.h"
#include "results/results_csv.h"
#include "results/results_json.h"
#include "results/run_kind.h"
#include "results/summary.h"
#include "view/run_chart.h"

namespace trellion {
namespace {

constexpr const char* ProgramName = "trellion-cli";

void NoteIpcRule(const TViewSettings& view, std::ostream& err) {
  if (view.IpcTicked && !view.IpcEnabled) {
    err << ProgramName
        << ": note: --ipc draws its lines only together with --global-scale and --instructions\n";
  }
}

std::vector<std::optional<TCoreKind>> CoreKindsOf(std::span<const TRunResults> runs) {
  std::vector<std::optional<TCoreKind>> kinds;
  for (const TRunResults& results : runs) {
    kinds.push_back(results.context ? results.context->coreKind : std::nullopt);
  }
  return kinds;
}

// A run of a measuring command: what it says it does, and the run itself.
struct TMeasuring {
  std::string what;  // "Measuring 6 patterns at 128 KB"
  int patterns;
  // A sweep's passes are long: its log gets a line per pattern, each with the time left.
  bool longPasses;
  std::optional<TSweepContext> sweep;  // what a sweep's report records of how it ran
  std::function<void(TRunResults&, const TKernelForm&, const TAfterPass&, const TCliMachine&)> run;
  const TRunKind& kind;  // of the runs it makes
};

TMeasuring WindowRun(const TCliOptions& options) {
  return {"Measuring " + std::to_string(PatternCount) + " patterns at " +
              std::to_string(options.memoryKB) + " KB",
          PatternCount,
          false,
          std::nullopt,
          [&options](TRunResults& results, const TKernelForm& form, const TAfterPass& afterPass,
                     const TCliMachine& machine) {
            MeasureRun(results, options.memoryKB, options.passes, form, afterPass,
                       machine.measurePass);
          },
          LinearRunKind};
}

TMeasuring LogSweepRun(const TCliOptions& options) {
  const auto patterns =
      std::count(options.sweep.patterns.begin(), options.sweep.patterns.end(), true);
  return {"Sweeping " + std::to_string(patterns) + (patterns == 1 ? " pattern" : " patterns") +
              " from " + SizeText(LogSweepFirstBytes) + " to " + SizeText(options.sweep.maxBytes) +
              ", " + CountText(options.sweep.perOctave, "size", "sizes") + " per doubling,",
          static_cast<int>(patterns),
          true,
          TSweepContext{options.sweep.seed, CodePageBytes(), TransparentHugePages()},
          [&options](TRunResults& results, const TKernelForm& form, const TAfterPass& afterPass,
                     const TCliMachine& machine) {
            // The first pass maps the largest body before it measures anything, so memory that
            // runs out mostly runs out there.
            try {
              MeasureSweep(results, options.sweep, form, afterPass, machine.measurePass);
            } catch (const OutOfMemory& error) {
              throw OutOfMemory(std::string(error.what()) + " The sweep's largest body is " +
                                SizeText(options.sweep.maxBytes) + "; a smaller --max needs less.");
            }
          },
          LogSweepKind};
}

TMeasuring JumpsRun(const TCliOptions& options) {
  const TJumpPlan& plan = options.jumps;
  return {"Measuring jump chains (" + SpacingsText(TJumpFamily::Jumps) +
              " bytes apart, and one a page) of 1 to " + std::to_string(plan.maxJumps) +
              " jumps, " + CountText(plan.perOctave, "count", "counts") + " per doubling,",
          PatternCount,
          true,
          TSweepContext{plan.seed, CodePageBytes(), TransparentHugePages()},
          [&plan](TRunResults& results, const TKernelForm& form, const TAfterPass& afterPass,
                  const TCliMachine& machine) {
            // The longest chain's memory is had before any chain runs, so that a machine short
            // of it is told so at once rather than after the shorter chains.
            const TSweep longest = LongestJumpSweep(plan.maxJumps, plan.perOctave);
            try {
              machine.requireMemory(form, longest);
            } catch (const OutOfMemory& error) {
              throw OutOfMemory(std::string(error.what()) + " The longest chain spans " +
                                SizeText(static_cast<std::uint64_t>(LargestBody(longest))) +
                                "; a smaller --max-jumps needs less.");
            }
            MeasureJumps(results, plan, form, afterPass, machine.measurePass);
          },
          JumpRunKind};
}

void KeepOn(const TCliMachine& machine, const TMachineTopology& thisMachine, int processor) {
  if (machine.keepOn) {
    machine.keepOn(processor);
  } else {
    thisMachine.BindThisThreadTo(processor);
  }
}

// Where --cpu auto keeps the run: the processor whose probe ran fastest, where the run may use
// several; none, said on `err`, where it may use one.
std::optional<TProcessorChoice> ChooseProcessor(const TMachineTopology& reported,
                                                const TMachineTopology& thisMachine,
                                                const TCliMachine& machine, const TKernelForm& form,
                                                std::ostream& err) {
  const std::vector<int> usable = reported.UsableProcessors();
  if (usable.size() < 2) {
    err << ProgramName << ": note: --cpu auto has only "
        << (usable.empty() ? "this processor" : "processor " + std::to_string(usable.front()))
        << " to run on; the run stays there\n";
    return std::nullopt;
  }
  return ChooseFastestProcessor(
      usable,
      [&](int processor) {
        KeepOn(machine, thisMachine, processor);
        return machine.probe(form);
      },
      machine.now, machine.wait);
}

// What the system's counters say of other work while a run measures on `keptOn` (if it is kept
// on one), read at its start, after each pass and at its end.
class TLoadWatch {
 public:
  TLoadWatch(const TMachineTopology& reported, std::optional<int> keptOn) : keptOn_(keptOn) {
    load_.hypervisor = ProcessorReportsHypervisor();
    load_.coreSiblings = reported.CoreSiblingsOf(keptOn.value_or(CurrentProcessor()));
    atStart_ = ReadSystemCounters(keptOn_, load_.coreSiblings);
  }

  void AfterPass() {
    const int others = std::max(ReadSystemCounters(keptOn_).runnable - 1, 0);
    load_.otherRunnableMax = std::max(load_.otherRunnableMax, others);
    load_.otherRunnableMean += (others - load_.otherRunnableMean) / ++readings_;
  }

  TSystemLoad Finish() {
    const TSystemCounters atEnd = ReadSystemCounters(keptOn_, load_.coreSiblings);
    load_.stealSeconds = std::max(atEnd.stealSeconds - atStart_.stealSeconds, 0.0);
    if (!load_.coreSiblings.empty()) {
      load_.siblingBusyShare = BusyShare(atStart_.others, atEnd.others);
    }
    return load_;
  }

 private:
  std::optional<int> keptOn_;
  TSystemLoad load_;
  TSystemCounters atStart_;
  int readings_ = 0;
};

// Makes the run's passes with its progress on standard error, the load watched and the clock
// estimated before the first pass and after every pattern, so that a drifting clock shows as a
// spread.
TClockSummary RunPasses(const TCliOptions& options, const TMeasuring& measuring,
                        const TCliStreams& streams, const TCliMachine& machine,
                        const TKernelForm& form, TLoadWatch& load, TRunResults& results) {
  TProgressReport progress(streams.err, {streams.errIsTerminal, measuring.longPasses,
                                         measuring.longPasses, &measuring.kind});
  progress.Start(measuring.what, options.passes, form, measuring.patterns);
  TRunClock clock(machine.coreCyclesPerTick);
  try {
    measuring.run(
        results, form,
        [&](const TPassReport& report) {
          progress.Pass(report);
          load.AfterPass();
          if (report.last) clock.Calibrate();
        },
        machine);
  } catch (...) {
    progress.Finish();
    throw;
  }
  progress.Finish();
  return clock.Summary();
}

// One run, kept on `keptOn` if there is one, with its context. `processor` is set to the
// processor it used: where it was kept, else where it ended.
TRunResults MeasureOne(const TCliOptions& options, const TMeasuring& measuring,
                       const TCliStreams& streams, const TCliMachine& machine,
                       const TMachineTopology& thisMachine, const TMachineTopology& reported,
                       std::optional<int> keptOn, int& processor) {
  const TKernelForm& form = ChooseKernelForm(options.kernels);
  if (keptOn) KeepOn(machine, thisMachine, *keptOn);
  TLoadWatch load(reported, keptOn);
  TRunResults results;
  const TClockSummary clock = RunPasses(options, measuring, streams, machine, form, load, results);

  processor = keptOn.value_or(CurrentProcessor());
  results.context =
      MachineRunContext(thisMachine, reported.CachesOf(processor), keptOn, clock, options.passes);
  results.context->coreKind = reported.CoreKindOf(processor);
  if (!results.context->clock) {
    streams.err << ProgramName << ": note: the core-clock estimate lies outside what a processor "
                << "can have; the run's rates are per tick only\n";
  }
  results.context->sweep = measuring.sweep;
  results.context->load = load.Finish();
  return results;
}

// The runs a measuring command makes: one, or one on each kind of core, where their files can
// hold them.
TEachKindPlan PlanRuns(const TCliOptions& options, const TMachineTopology& reported,
                       bool oneChart) {
  TEachKindPlan plan;
  if (options.eachKind) {
    plan = PlanEachKind(reported);
  } else {
    plan.runs.push_back({options.cpu, std::nullopt});
  }
  if (oneChart && !options.pngPath.isEmpty() && plan.runs.size() > RunColors.size()) {
    throw std::runtime_error("the chart of a sweep draws at most " +
                             std::to_string(RunColors.size()) + " kinds of core, not " +
                             std::to_string(plan.runs.size()));
  }
  if (options.csvPath == "-" && plan.runs.size() > 1) {
    throw std::runtime_error(
        "the runs of several kinds of core cannot share standard output as CSV; give --csv a "
        "file name, and each kind gets a file of its own");
  }
  return plan;
}

void Measure(const TCliOptions& options, const TMeasuring& measuring, const TCliStreams& streams,
             const TCliMachine& machine) {
  const TKernelForm& form = ChooseKernelForm(options.kernels);
  RequireRunsHere(form);
  const TMachineTopology thisMachine;
  const std::optional<TMachineTopology> saved =
      machine.topologyXml.empty() ? std::nullopt
                                  : std::optional(TMachineTopology::FromXml(machine.topologyXml));
  const TMachineTopology& reported = saved ? *saved : thisMachine;
  const bool oneChart = measuring.kind.drawnOnLogAxis;
  TEachKindPlan plan = PlanRuns(options, reported, oneChart);
  std::vector<std::optional<TCoreKind>> kinds;
  for (const TPlannedRun& run : plan.runs) kinds.push_back(run.kind);
  const TRunOutputs outputs(options, kinds, oneChart);
  NoteIpcRule(options.view, streams.err);
  if (!plan.note.empty()) streams.err << ProgramName << ": note: " << plan.note << "\n";
  const std::optional<TProcessorChoice> choice =
      options.chooseCpu ? ChooseProcessor(reported, thisMachine, machine, form, streams.err)
                        : std::nullopt;
  if (choice) plan.runs.front().processor = choice->chosen;

  std::vector<TRunResults> runs;
  std::vector<std::optional<int>> processors;
  for (const TPlannedRun& run : plan.runs) {
    if (run.kind) {
      streams.err << "On " << CoreKindName(*run.kind) << ", processor " << *run.processor << ":\n";
    }
    int processor = 0;
    runs.push_back(MeasureOne(options, measuring, streams, machine, thisMachine, reported,
                              run.processor, processor));
    runs.back().context->processorChoice = choice;
    processors.push_back(processor);
  }
  outputs.Write(runs, processors, SkippedKindsText(plan.skipped), streams);
}

// Refuses an output that would overwrite an input before any input is read.
void RefuseOverwritingInputs(const QString& outputPath, const std::vector<QString>& inputPaths,
                             const TCliStreams& streams) {
  for (const QString& path : inputPaths) RefuseOverwritingInput(outputPath, path);
  const bool readsStandardInput =
      std::find(inputPaths.begin(), inputPaths.end(), "-") != inputPaths.end();
  if (readsStandardInput && streams.inDescriptor >= 0) {
    RefuseOverwritingStandardInput(outputPath, streams.inDescriptor);
  }
}

void Render(const TCliOptions& options, const TCliStreams& streams) {
  RefuseOverwritingInputs(options.pngPath, {options.inputPath}, streams);
  const std::vector<TRunResults> runs = ReadRunsInput(options.inputPath, streams.in);
  NoteIpcRule(options.view, streams.err);
  const TRunOutputs outputs(options, CoreKindsOf(runs), OneChart(runs), [&](const QString& path) {
    RefuseOverwritingInputs(path, {options.inputPath}, streams);
  });
  std::vector<std::optional<int>> processors;
  for (const TRunResults& results : runs) {
    processors.push_back(results.context ? results.context->boundProcessor : std::nullopt);
  }
  outputs.Write(runs, processors, "", streams);
}

void Compare(const TCompareOptions& options, const TCliStreams& streams) {
  RefuseOverwritingInputs(options.pngPath, options.runPaths, streams);
  std::vector<TComparedRun> runs;
  for (const QString& path : options.runPaths) {
    std::vector<TRunResults> read = ReadRunsInput(path, streams.in);
    for (TRunResults& results : read) {
      // The runs of one report are told apart by their kinds of core.
      const bool ofSeveral = read.size() > 1 && results.context && results.context->coreKind;
      runs.push_back({"",
                      InputName(path) +
                          (ofSeveral ? " (" + CoreKindName(*results.context->coreKind) + ")" : ""),
                      std::move(results)});
    }
  }
  const int count = static_cast<int>(runs.size());
  if (count < MinComparedRuns || count > MaxComparedRuns) throw ComparedRunsError(count);
  if (options.labels.size() > runs.size()) {
    throw LabelsError(static_cast<int>(options.labels.size()), count);
  }
  const std::unique_ptr<TOutputFile> picture =
      options.pngPath.isEmpty() ? nullptr : std::make_unique<TOutputFile>(options.pngPath);
  const TComparison comparison = CompareRuns(options, std::move(runs));
  WriteText(streams.out, comparison.table);
  if (picture) picture->Commit(comparison.png);
}

}  // namespace

int RunCli(const QStringList& arguments, const TCliStreams& streams, const TCliMachine& machine) {
  const auto badUsage = [&](const TUsageError& error) {
    streams.err << ProgramName << ": " << error.what() << "\n\n"
                << ShortUsage().toStdString() << "Run " << ProgramName
                << " --help for every option.\n";
    return ExitBadUsage;
  };
  TCommandLine commandLine;
  try {
    commandLine = ParseCommandLine(arguments);
  } catch (const TUsageError& error) {
    return badUsage(error);
  }
  // Passes are spread over time by the machine's clock.
  for (TPassRule* rule : {&commandLine.options.passes, &commandLine.options.sweep.passes,
                          &commandLine.options.jumps.passes}) {
    rule->now = machine.now;
    rule->wait = machine.wait;
  }
  try {
    if (commandLine.help) {
      WriteText(streams.out, UsageText().toStdString());
    } else if (commandLine.options.command == TCommand::Measure) {
      Measure(commandLine.options, WindowRun(commandLine.options), streams, machine);
    } else if (commandLine.options.command == TCommand::Sweep) {
      TCliOptions options = commandLine.options;
      options.sweep.seed = std::random_device()();
      Measure(options, LogSweepRun(options), streams, machine);
    } else if (commandLine.options.command == TCommand::Jumps) {
      TCliOptions options = commandLine.options;
      options.jumps.seed = std::random_device()();
      Measure(options, JumpsRun(options), streams, machine);
    } else if (commandLine.options.command == TCommand::Compare) {
      Compare(commandLine.options.compare, streams);
    } else if (commandLine.options.command == TCommand::Fleet) {
      return RunFleet(commandLine.options.fleet, streams);
    } else {
      Render(commandLine.options, streams);
    }
    return ExitSuccess;
  } catch (const TUsageError& error) {
    // What compare's files hold decides how many runs it has.
    return badUsage(error);
  } catch (const std::exception& error) {
    streams.err << ProgramName << ": " << error.what() << '\n';
    return ExitFailure;
  }
}

}  // namespace trellion
