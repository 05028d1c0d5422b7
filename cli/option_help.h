#pragma once

#include <sched.h>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <string>
#include <string_view>

#include "cli/options.h"
#include "reports/report_text.h"

namespace trellion {

// The command line's options with their help, and the ranges and words that both their help and
// the reading of their values state.

// The word for the automatic choice of kernel form.
inline constexpr std::string_view AutoKernelsWord = "auto";

// The whole numbers an option takes; its help and its error both state them.
struct TRange {
  int lowest;
  int highest;

  std::string Text() const { return std::to_string(lowest) + " to " + std::to_string(highest); }
};

inline constexpr TRange MemoryKBRange{MinMemoryKB, MaxMemoryKB};
inline constexpr TRange PassesRange{1, MaxPassesPerPattern};
inline constexpr TRange MaxPassesRange{SettledPasses, MaxPassesPerPattern};
// The word for passes that go on until they settle.
inline constexpr std::string_view SettlingWord = "auto";
inline constexpr TRange CpuRange{0, CPU_SETSIZE - 1};
// The word for a run on each kind of core.
inline constexpr std::string_view EachKindWord = "each-kind";
// The word for a run on the processor a probe finds fastest.
inline constexpr std::string_view AutoCpuWord = "auto";
inline constexpr TRange PictureSideRange{MinPictureSide, MaxPictureSide};
inline constexpr TRange ScalePositionRange{0, MaxScalePosition};
inline constexpr TRange ComparedRunsRange{MinComparedRuns, MaxComparedRuns};
inline constexpr TRange PerOctaveRange{MinPerOctave, MaxPerOctave};
inline constexpr TRange MaxJumpsRange{1, MaxJumps};

inline constexpr TViewSettings DefaultView{};
// A scale bar's default is its lowest position, whose zoom of 1 is the one the view starts at.
static_assert(DefaultView.XScale == 1.0 && DefaultView.YScale == 1.0);

// "4 to 256 (default 128)".
QString RangeHelp(const TRange& range, const std::string& defaults);
QString RangeHelp(const TRange& range, int defaultValue);
// "1 to 16384 (default 513; charts of sweeps and jump runs, and compare: 1200)".
QString PictureSideHelp(int measureDefault, int compareDefault);
QString ScaleBarHelp(char axis);
QString KernelsHelp();
// "0 nop, 1 sub, ...": the words --patterns takes.
std::string PatternWordList();

// Every option, with its help.
struct TOptions {
  QCommandLineOption size{
      "size", "measure: memory size in KB, " + RangeHelp(MemoryKBRange, DefaultMemoryKB) + ".",
      "KB"};
  QCommandLineOption passes{
      "passes",
      QString::fromStdString(
          "measure, sweep, jumps: passes per pattern or chain, " + PassesRange.Text() + ", or " +
          std::string(SettlingWord) + " (default): passes until " + std::to_string(SettledPasses) +
          " of them come out within " + std::to_string(int(UndisturbedExcess * 100)) +
          " % of the best and at least " + FormatFixed(SpreadApartSeconds, 0) +
          " s apart, over at least --min-time; at most --max-passes, and once the passes took " +
          std::to_string(int(MaxSettlingTimeFactor)) + " times the first and " +
          std::to_string(int(MaxSettlingTimeFactor)) +
          " times --min-time. Each sample keeps its least count."),
      "N"};
  QCommandLineOption minTime{
      "min-time",
      QString::fromStdString(
          "measure, sweep, jumps: with --passes " + std::string(SettlingWord) +
          ", the least span in seconds of each pattern's or chain's passes, taken round robin "
          "so that a slow burst of the machine cannot cover all of them, 0 to " +
          FormatFixed(MaxMinSeconds, 0) + " (default " + FormatFixed(DefaultMinSeconds, 0) +
          "); 0 settles on passes in a row."),
      "SECONDS"};
  QCommandLineOption maxPasses{"max-passes",
                               "measure, sweep, jumps: with --passes " +
                                   QString::fromStdString(std::string(SettlingWord)) +
                                   ", the most passes per pattern or chain, " +
                                   RangeHelp(MaxPassesRange, DefaultMaxSettlingPasses) + ".",
                               "N"};
  QCommandLineOption max{
      "max",
      QString::fromStdString(
          "sweep: the largest body, in bytes or with a K, M or G suffix (KiB, MiB or GiB), " +
          SizeText(MinLogSweepBytes) + " to " + SizeText(MaxLogSweepBytes) + " (default " +
          SizeText(DefaultLogSweepBytes) + ")."),
      "SIZE"};
  QCommandLineOption perOctave{"per-octave",
                               "sweep, jumps: sizes or jump counts per doubling, " +
                                   RangeHelp(PerOctaveRange, DefaultPerOctave) + ".",
                               "N"};
  QCommandLineOption maxJumps{
      "max-jumps",
      QString::fromStdString("jumps: the most jumps of a chain, " + MaxJumpsRange.Text() +
                             ", K for 1024 as in 64K (default " + std::to_string(DefaultMaxJumps) +
                             "); the page chain stops at " + std::to_string(MaxPageJumps) +
                             " pages."),
      "N"};
  QCommandLineOption patterns{"patterns",
                              QString::fromStdString("sweep: the patterns to measure, by number or "
                                                     "name, comma-separated: " +
                                                     PatternWordList() + " (default all)."),
                              "LIST"};
  QCommandLineOption cpu{
      "cpu",
      QString::fromStdString(
          "measure, sweep, jumps: run on processor N only; with " + std::string(AutoCpuWord) +
          " (default), on the processor where a short probe of taken jumps runs fastest; with " +
          std::string(EachKindWord) + ", once on the first processor of each kind of core."),
      "N"};
  QCommandLineOption kernels{"kernels", KernelsHelp(), "FORM"};
  QCommandLineOption csv{
      "csv",
      "measure, sweep, jumps: write the results as CSV to FILE; fleet: each group's figures "
      "('-': standard output).",
      "FILE"};
  QCommandLineOption json{
      "json", "measure, sweep, jumps: write a run report as JSON to FILE ('-': standard output).",
      "FILE"};
  QCommandLineOption input{
      "input", "render: read results, CSV or a JSON report, from FILE ('-': standard input).",
      "FILE"};
  QCommandLineOption png{"png",
                         "Write the graph as a PNG picture to FILE; fleet: the spread of each "
                         "group's main figures.",
                         "FILE"};
  QCommandLineOption width{
      "width",
      "Picture width in pixels, " + PictureSideHelp(DefaultView.Width, DefaultChartWidth) + ".",
      "W"};
  QCommandLineOption height{
      "height",
      "Picture height in pixels, " + PictureSideHelp(DefaultView.Height, DefaultChartHeight) + ".",
      "H"};
  QCommandLineOption despike{"despike", "Smooth single-sample spikes (\"De-spike\")."};
  QCommandLineOption globalScale{"global-scale",
                                 "Scale all series to one common maximum (\"Global scale\")."};
  QCommandLineOption instructions{
      "instructions", "Horizontal axis in instructions rather than bytes (\"X = instructions\")."};
  QCommandLineOption ipc{"ipc",
                         "Draw the lines for 1 to 4 instructions per tick (\"Show IPC lines\"); "
                         "drawn only with --global-scale and --instructions."};
  QCommandLineOption xScalePos{"x-scale-pos", ScaleBarHelp('x'), "P"};
  QCommandLineOption yScalePos{"y-scale-pos", ScaleBarHelp('y'), "P"};
  QCommandLineOption label{
      "label",
      "measure, sweep, jumps, check: record KEY=VALUE in the report, for fleet to carry and group "
      "by (repeatable); compare: name the next run in the table and picture (one per run, in "
      "order).",
      "TEXT"};
  QCommandLineOption per{"per",
                         "compare: rates per tick or per cycle (default: cycle where every run "
                         "has a core-clock estimate, else tick).",
                         "UNIT"};
  QCommandLineOption outlier{
      "outlier",
      QString::fromStdString(
          "fleet: flag a run whose figure lies more than PERCENT from its group's median, above 0 "
          "to " +
          FormatFixed(MaxOutlierPercent, 0) + " (default " + FormatFixed(DefaultOutlierPercent, 0) +
          ")."),
      "PERCENT"};
  QCommandLineOption jsonl{
      "jsonl", "fleet: write one JSON record per run and figure to FILE ('-': standard output).",
      "FILE"};
  QCommandLineOption noRefine{
      "no-refine",
      "sweep, jumps, check: keep the run's own sizes; by default each step found is measured "
      "again at 64 sizes per doubling between the sizes around its onset and its end."};
  QCommandLineOption tolerance{
      "tolerance",
      QString::fromStdString("check: how far a measured onset may lie from the published figure, "
                             "in percent, " +
                             FormatFixed(MinCheckTolerance, 0) + " to " +
                             FormatFixed(MaxCheckTolerance, 0) + " (default " +
                             FormatFixed(DefaultCheckTolerance, 0) + ")."),
      "PERCENT"};
  QCommandLineOption strict{"strict",
                            "check: exit with status 3 where a structure lies off its published "
                            "figure by more than --tolerance."};
  QCommandLineOption figures{"figures",
                             "fleet: judge outliers on the main figures (main, the default) or on "
                             "every figure (all).",
                             "WHICH"};
  QCommandLineOption groupBy{
      "group-by",
      "fleet: group runs by these comma-separated keys (default processor,core_kind): host, "
      "processor, processor_id, core_kind, kernels, microcode, kernel_release, smt, governor, a "
      "scheduler's id such as slurm_node, or a --label key.",
      "KEYS"};
  QCommandLineOption baseline{
      "baseline",
      "fleet: compare each group's medians with those of these reports or folders (repeatable).",
      "FILE"};
  QCommandLineOption threshold{
      "threshold",
      QString::fromStdString("fleet: with --baseline, exit with status 3 where a main figure's "
                             "median moved more than PERCENT, above 0 to " +
                             FormatFixed(MaxOutlierPercent, 0) + " (default " +
                             FormatFixed(DefaultThresholdPercent, 0) + ")."),
      "PERCENT"};
  QCommandLineOption expect{
      "expect",
      "fleet: the hosts expected to report, as a count or their names separated by commas; those "
      "missing are named and fleet exits with status 1.",
      "HOSTS"};
  QCommandLineOption help{QStringList{"h", "help"}, "Show this help."};
};

using TOptionMember = QCommandLineOption TOptions::*;

// Every option but --help, in the order help lists them.
inline constexpr TOptionMember EveryOption[] = {
    &TOptions::size,      &TOptions::max,         &TOptions::perOctave,    &TOptions::maxJumps,
    &TOptions::patterns,  &TOptions::passes,      &TOptions::maxPasses,    &TOptions::minTime,
    &TOptions::cpu,       &TOptions::kernels,     &TOptions::csv,          &TOptions::json,
    &TOptions::input,     &TOptions::png,         &TOptions::width,        &TOptions::height,
    &TOptions::despike,   &TOptions::globalScale, &TOptions::instructions, &TOptions::ipc,
    &TOptions::xScalePos, &TOptions::yScalePos,   &TOptions::label,        &TOptions::per,
    &TOptions::outlier,   &TOptions::jsonl,       &TOptions::noRefine,     &TOptions::tolerance,
    &TOptions::strict,    &TOptions::figures,     &TOptions::groupBy,      &TOptions::baseline,
    &TOptions::threshold, &TOptions::expect};

// The program's description, its arguments and every option, as help shows them.
void Describe(QCommandLineParser& parser, const TOptions& options);

}  // namespace trellion
