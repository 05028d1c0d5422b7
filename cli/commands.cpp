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

#include "analysis/analysis.h"
#include "cli/compare.h"
#include "cli/fleet_command.h"
#include "cli/options.h"
#include "cli/per_run_paths.h"
#include "cli/progress.h"
#include "cli/run_outputs.h"
#include "cli/same_file.h"
#include "machine/measured_runs.h"
#include "reports/check.h"
#include "reports/report_json.h"
#include "reports/report_text.h"
#include "reports/summary.h"
#include "results/input_file.h"
#include "results/output_file.h"
#include "results/results_csv.h"
#include "results/results_json.h"
#include "results/run_kind.h"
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

TRunRequest RequestOf(const TCliOptions& options) {
  return RunRequestOf(options.eachKind, options.chooseCpu ? std::nullopt : options.cpu,
                      options.kernels);
}

// Refuses runs whose files cannot hold them, before any is measured.
void RefuseRunsOutputsCannotHold(const TCliOptions& options, std::size_t runs, bool oneChart) {
  if (oneChart && !options.pngPath.isEmpty() && runs > RunColors.size()) {
    throw std::runtime_error("the chart of a sweep draws at most " +
                             std::to_string(RunColors.size()) + " kinds of core, not " +
                             std::to_string(runs));
  }
  if (options.csvPath == "-" && runs > 1) {
    throw std::runtime_error(
        "the runs of several kinds of core cannot share standard output as CSV; give --csv a "
        "file name, and each kind gets a file of its own");
  }
}

// Makes the runs of `plan` with their progress and notes on standard error; `planned` sees them
// before anything is measured.
TMadeRuns MakeRunsTelling(const TCliOptions& options, const TRunPlan& plan,
                          const TCliStreams& streams, const TRunMachine& machine,
                          const std::function<void(const std::vector<TPlannedRun>&)>& planned) {
  std::optional<TProgressReport> progress;
  TRunEvents events;
  events.note = [&](const std::string& text) {
    streams.err << ProgramName << ": note: " << text << "\n";
  };
  events.planned = planned;
  events.runStarts = [&](const TRunStart& start) {
    if (start.kind) {
      streams.err << "On " << CoreKindName(*start.kind) << ", processor " << *start.processor
                  << ":\n";
    }
    progress.emplace(streams.err, TProgressReport::TStyle{streams.errIsTerminal, plan.longPasses,
                                                          plan.longPasses, plan.kind});
    progress->Start(plan.what, plan.passes, *start.form, plan.patterns);
  };
  events.afterPass = [&](const TPassReport& report, const TRunResults&) { progress->Pass(report); };
  events.runEnds = [&] { progress->Finish(); };
  TMadeRuns made = MakeRuns(RequestOf(options), plan, machine, events);
  AddRunOrigin(made.runs, options.commandLine, options.runLabels);
  return made;
}

// Makes the runs, then writes them where the options say.
void Measure(const TCliOptions& options, const TRunPlan& plan, const TCliStreams& streams,
             const TRunMachine& machine) {
  const bool oneChart = plan.kind->drawnOnLogAxis;
  std::optional<TRunOutputs> outputs;
  const TMadeRuns made =
      MakeRunsTelling(options, plan, streams, machine, [&](const std::vector<TPlannedRun>& runs) {
        RefuseRunsOutputsCannotHold(options, runs.size(), oneChart);
        std::vector<std::optional<TCoreKind>> kinds;
        for (const TPlannedRun& run : runs) kinds.push_back(run.kind);
        outputs.emplace(options, kinds, oneChart);
        NoteIpcRule(options.view, streams.err);
      });
  const std::vector<std::optional<int>> processors(made.processors.begin(), made.processors.end());
  outputs->Write(made.runs, processors, SkippedKindsText(made.skipped), streams);
}

// A default sweep and jump run, refined, each step held to the known front end's figures; the
// table on standard output, the table and the runs as JSON where asked for.
int Check(const TCliOptions& options, const TCliStreams& streams, const TRunMachine& machine) {
  // With the report on standard output, the table goes to standard error.
  const bool jsonToOutput = options.jsonPath == "-";
  const std::unique_ptr<TOutputFile> json = options.jsonPath.isEmpty() || jsonToOutput
                                                ? nullptr
                                                : std::make_unique<TOutputFile>(options.jsonPath);
  std::vector<TRunResults> runs;
  for (const TRunKindId kind : {TRunKindId::LogSweep, TRunKindId::Jumps}) {
    TRunSettings settings;
    settings.kind = kind;
    settings.refine = options.run.refine;
    const TRunPlan plan = RunPlanOf(settings, options.passes, std::random_device()());
    TMadeRuns made = MakeRunsTelling(options, plan, streams, machine, nullptr);
    for (TRunResults& run : made.runs) runs.push_back(std::move(run));
  }
  const std::vector<TRunAnalysis> analyses = AnalyseRuns(runs);
  const TCheck check = CheckFrontEnd(runs, analyses, options.tolerancePercent);
  WriteText(jsonToOutput ? streams.err : streams.out, CheckTable(check));
  if (json || jsonToOutput) {
    const QByteArray report = WriteCheckJson(CheckJson(check), runs, analyses);
    if (json) json->Commit(report);
    if (jsonToOutput) WriteText(streams.out, report.toStdString());
  }
  return options.strict && check.AnyOff() ? ExitOffFigure : ExitSuccess;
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

int RunCli(const QStringList& arguments, const TCliStreams& streams, const TRunMachine& machine) {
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
  try {
    if (commandLine.help) {
      WriteText(streams.out, UsageText().toStdString());
    } else if (commandLine.options.command == TCommand::Run) {
      const TCliOptions& options = commandLine.options;
      Measure(options, RunPlanOf(options.run, options.passes, std::random_device()()), streams,
              machine);
    } else if (commandLine.options.command == TCommand::Check) {
      return Check(commandLine.options, streams, machine);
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
