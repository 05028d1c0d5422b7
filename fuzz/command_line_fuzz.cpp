// The command-line parser on arguments made of any bytes, split at NUL as a process gets them:
// it refuses them with a one-line message that is safe to print, or gives options within the
// ranges the help states.
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cli/options.h"
#include "fuzz/fuzz_support.h"
#include "results/quoted.h"

using namespace trellion;

namespace {

void CheckOptions(const TCliOptions& options) {
  if (options.command == TCommand::Fleet) {
    const TFleetOptions& fleet = options.fleet;
    if (fleet.reportPaths.empty()) FuzzFault("fleet without reports");
    if (!(fleet.outlierPercent > 0 && fleet.outlierPercent <= MaxOutlierPercent)) {
      FuzzFault("outlier out of range");
    }
    if (fleet.csvPath == "-" && fleet.jsonlPath == "-") FuzzFault("two fleet outputs on stdout");
    if (fleet.pngPath == "-") FuzzFault("fleet picture on stdout");
    if (!(fleet.thresholdPercent > 0 && fleet.thresholdPercent <= MaxOutlierPercent)) {
      FuzzFault("threshold out of range");
    }
    if (fleet.groupBy.empty()) FuzzFault("no grouping key");
    for (const std::string& key : fleet.groupBy) {
      if (key.empty()) FuzzFault("an empty grouping key");
    }
    if (fleet.expect && fleet.expect->hosts.empty() && fleet.expect->runs < 1) {
      FuzzFault("nothing expected");
    }
    return;
  }
  if (options.command == TCommand::Compare) {
    const TCompareOptions& compare = options.compare;
    // A file may hold a run of each kind of core: the count of runs is checked once they are read.
    const auto files = static_cast<int>(compare.runPaths.size());
    if (files < 1 || files > MaxComparedRuns) FuzzFault("files out of range");
    if (static_cast<int>(compare.labels.size()) > MaxComparedRuns) FuzzFault("too many labels");
    if (compare.width < 1 || compare.width > MaxPictureSide || compare.height < 1 ||
        compare.height > MaxPictureSide) {
      FuzzFault("compare picture out of range");
    }
    return;
  }
  const TRunSettings& run = options.run;
  if (run.memoryKB < MinMemoryKB || run.memoryKB > MaxMemoryKB) FuzzFault("size");
  const int lowestPasses = options.passes.settle ? SettledPasses : 1;
  if (options.passes.passes < lowestPasses || options.passes.passes > MaxPassesPerPattern) {
    FuzzFault("passes");
  }
  if (!(options.passes.minSeconds >= 0 && options.passes.minSeconds <= MaxMinSeconds)) {
    FuzzFault("min-time");
  }
  if (options.passes.minSeconds > 0 && !options.passes.settle) {
    FuzzFault("min-time without settling");
  }
  if (options.chooseCpu && (options.cpu || options.eachKind)) FuzzFault("cpu auto and another");
  if (!(options.tolerancePercent >= MinCheckTolerance &&
        options.tolerancePercent <= MaxCheckTolerance)) {
    FuzzFault("tolerance");
  }
  if (options.command == TCommand::Check && options.eachKind) FuzzFault("check on each kind");
  for (const auto& [key, value] : options.runLabels) {
    if (key.empty() || value.empty()) FuzzFault("a label without a key or a value");
  }
  if (options.csvPath == "-" && options.jsonPath == "-") FuzzFault("two results on stdout");
  if (run.jumps.maxJumps < 1 || run.jumps.maxJumps > MaxJumps) FuzzFault("max-jumps");
  if (run.jumps.perOctave < MinPerOctave || run.jumps.perOctave > MaxPerOctave) {
    FuzzFault("per-octave of jumps");
  }
  if (options.command == TCommand::Render &&
      (options.inputPath.isEmpty() || options.pngPath.isEmpty())) {
    FuzzFault("render without its files");
  }
  if (options.view.Width < 1 || options.view.Width > MaxPictureSide || options.view.Height < 1 ||
      options.view.Height > MaxPictureSide) {
    FuzzFault("picture out of range");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  QStringList arguments{"trellion-cli"};
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\0', start), text.size());
    const std::string_view word = text.substr(start, end - start);
    arguments << QString::fromUtf8(word.data(), static_cast<qsizetype>(word.size()));
    start = end + 1;
  }
  try {
    const TCommandLine commandLine = ParseCommandLine(arguments);
    if (!commandLine.help) CheckOptions(commandLine.options);
  } catch (const TUsageError& error) {
    if (!Printable(error.what(), false)) FuzzFault("unsafe message: " + Escaped(error.what()));
  }
  return 0;
}
