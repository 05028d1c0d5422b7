#include "cli/option_help.h"

#include "measure/patterns.h"
#include "reports/report_text.h"
#include "results/quoted.h"

namespace trellion {

QString RangeHelp(const TRange& range, const std::string& defaults) {
  return QString::fromStdString(range.Text() + " (default " + defaults + ")");
}
QString RangeHelp(const TRange& range, int defaultValue) {
  return RangeHelp(range, std::to_string(defaultValue));
}

QString PictureSideHelp(int measureDefault, int compareDefault) {
  return RangeHelp(PictureSideRange, std::to_string(measureDefault) +
                                         "; charts of sweeps and jump runs, and compare: " +
                                         std::to_string(compareDefault));
}

QString ScaleBarHelp(char axis) {
  return QString("Position of the ") + axis + " scale bar, " +
         RangeHelp(ScalePositionRange, ScalePositionRange.lowest) + "; zoom 2^(P/50).";
}

QString KernelsHelp() {
  return QString::fromStdString(
      "measure, sweep, jumps: the kernels' form: " + std::string(AutoKernelsWord) +
      " (default: " + std::string(Ia32Kernels.name) + " where 32-bit code runs, else " +
      std::string(X86_64Kernels.name) + "), " + KernelFormNameList() + ".");
}

std::string PatternWordList() {
  std::string text;
  for (int k = 0; k < PatternCount; ++k) {
    text += (k == 0 ? "" : ", ") + std::to_string(k) + " " + PatternTable[k].word;
  }
  return text;
}

void Describe(QCommandLineParser& parser, const TOptions& options) {
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser.setApplicationDescription(
      "\nMeasures how fast this processor runs straight-line x86 code as a loop body grows,\n"
      "finds the body sizes where it slows down, and draws the six series as the Trellion\n"
      "window does.");
  parser.addPositionalArgument(
      "command",
      QString::fromStdString(
          "measure: run all six patterns and print a summary with the steps found;\n"
          "sweep: the same on log-spaced bodies from 1 KiB to --max, with the steps found;\n"
          "jumps: chains of taken jumps, 4 to 64 bytes apart and one per 4 KiB page, from 1 to\n"
          "--max-jumps jumps, in ticks and cycles per jump, with the steps found;\n"
          "check: a default sweep and jump run, each step held to the figure the processor's\n"
          "maker publishes for the structure it is named after, as a table;\n"
          "render: draw results saved with --csv or --json;\n"
          "compare: set " +
          ComparedRunsRange.Text() +
          " saved runs side by side in one table and one picture;\n"
          "fleet: gather the reports of many machines by processor and kind of core, with each\n"
          "figure's spread, and flag the runs far from their group's median."),
      "measure|sweep|jumps|check|render|compare|fleet");
  parser.addPositionalArgument(
      "RUN",
      "compare: a run saved with --csv or --json ('-': standard input); fleet: a JSON report or "
      "a folder searched for *.json.",
      "[RUN...]");
  for (const TOptionMember option : EveryOption) parser.addOption(options.*option);
  parser.addOption(options.help);
}

}  // namespace trellion
