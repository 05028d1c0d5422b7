#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/fleet_options.h"
#include "machine/measured_runs.h"
#include "measure/run.h"
#include "reports/check.h"
#include "reports/compare.h"
#include "view/chart_image.h"
#include "view/comparison_chart.h"
#include "view/graph.h"

namespace trellion {

// Run: measure, sweep, jumps, each a run of its kind (TCliOptions::run).
enum class TCommand { Run, Check, Render, Compare, Fleet };

struct TCompareOptions {
  // 1 to MaxComparedRuns files of MinComparedRuns to MaxComparedRuns runs in all; "-" for
  // standard input
  std::vector<QString> runPaths;
  std::vector<std::string> labels;  // of the first runs, in order, at most MaxComparedRuns
  std::optional<TRateUnit> unit;    // none: DefaultRateUnit
  QString pngPath;                  // empty for none
  int width = DefaultChartWidth;    // pixels
  int height = DefaultChartHeight;  // pixels
};

struct TCliOptions {
  TCommand command = TCommand::Run;
  // The run a measuring command makes; check reads its `refine`. Its passes are `passes`.
  TRunSettings run;
  TPassRule passes = TPassRule::Settling();
  double tolerancePercent = DefaultCheckTolerance;  // check only
  bool strict = false;     // check only: a structure off its figure fails the command
  std::optional<int> cpu;  // processor to pin the run to
  bool eachKind = false;   // --cpu each-kind: a run on each kind of core instead
  // --cpu auto, the default: the run stays on the processor a probe finds fastest
  bool chooseCpu = true;
  TKernelChoice kernels = AutoKernels;
  QString csvPath;    // empty for none, "-" for standard output
  QString jsonPath;   // likewise
  QString pngPath;    // empty for none
  QString inputPath;  // render only; "-" for standard input
  TViewSettings view;
  // The chart a sweep or a jump run is drawn as, in pixels: --width and --height where given.
  int chartWidth = DefaultChartWidth;
  int chartHeight = DefaultChartHeight;
  TCompareOptions compare;  // compare only
  TFleetOptions fleet;      // fleet only
  // Measuring commands: --label KEY=VALUE in order, and the whole command line, for the report.
  std::vector<std::pair<std::string, std::string>> runLabels;
  QStringList commandLine;
};

struct TCommandLine {
  bool help = false;  // --help: print UsageText() and do nothing else
  TCliOptions options;
};

// A command line that asks for something this program does not do.
class TUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A comparison of `runs` runs, fewer or more than it takes.
TUsageError ComparedRunsError(int runs);
// More labels than runs to compare.
TUsageError LabelsError(int labels, int runs);

// Reads arguments[1...] (arguments[0] is the program). Throws TUsageError.
TCommandLine ParseCommandLine(const QStringList& arguments);

// The two usage lines and a pointer to --help, for a command line that was not understood.
QString ShortUsage();
// The --help text: every command and option, defaults and ranges.
QString UsageText();

}  // namespace trellion
