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
#include "view/png_export.h"

namespace trellion {
namespace {

constexpr const char* ProgramName = "trellion-cli";

void NoteIpcRule(const TViewSettings& view, std::ostream& err) {
  if (view.IpcTicked && !view.IpcEnabled) {
    err << ProgramName
        << ": note: --ipc draws its lines only together with --global-scale and --instructions\n";
  }
}

// Where an output goes: a file committed at the end, standard output ("-"), or nowhere (no path).
struct TResultsOutput {
  explicit TResultsOutput(const QString& path) : toStandardOutput(path == "-") {
    if (!path.isEmpty() && !toStandardOutput) file = std::make_unique<TOutputFile>(path);
  }
  bool Wanted() const { return file || toStandardOutput; }

  std::unique_ptr<TOutputFile> file;
  bool toStandardOutput;
};

// `name` is the stream's name for the message. Writes through the stream's buffer, so that one
// that throws on a failed write gives the system's reason.
void Write(std::ostream& out, const std::string& text, const char* name = "standard output") {
  const auto size = static_cast<std::streamsize>(text.size());
  if (!out || out.rdbuf()->sputn(text.data(), size) != size || out.rdbuf()->pubsync() != 0) {
    throw std::runtime_error(std::string("cannot write to ") + name);
  }
}

// A sweep's picture reaches past what a linear axis shows, so sweeps are drawn as one chart on a
// log axis, in the comparison's style, with a line for each run.
bool OneChart(std::span<const TRunResults> runs) {
  return std::any_of(runs.begin(), runs.end(),
                     [](const TRunResults& results) { return RunKindOf(results).drawnOnLogAxis; });
}

// The pictures of the runs: the window's picture of each linear run, each for a file of its own,
// or the one chart of sweeps.
std::vector<QByteArray> RunPictures(const TCliOptions& options, std::span<const TRunResults> runs) {
  const TViewSettings& view = options.view;
  if (!OneChart(runs)) {
    std::vector<QByteArray> pictures;
    for (const TRunResults& results : runs) pictures.push_back(GraphPng(view, results));
    return pictures;
  }
  std::vector<TComparedRun> compared;
  for (const TRunResults& results : runs) {
    compared.push_back(
        {ContextLabel(results, ""), "run " + std::to_string(compared.size() + 1), results});
  }
  LabelRuns(compared, {});
  const TRateUnit unit = DefaultRateUnit(compared);
  // One jump run shows its chains side by side; runs of several kinds of core, a chain a panel.
  if (runs.size() == 1 && RunKindOf(runs.front()).series.rateForm == TRateForm::PerJump) {
    return {EncodePng(DrawComparisonChart(JumpRunChart(runs.front(), unit), options.chartWidth,
                                          options.chartHeight)
                          .image)};
  }
  return {ComparisonPng(compared, unit, options.chartWidth, options.chartHeight)};
}

// Where the pictures of runs of these kinds go: one file per run for the window's pictures, one
// for a chart of them all.
std::vector<QString> PicturePaths(const QString& path,
                                  const std::vector<std::optional<TCoreKind>>& kinds,
                                  bool oneChart) {
  if (path.isEmpty()) return {};
  return oneChart ? std::vector<QString>{path} : PerRunPaths(path, kinds);
}

// Each run's summary and the caches of the processor it used (processors[r] for run r, where
// known), in order.
std::string RunsSummary(std::span<const TRunResults> runs,
                        const std::vector<std::optional<int>>& processors) {
  std::string text;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    text += (text.empty() ? "" : "\n") + FormatSummary(runs[r]);
    if (runs[r].context) {
      text += "\n" + FormatCacheLevels(runs[r].context->caches, processors[r]);
    }
  }
  return text;
}

std::vector<std::optional<TCoreKind>> KindsOf(std::span<const TRunResults> runs) {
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

// One run, kept on `keptOn` if there is one, with its context. `processor` is set to the
// processor it used: where it was kept, else where it ended.
TRunResults MeasureOne(const TCliOptions& options, const TMeasuring& measuring,
                       const TCliStreams& streams, const TCliMachine& machine,
                       const TMachineTopology& thisMachine, const TMachineTopology& reported,
                       std::optional<int> keptOn, int& processor) {
  const TKernelForm& form = ChooseKernelForm(options.kernels);
  if (keptOn) KeepOn(machine, thisMachine, *keptOn);
  TProgressReport progress(streams.err, {streams.errIsTerminal, measuring.longPasses,
                                         measuring.longPasses, &measuring.kind});
  progress.Start(measuring.what, options.passes, form, measuring.patterns);
  TRunResults results;
  // The clock before the first pass and after every pattern, so that a drifting clock shows as a
  // spread; the counter's rate over the whole run.
  TRunClock clock(machine.coreCyclesPerTick);
  TSystemLoad load;
  load.hypervisor = ProcessorReportsHypervisor();
  load.coreSiblings = reported.CoreSiblingsOf(keptOn.value_or(CurrentProcessor()));
  const TSystemCounters countersAtStart = ReadSystemCounters(keptOn, load.coreSiblings);
  int loadReadings = 0;
  try {
    measuring.run(
        results, form,
        [&](const TPassReport& report) {
          progress.Pass(report);
          const int others = std::max(ReadSystemCounters(keptOn).runnable - 1, 0);
          load.otherRunnableMax = std::max(load.otherRunnableMax, others);
          load.otherRunnableMean += (others - load.otherRunnableMean) / ++loadReadings;
          if (report.last) clock.Calibrate();
        },
        machine);
  } catch (...) {
    progress.Finish();
    throw;
  }
  progress.Finish();
  const TClockSummary clockSummary = clock.Summary();
  const TSystemCounters countersAtEnd = ReadSystemCounters(keptOn, load.coreSiblings);
  load.stealSeconds = std::max(countersAtEnd.stealSeconds - countersAtStart.stealSeconds, 0.0);
  if (!load.coreSiblings.empty()) {
    load.siblingBusyShare = BusyShare(countersAtStart.others, countersAtEnd.others);
  }

  processor = keptOn.value_or(CurrentProcessor());
  results.context = MachineRunContext(thisMachine, reported.CachesOf(processor), keptOn,
                                      clockSummary, options.passes);
  results.context->coreKind = reported.CoreKindOf(processor);
  if (!results.context->clock) {
    streams.err << ProgramName << ": note: the core-clock estimate lies outside what a processor "
                << "can have; the run's rates are per tick only\n";
  }
  results.context->sweep = measuring.sweep;
  results.context->load = load;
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

// Where a measuring command's results go, opened before the runs, so that a path that cannot be
// written fails at once.
struct TMeasureOutputs {
  std::vector<TResultsOutput> csv;  // one per run
  TResultsOutput json;
  std::vector<TResultsOutput> pictures;  // one per run, or one chart

  TMeasureOutputs(const TCliOptions& options, const std::vector<std::optional<TCoreKind>>& kinds,
                  bool oneChart)
      : json(options.jsonPath) {
    if (!options.csvPath.isEmpty()) {
      for (const QString& path : PerRunPaths(options.csvPath, kinds)) csv.emplace_back(path);
    }
    for (const QString& path : PicturePaths(options.pngPath, kinds, oneChart)) {
      pictures.emplace_back(path);
    }
  }
};

// Writes the runs' results and summary: results asked for on standard output there, the summary
// then on standard error; the files last, so that nothing is left behind when anything before
// fails.
void WriteMeasured(const TCliOptions& options, const TMeasureOutputs& outputs,
                   std::span<const TRunResults> runs,
                   const std::vector<std::optional<int>>& processors, const std::string& skipped,
                   const TCliStreams& streams) {
  std::vector<std::string> csvTexts;
  for (std::size_t r = 0; r < outputs.csv.size(); ++r) {
    csvTexts.push_back(WriteResultsCsv(runs[r]));
  }
  const QByteArray jsonText = outputs.json.Wanted() ? WriteRunsJson(runs) : QByteArray();
  const std::vector<QByteArray> pngs =
      outputs.pictures.empty() ? std::vector<QByteArray>() : RunPictures(options, runs);
  const bool csvOut = !outputs.csv.empty() && outputs.csv.front().toStandardOutput;
  if (csvOut) Write(streams.out, csvTexts.front());
  if (outputs.json.toStandardOutput) Write(streams.out, jsonText.toStdString());
  const std::string summary =
      skipped + (skipped.empty() ? "" : "\n") + RunsSummary(runs, processors);
  if (csvOut || outputs.json.toStandardOutput) {
    Write(streams.err, summary, "standard error");
  } else {
    Write(streams.out, summary);
  }
  std::vector<std::pair<TOutputFile*, QByteArray>> files;
  for (std::size_t r = 0; r < outputs.csv.size(); ++r) {
    if (outputs.csv[r].file) {
      files.emplace_back(outputs.csv[r].file.get(), QByteArray::fromStdString(csvTexts[r]));
    }
  }
  if (outputs.json.file) files.emplace_back(outputs.json.file.get(), jsonText);
  for (std::size_t r = 0; r < outputs.pictures.size(); ++r) {
    files.emplace_back(outputs.pictures[r].file.get(), pngs[r]);
  }
  CommitAll(files);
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
  const TMeasureOutputs outputs(options, kinds, oneChart);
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
  WriteMeasured(options, outputs, runs, processors, SkippedKindsText(plan.skipped), streams);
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
  std::vector<std::unique_ptr<TOutputFile>> files;
  for (const QString& path : PicturePaths(options.pngPath, KindsOf(runs), OneChart(runs))) {
    RefuseOverwritingInputs(path, {options.inputPath}, streams);
    files.push_back(std::make_unique<TOutputFile>(path));
  }
  const std::vector<QByteArray> pngs = RunPictures(options, runs);
  std::vector<std::optional<int>> processors;
  for (const TRunResults& results : runs) {
    processors.push_back(results.context ? results.context->boundProcessor : std::nullopt);
  }
  Write(streams.out, RunsSummary(runs, processors));
  std::vector<std::pair<TOutputFile*, QByteArray>> outputs;
  for (std::size_t r = 0; r < files.size(); ++r) outputs.emplace_back(files[r].get(), pngs[r]);
  CommitAll(outputs);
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
  const TResultsOutput picture(options.pngPath);
  const TComparison comparison = CompareRuns(options, std::move(runs));
  Write(streams.out, comparison.table);
  if (picture.file) picture.file->Commit(comparison.png);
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
      Write(streams.out, UsageText().toStdString());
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
