#include "results/run_kind.h"

#include "measure/jump_chain.h"
#include "measure/run.h"
#include "results/report_text.h"

namespace trellion {
namespace {

// Below this many jumps the loop's own time, about as long as a handful of jumps, shows in the
// rate per jump; from here on it is a small share.
constexpr std::int64_t SteadyJumps = 64;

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
         CountText(results.perOctave, "size", "sizes") + " per doubling, " + KernelsOfRun(results) +
         ". IPC: instructions per tick, instructions x timed iterations / ticks (" +
         std::to_string(TimedIterations) + " up to " + SizeText(LargeBodyBytes) +
         ", fewer above).\n";
}

std::string JumpHeading(const TRunResults& results) {
  const std::string perOctave =
      results.perOctave > 0 ? CountText(results.perOctave, "count", "counts") + " per doubling, "
                            : "";
  return "Jump chains of 1 to " + std::to_string(results.maxJumps) + " jumps (the page chain to " +
         std::to_string(SeriesMaxJumps(JumpSeriesTable.back(), results.maxJumps)) + "), " +
         perOctave + KernelsOfRun(results) + ". Ticks per jump: ticks / (" +
         std::to_string(TimedIterations) + " x jumps); below " + std::to_string(SteadyJumps) +
         " jumps the loop's own time shows, so rates and steps are taken from " +
         std::to_string(SteadyJumps) + " jumps on.\n";
}

std::string PatternTitle(int k) {
  return std::to_string(k) + " " + PatternTable[k].name;
}

std::string PatternName(int k) {
  return PatternTable[k].name;
}

std::string JumpSeriesTitle(int k) {
  return JumpSeriesName(JumpSeriesTable[k]);
}

std::int64_t BodyBytesOf(const TSweepSample& sample) {
  return sample.bodyBytes;
}

std::int64_t JumpsOf(const TSweepSample& sample) {
  return sample.instructions;
}

}  // namespace

const TSeriesForm PatternSeries{PatternTitle, PatternName, "pattern", TRateForm::PerTick,
                                BodyBytesOf,  "smallest",  "largest", 0};

const TSeriesForm JumpSeries{JumpSeriesTitle, JumpSeriesTitle, "chain", TRateForm::PerJump,
                             JumpsOf,         "fewest",        "most",  SteadyJumps};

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
    PatternSeries,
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
    PatternSeries,
};

const TRunKind JumpRunKind{
    [](std::int64_t bytes) {
      return bytes > 0 && bytes <= ChainBodyBytes(JumpSeriesTable.back(), MaxPageJumps);
    },
    [] { return std::string("the largest chain of a jump run"); },
    MinPerOctave,
    MaxPerOctave,
    TSampleOrder::Shuffled,
    JumpHeading,
    [](const TRunResults& results) { return "jumps to " + std::to_string(results.maxJumps); },
    false,
    true,
    JumpSeries,
};

const TRunKind& RunKindOf(const TResultStore& results) {
  if (results.seriesSet == TSeriesSet::JumpChains) return JumpRunKind;
  return results.perOctave == 0 ? LinearRunKind : LogSweepKind;
}

}  // namespace trellion
