#include "cli/commands.h"

#include <algorithm>
#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "cli/compare.h"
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

// The window's picture of a linear run; a sweep's reaches past what a linear axis shows, so it
// is drawn as a chart on a log axis, in the comparison's style.
QByteArray RunPng(const TViewSettings& view, const TRunResults& results) {
  if (!RunKindOf(results).drawnOnLogAxis) return GraphPng(view, results);
  const TComparedRun run{ContextLabel(results, ""), "", results};
  const std::span<const TComparedRun> runs(&run, 1);
  return ComparisonPng(runs, DefaultRateUnit(runs), DefaultChartWidth, DefaultChartHeight);
}

// A run of a measuring command: what it says it does, and the run itself.
struct TMeasuring {
  std::string what;  // "Measuring 6 patterns at 128 KB"
  int patterns;
  // A sweep's passes are long: its log gets a line per pattern, each with the time left.
  bool longPasses;
  std::optional<TSweepContext> sweep;  // what a sweep's report records of how it ran
  std::function<void(TRunResults&, const TKernelForm&, const TAfterPass&, const TPassFunction&)>
      run;
};

TMeasuring WindowRun(const TCliOptions& options) {
  return {"Measuring " + std::to_string(PatternCount) + " patterns at " +
              std::to_string(options.memoryKB) + " KB",
          PatternCount, false, std::nullopt,
          [&options](TRunResults& results, const TKernelForm& form, const TAfterPass& afterPass,
                     const TPassFunction& pass) {
            MeasureRun(results, options.memoryKB, options.passes, form, afterPass, pass);
          }};
}

TMeasuring LogSweepRun(const TCliOptions& options) {
  const auto patterns =
      std::count(options.sweep.patterns.begin(), options.sweep.patterns.end(), true);
  return {"Sweeping " + std::to_string(patterns) + (patterns == 1 ? " pattern" : " patterns") +
              " from " + SizeText(LogSweepFirstBytes) + " to " + SizeText(options.sweep.maxBytes) +
              ", " + std::to_string(options.sweep.perOctave) + " sizes per doubling,",
          static_cast<int>(patterns), true,
          TSweepContext{options.sweep.seed, CodePageBytes(), TransparentHugePages()},
          [&options](TRunResults& results, const TKernelForm& form, const TAfterPass& afterPass,
                     const TPassFunction& pass) {
            // The first pass maps the largest body before it measures anything, so memory that
            // runs out mostly runs out there.
            try {
              MeasureSweep(results, options.sweep, form, afterPass, pass);
            } catch (const OutOfMemory& error) {
              throw OutOfMemory(std::string(error.what()) + " The sweep's largest body is " +
                                SizeText(options.sweep.maxBytes) + "; a smaller --max needs less.");
            }
          }};
}

void Measure(const TCliOptions& options, const TMeasuring& measuring, const TCliStreams& streams,
             const TCliMachine& machine) {
  const TKernelForm& form = ChooseKernelForm(options.kernels);
  RequireRunsHere(form);
  // Opened before the run, so that a path that cannot be written fails at once.
  const TResultsOutput csv(options.csvPath);
  const TResultsOutput json(options.jsonPath);
  const TResultsOutput picture(options.pngPath);
  const TMachineTopology thisMachine;
  if (options.cpu) thisMachine.BindThisThreadTo(*options.cpu);
  NoteIpcRule(options.view, streams.err);

  TProgressReport progress(streams.err,
                           {streams.errIsTerminal, measuring.longPasses, measuring.longPasses});
  progress.Start(measuring.what, options.passes, form, measuring.patterns);
  TRunResults results;
  // The clock before the first pass and after every pattern, so that a drifting clock shows as a
  // spread; the counter's rate over the whole run.
  TRunClock clock(machine.coreCyclesPerTick);
  const TSystemCounters countersAtStart = ReadSystemCounters(options.cpu);
  TSystemLoad load{ProcessorReportsHypervisor()};
  int loadReadings = 0;
  try {
    measuring.run(
        results, form,
        [&](const TPassReport& report) {
          progress.Pass(report);
          const int others = std::max(ReadSystemCounters(options.cpu).runnable - 1, 0);
          load.otherRunnableMax = std::max(load.otherRunnableMax, others);
          load.otherRunnableMean += (others - load.otherRunnableMean) / ++loadReadings;
          if (report.last) clock.Calibrate();
        },
        machine.measurePass);
  } catch (...) {
    progress.Finish();
    throw;
  }
  progress.Finish();
  const TClockSummary clockSummary = clock.Summary();
  load.stealSeconds =
      std::max(ReadSystemCounters(options.cpu).stealSeconds - countersAtStart.stealSeconds, 0.0);

  const int processor = options.cpu.value_or(CurrentProcessor());
  results.context =
      MachineRunContext(thisMachine,
                        machine.topologyXml.empty()
                            ? thisMachine.CachesOf(processor)
                            : TMachineTopology::FromXml(machine.topologyXml).CachesOf(processor),
                        options.cpu, clockSummary, options.passes);
  results.context->sweep = measuring.sweep;
  results.context->load = load;

  const std::string csvText = csv.Wanted() ? WriteResultsCsv(results) : "";
  const QByteArray jsonText = json.Wanted() ? WriteResultsJson(results) : QByteArray();
  const QByteArray png = picture.file ? RunPng(options.view, results) : QByteArray();
  // With results on standard output, the summary keeps out of their way.
  const bool resultsOut = csv.toStandardOutput || json.toStandardOutput;
  if (csv.toStandardOutput) Write(streams.out, csvText);
  if (json.toStandardOutput) Write(streams.out, jsonText.toStdString());
  const std::string summary =
      FormatSummary(results) + "\n" + FormatCacheLevels(results.context->caches, processor);
  if (resultsOut) {
    Write(streams.err, summary, "standard error");
  } else {
    Write(streams.out, summary);
  }
  // Last, so that nothing is left behind when anything before fails.
  std::vector<std::pair<TOutputFile*, QByteArray>> files;
  if (csv.file) files.emplace_back(csv.file.get(), QByteArray::fromStdString(csvText));
  if (json.file) files.emplace_back(json.file.get(), jsonText);
  if (picture.file) files.emplace_back(picture.file.get(), png);
  CommitAll(files);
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
  const TRunResults results = ReadResultsInput(options.inputPath, streams.in);
  NoteIpcRule(options.view, streams.err);
  TOutputFile pngFile(options.pngPath);
  const QByteArray png = RunPng(options.view, results);
  std::string summary = FormatSummary(results);
  if (results.context) {
    summary += "\n" + FormatCacheLevels(results.context->caches, results.context->boundProcessor);
  }
  Write(streams.out, summary);
  pngFile.Commit(png);
}

void Compare(const TCompareOptions& options, const TCliStreams& streams) {
  RefuseOverwritingInputs(options.pngPath, options.runPaths, streams);
  std::vector<TComparedRun> runs;
  for (const QString& path : options.runPaths) {
    runs.push_back({"", InputName(path), ReadResultsInput(path, streams.in)});
  }
  const TResultsOutput picture(options.pngPath);
  const TComparison comparison = CompareRuns(options, std::move(runs));
  Write(streams.out, comparison.table);
  if (picture.file) picture.file->Commit(comparison.png);
}

}  // namespace

int RunCli(const QStringList& arguments, const TCliStreams& streams, const TCliMachine& machine) {
  TCommandLine commandLine;
  try {
    commandLine = ParseCommandLine(arguments);
  } catch (const TUsageError& error) {
    streams.err << ProgramName << ": " << error.what() << "\n\n"
                << ShortUsage().toStdString() << "Run " << ProgramName
                << " --help for every option.\n";
    return ExitBadUsage;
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
    } else if (commandLine.options.command == TCommand::Compare) {
      Compare(commandLine.options.compare, streams);
    } else {
      Render(commandLine.options, streams);
    }
    return ExitSuccess;
  } catch (const std::exception& error) {
    streams.err << ProgramName << ": " << error.what() << '\n';
    return ExitFailure;
  }
}

}  // namespace trellion
