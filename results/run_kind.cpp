#include "results/run_kind.h"

#include "measure/run.h"
#include "results/report_text.h"

namespace trellion {
namespace {

bool IsSweepMaximum(std::int64_t bytes) {
  return bytes >= MinLogSweepBytes && bytes <= MaxLogSweepBytes;
}

std::string SweepMaximumRule() {
  return "a sweep's largest body, from " + std::to_string(MinLogSweepBytes) + " to " +
         std::to_string(MaxLogSweepBytes) + " bytes";
}

bool FitsMemorySize(std::int64_t bytes) {
  return IsMemorySize(bytes);
}

std::string LinearHeading(const TRunResults& results) {
  return "Memory size " + std::to_string(results.memSize / 1024) + " KB (" +
         std::to_string(results.memSize) + " bytes), " + KernelsOfRun(results) +
         ". IPC: instructions per tick, instructions x " + std::to_string(TimedIterations) +
         " / ticks.\n";
}

std::string SweepHeading(const TRunResults& results) {
  return "Sweep from " + SizeText(LogSweepFirstBytes) + " to " + SizeText(results.memSize) + ", " +
         std::to_string(results.perOctave) + " sizes per doubling, " + KernelsOfRun(results) +
         ". IPC: instructions per tick, instructions x timed iterations / ticks (" +
         std::to_string(TimedIterations) + " up to " + SizeText(LargeBodyBytes) +
         ", fewer above).\n";
}

}  // namespace

const TRunKind LinearRunKind{
    FitsMemorySize,
    MemorySizeRule,
    0,
    0,
    TSampleOrder::BySize,
    LinearHeading,
    [](const TRunResults& results) { return std::to_string(results.memSize / 1024) + " KB"; },
    false,
    false,
};

const TRunKind LogSweepKind{
    IsSweepMaximum,
    SweepMaximumRule,
    MinPerOctave,
    MaxPerOctave,
    TSampleOrder::Shuffled,
    SweepHeading,
    [](const TRunResults& results) { return "sweep to " + SizeText(results.memSize); },
    true,
    true,
};

const TRunKind& RunKindOf(const TResultStore& results) {
  return results.perOctave == 0 ? LinearRunKind : LogSweepKind;
}

}  // namespace trellion
