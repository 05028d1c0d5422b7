#include "cli/commands.h"

#include <QFile>
#include <istream>
#include <iterator>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

#include "cli/machine.h"
#include "cli/options.h"
#include "cli/output_file.h"
#include "cli/png_export.h"
#include "cli/progress.h"
#include "results/summary.h"
#include "results/results_csv.h"

namespace trellion {
namespace {

constexpr const char* ProgramName = "trellion-cli";

void NoteIpcRule(const TViewSettings& view, std::ostream& err) {
  if (view.IpcTicked && !view.IpcEnabled) {
    err << ProgramName
        << ": note: --ipc draws its lines only together with --global-scale and --instructions\n";
  }
}

// An output file, or nothing for no path or "-".
std::unique_ptr<TOutputFile> OpenOutput(const QString& path) {
  if (path.isEmpty() || path == "-") return nullptr;
  return std::make_unique<TOutputFile>(path);
}

void Write(std::ostream& out, const std::string& text) {
  out << text << std::flush;
  if (!out) throw std::runtime_error("cannot write to standard output");
}

std::string ReadInput(const QString& path, std::istream& in) {
  if (path == "-") {
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) throw std::runtime_error("cannot read standard input");
    return text;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw std::runtime_error("cannot read " + path.toStdString() + ": " +
                             file.errorString().toStdString());
  }
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    throw std::runtime_error("cannot read " + path.toStdString() + ": " +
                             file.errorString().toStdString());
  }
  return bytes.toStdString();
}

void Measure(const TCliOptions& options, const TCliStreams& streams, const TCliMachine& machine) {
  const TKernelForm& form = ChooseKernelForm(options.kernels);
  RequireRunsHere(form);
  // Opened before the run, so that a path that cannot be written fails at once.
  const std::unique_ptr<TOutputFile> csvFile = OpenOutput(options.csvPath);
  const std::unique_ptr<TOutputFile> pngFile = OpenOutput(options.pngPath);
  const TMachineTopology thisMachine;
  if (options.cpu) thisMachine.BindThisThreadTo(*options.cpu);
  NoteIpcRule(options.view, streams.err);

  TProgressReport progress(streams.err, streams.errIsTerminal);
  progress.Start(options.memoryKB, options.passes, form);
  ResetResultStore();
  try {
    MeasureRun(
        options.memoryKB, options.passes, form,
        [&progress](const TPassReport& report) { progress.Pass(report); }, machine.measurePass);
  } catch (...) {
    progress.Finish();
    throw;
  }
  progress.Finish();

  const TSavedResults results = CopyResultStore();
  if (!options.csvPath.isEmpty()) {
    const std::string csv = WriteResultsCsv(results);
    if (csvFile) {
      csvFile->Commit(QByteArray::fromStdString(csv));
    } else {
      Write(streams.out, csv);
    }
  }
  if (pngFile) pngFile->Commit(GraphPng(options.view, results));

  // With the results on standard output, the summary keeps out of their way.
  std::ostream& summary = options.csvPath == "-" ? streams.err : streams.out;
  const int processor = options.cpu.value_or(CurrentProcessor());
  const std::vector<TCacheLevel> caches =
      machine.topologyXml.empty()
          ? thisMachine.CachesOf(processor)
          : TMachineTopology::FromXml(machine.topologyXml).CachesOf(processor);
  Write(summary, FormatSummary(results) + "\n" + FormatCacheLevels(caches, processor));
}

void Render(const TCliOptions& options, const TCliStreams& streams) {
  const std::string source =
      options.inputPath == "-" ? std::string("standard input") : options.inputPath.toStdString();
  TSavedResults results;
  try {
    results = ReadResultsCsv(ReadInput(options.inputPath, streams.in));
  } catch (const TCsvError& error) {
    throw std::runtime_error(source + ": " + error.what());
  }
  NoteIpcRule(options.view, streams.err);
  TOutputFile pngFile(options.pngPath);
  pngFile.Commit(GraphPng(options.view, results));
  Write(streams.out, FormatSummary(results));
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
      Measure(commandLine.options, streams, machine);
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
