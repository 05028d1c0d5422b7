#include "cli/options.h"

#include <sched.h>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>

#include "cli/option_help.h"
#include "cli/same_file.h"
#include "reports/report_text.h"
#include "results/quoted.h"

namespace trellion {
namespace {
// How a measuring command runs: its passes, processor, kernels and files.
#define TRELLION_RUN_OPTIONS                                                                       \
  &TOptions::passes, &TOptions::maxPasses, &TOptions::minTime, &TOptions::cpu, &TOptions::kernels, \
      &TOptions::csv, &TOptions::json, &TOptions::png, &TOptions::label
// The window's picture: its size and view settings.
#define TRELLION_WINDOW_PICTURE_OPTIONS                                            \
  &TOptions::width, &TOptions::height, &TOptions::despike, &TOptions::globalScale, \
      &TOptions::instructions, &TOptions::ipc, &TOptions::xScalePos, &TOptions::yScalePos

// Each command and the options it takes; an option another command takes is a usage error with
// it. A sweep or a jump run is drawn as a chart, not as the window's picture: of the view options
// it takes only the chart's size.
struct TCommandRow {
  TCommand command;
  const char* word;
  std::vector<TOptionMember> takes;
  TRunKindId kind = TRunKindId::Linear;  // of the run a TCommand::Run makes
};

const std::vector<TCommandRow>& CommandTable() {
  static const std::vector<TCommandRow> table{
      {TCommand::Run,
       "measure",
       {&TOptions::size, TRELLION_RUN_OPTIONS, TRELLION_WINDOW_PICTURE_OPTIONS},
       TRunKindId::Linear},
      {TCommand::Run,
       "sweep",
       {&TOptions::max, &TOptions::perOctave, &TOptions::patterns, TRELLION_RUN_OPTIONS,
        &TOptions::width, &TOptions::height, &TOptions::noRefine},
       TRunKindId::LogSweep},
      {TCommand::Run,
       "jumps",
       {&TOptions::maxJumps, &TOptions::perOctave, TRELLION_RUN_OPTIONS, &TOptions::width,
        &TOptions::height, &TOptions::noRefine},
       TRunKindId::Jumps},
      {TCommand::Check,
       "check",
       {&TOptions::passes, &TOptions::maxPasses, &TOptions::minTime, &TOptions::cpu,
        &TOptions::kernels, &TOptions::json, &TOptions::noRefine, &TOptions::tolerance,
        &TOptions::strict, &TOptions::label}},
      {TCommand::Render,
       "render",
       {&TOptions::input, &TOptions::png, TRELLION_WINDOW_PICTURE_OPTIONS}},
      {TCommand::Compare,
       "compare",
       {&TOptions::png, &TOptions::width, &TOptions::height, &TOptions::label, &TOptions::per}},
      {TCommand::Fleet,
       "fleet",
       {&TOptions::outlier, &TOptions::csv, &TOptions::jsonl, &TOptions::png, &TOptions::width,
        &TOptions::height, &TOptions::figures, &TOptions::groupBy, &TOptions::baseline,
        &TOptions::threshold, &TOptions::expect}},
  };
  return table;
}

#undef TRELLION_RUN_OPTIONS
#undef TRELLION_WINDOW_PICTURE_OPTIONS

// "measure, sweep, jumps, render or compare".
std::string CommandWords() {
  std::vector<std::string> words;
  for (const TCommandRow& row : CommandTable()) words.emplace_back(row.word);
  return ListText(words, " or ");
}

int WholeNumber(const QCommandLineParser& parser, const QCommandLineOption& option,
                const TRange& range) {
  const std::string text = parser.value(option).toStdString();
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      value < range.lowest || value > range.highest) {
    throw TUsageError("--" + option.names().constLast().toStdString() +
                      " takes a whole number from " + range.Text() + ", not " + Quoted(text));
  }
  return value;
}

TRateUnit RateUnit(const QCommandLineParser& parser, const QCommandLineOption& option) {
  const std::string word = parser.value(option).toStdString();
  for (TRateUnit unit : {TRateUnit::Tick, TRateUnit::Cycle}) {
    if (word == RateUnitName(unit)) return unit;
  }
  throw TUsageError("--per takes tick or cycle, not " + Quoted(word));
}

TKernelChoice KernelChoice(const QCommandLineParser& parser, const QCommandLineOption& option) {
  const std::string word = parser.value(option).toStdString();
  if (word == AutoKernelsWord) return AutoKernels;
  if (const auto form = KernelFormNamed(word)) return form;
  throw TUsageError("--kernels takes " + std::string(AutoKernelsWord) + ", " +
                    KernelFormNameList() + ", not " + Quoted(word));
}

QString FileName(const QCommandLineParser& parser, const QCommandLineOption& option) {
  const QString path = parser.value(option);
  if (path.isEmpty()) {
    throw TUsageError("--" + option.names().constLast().toStdString() + " needs a file name");
  }
  return path;
}

// The picture's file: a name, and not standard output.
QString PictureFileName(const QCommandLineParser& parser, const QCommandLineOption& option) {
  const QString path = FileName(parser, option);
  if (path == "-") throw TUsageError("--png writes to a file, not to standard output");
  return path;
}

TUsageError DoesNotGoWith(const QCommandLineOption& option, const QString& command) {
  return TUsageError("--" + option.names().constLast().toStdString() + " does not go with " +
                     command.toStdString());
}

// The suffixes of a size or count, each a power of 1024: KiB, MiB and GiB, and the K, M and G
// that dd and head read; a plain number has none.
constexpr struct {
  std::string_view text;
  int shift;
} SizeSuffixes[] = {{"KiB", 10}, {"MiB", 20}, {"GiB", 30}, {"K", 10},
                    {"M", 20},   {"G", 30},   {"", 0}};

// `text` as a whole number and one of SizeSuffixes, from `lowest` to `highest`; empty otherwise.
std::optional<std::int64_t> SuffixedNumber(std::string_view text, std::int64_t lowest,
                                           std::int64_t highest) {
  for (const auto& suffix : SizeSuffixes) {
    if (text.size() <= suffix.text.size() || !text.ends_with(suffix.text)) continue;
    std::int64_t value = 0;
    const char* end = text.data() + text.size() - suffix.text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // Bounded before the shift, so that no value overflows it.
    if (error != std::errc() || stop != end || value < 0 || value > (highest >> suffix.shift)) {
      return std::nullopt;
    }
    value <<= suffix.shift;
    if (value < lowest) return std::nullopt;
    return value;
  }
  return std::nullopt;
}

// "64MiB", "8M", "512K", "1G" or a number of bytes.
std::int64_t SizeOption(const QCommandLineParser& parser, const QCommandLineOption& option) {
  const std::string text = parser.value(option).toStdString();
  if (const auto bytes = SuffixedNumber(text, MinLogSweepBytes, MaxLogSweepBytes)) return *bytes;
  throw TUsageError("--max takes a size from " + SizeText(MinLogSweepBytes) + " to " +
                    SizeText(MaxLogSweepBytes) + ", as in 64MiB or 8M, not " + Quoted(text));
}

// "4096", "64K".
int JumpCountOption(const QCommandLineParser& parser, const QCommandLineOption& option) {
  const std::string text = parser.value(option).toStdString();
  if (const auto jumps = SuffixedNumber(text, MaxJumpsRange.lowest, MaxJumpsRange.highest)) {
    return static_cast<int>(*jumps);
  }
  throw TUsageError("--max-jumps takes a whole number from " + MaxJumpsRange.Text() +
                    ", as in 4096 or 64K, not " + Quoted(text));
}

// "0,5" or "nop,add-disp32".
std::array<bool, PatternCount> PatternsOption(const QCommandLineParser& parser,
                                              const QCommandLineOption& option) {
  std::array<bool, PatternCount> chosen{};
  for (const QString& item : parser.value(option).split(',')) {
    const std::string word = item.trimmed().toStdString();
    bool found = false;
    for (int k = 0; k < PatternCount; ++k) {
      if (word == std::to_string(k) || word == PatternTable[k].word) chosen[k] = found = true;
    }
    if (!found) {
      throw TUsageError("--patterns takes " + PatternWordList() + ", not " + Quoted(word));
    }
  }
  return chosen;
}

// Seconds from 0 to MaxMinSeconds, as in "3" or "0.5".
double MinTime(const QCommandLineParser& parser, const QCommandLineOption& option) {
  const QString text = parser.value(option);
  bool ok = false;
  const double seconds = text.trimmed() == text ? text.toDouble(&ok) : 0;
  if (!ok || !(seconds >= 0 && seconds <= MaxMinSeconds)) {
    throw TUsageError("--min-time takes seconds from 0 to " + FormatFixed(MaxMinSeconds, 0) +
                      ", not " + Quoted(text.toStdString()));
  }
  return seconds;
}

// --passes, --max-passes and --min-time: settling unless a number of passes is given.
TPassRule PassRule(const QCommandLineParser& parser, const TOptions& options) {
  const bool settle =
      !parser.isSet(options.passes) || parser.value(options.passes).toStdString() == SettlingWord;
  if (!settle) {
    for (const QCommandLineOption* option : {&options.maxPasses, &options.minTime}) {
      if (parser.isSet(*option)) {
        throw TUsageError("--" + option->names().constLast().toStdString() +
                          " goes only with --passes " + std::string(SettlingWord));
      }
    }
    try {
      TPassRule rule(WholeNumber(parser, options.passes, PassesRange));
      rule.order = TPassOrder::RoundRobin;
      return rule;
    } catch (const TUsageError&) {
      throw TUsageError("--passes takes " + std::string(SettlingWord) + " or a whole number from " +
                        PassesRange.Text() + ", not " +
                        Quoted(parser.value(options.passes).toStdString()));
    }
  }
  return TPassRule::Settling(
      parser.isSet(options.maxPasses) ? WholeNumber(parser, options.maxPasses, MaxPassesRange)
                                      : DefaultMaxSettlingPasses,
      parser.isSet(options.minTime) ? MinTime(parser, options.minTime) : DefaultMinSeconds);
}

// --cpu N, auto or each-kind; the last one given counts, as for every option, but a word and a
// number contradict each other.
void CpuOption(const QCommandLineParser& parser, const QCommandLineOption& option,
               TCliOptions& cli) {
  const QStringList values = parser.values(option);
  const QString eachKind = QString::fromStdString(std::string(EachKindWord));
  const QString automatic = QString::fromStdString(std::string(AutoCpuWord));
  const auto words = values.count(eachKind) + values.count(automatic);
  if (words > 0 && values.size() > words) {
    throw TUsageError(
        "--cpu " +
        values[values.contains(eachKind) ? values.indexOf(eachKind) : values.indexOf(automatic)]
            .toStdString() +
        " does not go with a processor number");
  }
  cli.eachKind = values.constLast() == eachKind;
  cli.chooseCpu = values.constLast() == automatic;
  if (words == 0) cli.cpu = WholeNumber(parser, option, CpuRange);
}

// Qt's message, with the unknown option it names quoted as any argument is.
std::string ParserError(const QCommandLineParser& parser) {
  const QStringList unknown = parser.unknownOptionNames();
  if (!unknown.isEmpty()) return "unknown option " + Quoted(unknown.front().toStdString());
  return Escaped(parser.errorText().toStdString());
}

// Output files, each with the option that names it; `path` empty where none is given.
struct TNamedOutput {
  const QCommandLineOption* option;
  QString path;
};

// Two options that write one file would leave only one of their contents.
void RefuseOneFileTwice(const std::vector<TNamedOutput>& outputs) {
  for (std::size_t a = 0; a < outputs.size(); ++a) {
    for (std::size_t b = a + 1; b < outputs.size(); ++b) {
      const QString& first = outputs[a].path;
      const QString& second = outputs[b].path;
      if (first.isEmpty() || second.isEmpty() || first == "-" || second == "-") continue;
      if (SameFile(first, second)) {
        throw TUsageError("--" + outputs[a].option->names().constLast().toStdString() + " and --" +
                          outputs[b].option->names().constLast().toStdString() +
                          " name one file: " + Quoted(second.toStdString()));
      }
    }
  }
}

// An option that the command of `row` does not take is a usage error naming the command.
void RefuseOptionsNotTaken(const QCommandLineParser& parser, const TOptions& options,
                           const TCommandRow& row) {
  for (const TOptionMember option : EveryOption) {
    const bool taken = std::find(row.takes.begin(), row.takes.end(), option) != row.takes.end();
    if (!taken && parser.isSet(options.*option)) {
      throw DoesNotGoWith(options.*option, QLatin1String(row.word));
    }
  }
}

// A picture's --width or --height, where given, into `side`.
void ReadPictureSide(const QCommandLineParser& parser, const QCommandLineOption& option,
                     int& side) {
  if (parser.isSet(option)) side = WholeNumber(parser, option, PictureSideRange);
}

TCommandLine ParseCompare(const QCommandLineParser& parser, const TOptions& options,
                          const TCommandRow& row, const QStringList& positional) {
  RefuseOptionsNotTaken(parser, options, row);
  TCommandLine commandLine;
  commandLine.options.command = TCommand::Compare;
  TCompareOptions& compare = commandLine.options.compare;
  compare.runPaths.assign(positional.begin() + 1, positional.end());
  // A report of each kind of core holds several runs; whether there are enough is known once
  // the files are read.
  const int files = static_cast<int>(compare.runPaths.size());
  if (files < 1 || files > ComparedRunsRange.highest) {
    throw ComparedRunsError(files);
  }
  if (std::count(compare.runPaths.begin(), compare.runPaths.end(), "") > 0) {
    throw TUsageError("a run needs a file name");
  }
  if (std::count(compare.runPaths.begin(), compare.runPaths.end(), "-") > 1) {
    throw TUsageError("only one run can come from standard input");
  }
  for (const QString& label : parser.values(options.label)) {
    if (label.isEmpty()) throw TUsageError("--label needs a text");
    compare.labels.push_back(label.toStdString());
  }
  if (static_cast<int>(compare.labels.size()) > ComparedRunsRange.highest) {
    throw LabelsError(static_cast<int>(compare.labels.size()), ComparedRunsRange.highest);
  }
  if (parser.isSet(options.per)) compare.unit = RateUnit(parser, options.per);
  if (parser.isSet(options.png)) compare.pngPath = PictureFileName(parser, options.png);
  ReadPictureSide(parser, options.width, compare.width);
  ReadPictureSide(parser, options.height, compare.height);
  return commandLine;
}

TCommandLine ParseFleet(const QCommandLineParser& parser, const TOptions& options,
                        const TCommandRow& row, const QStringList& positional) {
  RefuseOptionsNotTaken(parser, options, row);
  TCommandLine commandLine;
  commandLine.options.command = TCommand::Fleet;
  TFleetOptions& fleet = commandLine.options.fleet;
  if (parser.isSet(options.outlier)) {
    fleet.outlierPercent = OutlierPercentOption(parser.value(options.outlier));
  }
  ReadFleetComparisonOptions({parser.value(options.figures), parser.value(options.groupBy),
                              parser.values(options.baseline), parser.value(options.threshold),
                              parser.value(options.expect)},
                             fleet);
  if (parser.isSet(options.csv)) fleet.csvPath = FileName(parser, options.csv);
  if (parser.isSet(options.jsonl)) fleet.jsonlPath = FileName(parser, options.jsonl);
  if (fleet.csvPath == "-" && fleet.jsonlPath == "-") {
    throw TUsageError("--csv and --jsonl cannot both go to standard output");
  }
  if (parser.isSet(options.png)) fleet.pngPath = PictureFileName(parser, options.png);
  ReadPictureSide(parser, options.width, fleet.width);
  ReadPictureSide(parser, options.height, fleet.height);
  RefuseOneFileTwice({{&options.csv, fleet.csvPath},
                      {&options.jsonl, fleet.jsonlPath},
                      {&options.png, fleet.pngPath}});
  fleet.reportPaths = FleetReportArguments(positional.mid(1));
  return commandLine;
}

// The row of the command a word names.
const TCommandRow& CommandNamed(const QString& word) {
  for (const TCommandRow& row : CommandTable()) {
    if (word == QLatin1String(row.word)) return row;
  }
  throw TUsageError("unknown command " + Quoted(word.toStdString()) + "; use " + CommandWords());
}

bool Measures(TCommand command) {
  return command == TCommand::Run || command == TCommand::Check;
}

// --tolerance: a percentage from MinCheckTolerance to MaxCheckTolerance, as in "5" or "2.5".
double ToleranceOption(const QCommandLineParser& parser, const QCommandLineOption& option) {
  const QString text = parser.value(option);
  bool ok = false;
  const double percent = text.trimmed() == text ? text.toDouble(&ok) : 0;
  if (!ok || !(percent >= MinCheckTolerance && percent <= MaxCheckTolerance)) {
    throw TUsageError("--tolerance takes a percentage from " + FormatFixed(MinCheckTolerance, 0) +
                      " to " + FormatFixed(MaxCheckTolerance, 0) + ", not " +
                      Quoted(text.toStdString()));
  }
  return percent;
}

// What the run measures and how: sizes or counts, passes, processor and kernels.
void ReadRunOptions(const QCommandLineParser& parser, const TOptions& options, TCliOptions& cli) {
  TRunSettings& run = cli.run;
  if (parser.isSet(options.max)) run.sweep.maxBytes = SizeOption(parser, options.max);
  if (parser.isSet(options.perOctave)) {
    run.sweep.perOctave = run.jumps.perOctave =
        WholeNumber(parser, options.perOctave, PerOctaveRange);
  }
  if (parser.isSet(options.maxJumps)) {
    run.jumps.maxJumps = JumpCountOption(parser, options.maxJumps);
  }
  if (parser.isSet(options.patterns)) run.sweep.patterns = PatternsOption(parser, options.patterns);
  if (parser.isSet(options.size)) {
    run.memoryKB = WholeNumber(parser, options.size, MemoryKBRange);
  }
  cli.passes = PassRule(parser, options);
  if (parser.isSet(options.cpu)) CpuOption(parser, options.cpu, cli);
  if (parser.isSet(options.kernels)) cli.kernels = KernelChoice(parser, options.kernels);
  run.refine = !parser.isSet(options.noRefine);
  if (parser.isSet(options.tolerance)) {
    cli.tolerancePercent = ToleranceOption(parser, options.tolerance);
  }
  cli.strict = parser.isSet(options.strict);
}

// The files read and written, none of them named twice; render needs its two.
void ReadFileOptions(const QCommandLineParser& parser, const TOptions& options, TCliOptions& cli) {
  if (parser.isSet(options.csv)) cli.csvPath = FileName(parser, options.csv);
  if (parser.isSet(options.json)) cli.jsonPath = FileName(parser, options.json);
  if (cli.csvPath == "-" && cli.jsonPath == "-") {
    throw TUsageError("--csv and --json cannot both go to standard output");
  }
  if (parser.isSet(options.input)) cli.inputPath = FileName(parser, options.input);
  if (parser.isSet(options.png)) cli.pngPath = PictureFileName(parser, options.png);
  RefuseOneFileTwice(
      {{&options.csv, cli.csvPath}, {&options.json, cli.jsonPath}, {&options.png, cli.pngPath}});
  if (!Measures(cli.command) && cli.inputPath.isEmpty()) {
    throw TUsageError("render needs --input FILE");
  }
  if (!Measures(cli.command) && cli.pngPath.isEmpty()) {
    throw TUsageError("render needs --png FILE");
  }
}

// The picture's settings, as the window's controls set them, and the size of a chart.
void ReadViewOptions(const QCommandLineParser& parser, const TOptions& options, TCliOptions& cli) {
  TViewSettings& view = cli.view;
  if (parser.isSet(options.width)) {
    view.Width = cli.chartWidth = WholeNumber(parser, options.width, PictureSideRange);
  }
  if (parser.isSet(options.height)) {
    view.Height = cli.chartHeight = WholeNumber(parser, options.height, PictureSideRange);
  }
  if (parser.isSet(options.xScalePos)) {
    view.XScale = ScaleFromPosition(WholeNumber(parser, options.xScalePos, ScalePositionRange));
  }
  if (parser.isSet(options.yScalePos)) {
    view.YScale = ScaleFromPosition(WholeNumber(parser, options.yScalePos, ScalePositionRange));
  }
  view.DeSpike = parser.isSet(options.despike);
  view.GlobalScale = parser.isSet(options.globalScale);
  view.Instructions = parser.isSet(options.instructions);
  view.IpcTicked = parser.isSet(options.ipc);
  view.IpcEnabled = IpcLinesEnabled(view.GlobalScale, view.Instructions);
}

}  // namespace

TUsageError ComparedRunsError(int runs) {
  return TUsageError("compare takes " + ComparedRunsRange.Text() + " runs, not " +
                     std::to_string(runs));
}

TUsageError LabelsError(int labels, int runs) {
  return TUsageError(std::to_string(labels) + " labels for " + std::to_string(runs) + " runs");
}

TCommandLine ParseCommandLine(const QStringList& arguments) {
  const TOptions options;
  QCommandLineParser parser;
  Describe(parser, options);
  if (!parser.parse(arguments)) throw TUsageError(ParserError(parser));

  TCommandLine commandLine;
  if (parser.isSet(options.help)) {
    commandLine.help = true;
    return commandLine;
  }
  const QStringList positional = parser.positionalArguments();
  if (positional.isEmpty()) throw TUsageError("no command given; use " + CommandWords());
  const TCommandRow& command = CommandNamed(positional[0]);
  if (command.command == TCommand::Compare) {
    return ParseCompare(parser, options, command, positional);
  }
  if (command.command == TCommand::Fleet) return ParseFleet(parser, options, command, positional);
  if (positional.size() > 1) {
    throw TUsageError("unexpected argument " + Quoted(positional[1].toStdString()));
  }
  TCliOptions& cli = commandLine.options;
  cli.command = command.command;
  cli.run.kind = command.kind;
  RefuseOptionsNotTaken(parser, options, command);
  ReadRunOptions(parser, options, cli);
  cli.runLabels = RunLabelsOption(parser.values(options.label));
  cli.commandLine = arguments;
  if (cli.command == TCommand::Check && cli.eachKind) {
    throw TUsageError("check holds one processor to its figures; --cpu " +
                      std::string(EachKindWord) + " goes with measure, sweep and jumps");
  }
  ReadFileOptions(parser, options, cli);
  ReadViewOptions(parser, options, cli);
  return commandLine;
}

QString ShortUsage() {
  return "Usage: trellion-cli measure [--size KB] [--passes N|auto] [--max-passes N]\n"
         "                            [--min-time SECONDS] [--cpu N|auto|each-kind]\n"
         "                            [--kernels FORM] [--csv FILE] [--json FILE] [--png FILE]\n"
         "                            [--label KEY=VALUE]... [view options]\n"
         "       trellion-cli sweep [--max SIZE] [--per-octave N] [--patterns LIST]\n"
         "                          [--passes N|auto] [--max-passes N] [--min-time SECONDS]\n"
         "                          [--cpu N|auto|each-kind] [--kernels FORM] [--csv FILE]\n"
         "                          [--json FILE] [--png FILE] [--no-refine]\n"
         "                          [--label KEY=VALUE]...\n"
         "       trellion-cli jumps [--max-jumps N] [--per-octave N] [--passes N|auto]\n"
         "                          [--max-passes N] [--min-time SECONDS]\n"
         "                          [--cpu N|auto|each-kind] [--kernels FORM] [--csv FILE]\n"
         "                          [--json FILE] [--png FILE] [--no-refine]\n"
         "                          [--label KEY=VALUE]...\n"
         "       trellion-cli check [--tolerance PERCENT] [--strict] [--no-refine]\n"
         "                          [--passes N|auto] [--max-passes N] [--min-time SECONDS]\n"
         "                          [--cpu N|auto|each-kind] [--kernels FORM] [--json FILE]\n"
         "                          [--label KEY=VALUE]...\n"
         "       trellion-cli render --input FILE --png FILE [view options]\n"
         "       trellion-cli compare RUN RUN [RUN...] [--png FILE] [--width W --height H]\n"
         "                            [--per tick|cycle] [--label TEXT]...\n"
         "       trellion-cli fleet FILE|FOLDER... [--outlier PERCENT] [--csv FILE]\n"
         "                          [--jsonl FILE] [--png FILE] [--width W --height H]\n"
         "                          [--figures main|all] [--group-by KEYS] [--expect HOSTS]\n"
         "                          [--baseline FILE|FOLDER]... [--threshold PERCENT]\n";
}

QString UsageText() {
  const TOptions options;
  QCommandLineParser parser;
  Describe(parser, options);
  QString text = parser.helpText();
  // Qt's first line names the program by the path it was started with and lists one command.
  text.remove(0, text.indexOf('\n') + 1);
  return ShortUsage() + text;
}

}  // namespace trellion
