#include "results/run_kind.h"

#include "measure/jump_chain.h"
#include "measure/run.h"
#include "measure/sweep.h"
#include "results/results_csv.h"
#include "results/series_files.h"
#include "results/text.h"

namespace trellion {
namespace {

// Below this many jumps the loop's own time, about as long as a handful of jumps, shows in the
// rate per jump; from here on it is a small share.
constexpr std::int64_t SteadyJumps = 64;
// A page's jump costs several times a near one, so the loop's share is small from fewer pages on,
// early enough to see the first level of the instruction TLB (64 entries on many cores) end.
constexpr std::int64_t SteadyPages = 16;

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
         std::to_string(SteadyJumps) + " jumps on (the page chain's from " +
         std::to_string(SteadyPages) + " pages).\n";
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

TSweepSample PatternSampleAt(int k, std::int64_t bodyBytes) {
  const int instrLen = Patterns[k].InstrLen;
  return StraightLineSample(static_cast<std::int32_t>(bodyBytes - bodyBytes % instrLen), instrLen);
}

TSweepSample ChainSampleAt(int k, std::int64_t jumps) {
  return JumpSample(JumpSeriesTable[k], jumps);
}

// Why the window, which draws its patterns at 4 to 256 KB in equal steps, cannot show a sweep or a
// jump run: its picture would look like one of the window's runs and mislead.
std::string SweepNotForWindow(const TRunResults& run) {
  return "it holds a sweep from " + SizeText(LogSweepFirstBytes) + " to " + SizeText(run.memSize) +
         " on a log-spaced axis, while the window draws runs of " + std::to_string(MinMemoryKB) +
         " to " + std::to_string(MaxMemoryKB) + " KB in equal steps. trellion-cli render draws it.";
}

std::string JumpsNotForWindow(const TRunResults& run) {
  return "it holds chains of 1 to " + std::to_string(run.maxJumps) +
         " jumps, while the window draws runs of its six instruction patterns. trellion-cli "
         "render draws it.";
}

}  // namespace

const TSeriesForm PatternSeries{PatternTitle,
                                PatternName,
                                "pattern",
                                TRateForm::PerTick,
                                BodyBytesOf,
                                PatternSampleAt,
                                "smallest",
                                "largest",
                                [](int) -> std::int64_t { return 0; },
                                "instruction patterns",
                                [](int) { return TStepFamily::Sweep; },
                                "patterns",
                                WritePatternSeriesJson,
                                ReadPatternSeriesJson,
                                PatternStepJson,
                                InsertPatternStepsJson,
                                CsvHeader,
                                CsvHeaderWithoutKernels,
                                WritePatternsCsv,
                                ReadPatternsCsv};

const TSeriesForm JumpSeries{
    JumpSeriesTitle,
    JumpSeriesTitle,
    "chain",
    TRateForm::PerJump,
    JumpsOf,
    ChainSampleAt,
    "fewest",
    "most",
    [](int k) {
      return JumpSeriesTable[k].family == TJumpFamily::Pages ? SteadyPages : SteadyJumps;
    },
    "jump chains",
    [](int k) {
      return JumpSeriesTable[k].family == TJumpFamily::Pages ? TStepFamily::Pages
                                                             : TStepFamily::Jumps;
    },
    "series",
    WriteJumpSeriesJson,
    ReadJumpSeriesJson,
    JumpStepJson,
    InsertJumpStepsJson,
    JumpCsvHeader,
    JumpCsvHeaderWithoutKernels,
    WriteJumpsCsv,
    ReadJumpsCsv};

const TRunKind LinearRunKind{
    TRunKindId::Linear,
    "linear",
    nullptr,
    FitsMemorySize,
    MemorySizeRule,
    0,
    0,
    [](const TResultStore& results, int k, int) {
      return LinearSweep(results.memSize, Patterns[k]);
    },
    false,
    TSampleOrder::BySize,
    LinearHeading,
    [](const TRunResults& results) { return std::to_string(results.memSize / 1024) + " KB"; },
    false,
    false,
    false,
    nullptr,
    PatternSeries,
};

const TRunKind LogSweepKind{
    TRunKindId::LogSweep,
    "sweep",
    "log",
    FitsLogSweep,
    SweepMaximumRule,
    MinPerOctave,
    MaxPerOctave,
    [](const TResultStore& results, int k, int perOctave) {
      return LogSweep(results.memSize, perOctave, Patterns[k]);
    },
    true,
    TSampleOrder::Shuffled,
    SweepHeading,
    [](const TRunResults& results) { return "sweep to " + SizeText(results.memSize); },
    true,
    true,
    true,
    SweepNotForWindow,
    PatternSeries,
};

const TRunKind JumpRunKind{
    TRunKindId::Jumps,
    "jumps",
    "jumps",
    [](std::int64_t bytes) {
      return bytes > 0 && bytes <= ChainBodyBytes(JumpSeriesTable.back(), MaxPageJumps);
    },
    [] { return std::string("the largest chain of a jump run"); },
    0,  // a jump run read from counts as listed has no counts per doubling
    MaxPerOctave,
    [](const TResultStore& results, int k, int perOctave) {
      return JumpSweep(JumpSeriesTable[k], results.maxJumps, perOctave);
    },
    false,
    TSampleOrder::Shuffled,
    JumpHeading,
    [](const TRunResults& results) { return "jumps to " + std::to_string(results.maxJumps); },
    false,
    true,
    true,
    JumpsNotForWindow,
    JumpSeries,
};

const std::array<const TRunKind*, 3>& RunKinds() {
  static const std::array<const TRunKind*, 3> kinds{&LinearRunKind, &LogSweepKind, &JumpRunKind};
  return kinds;
}

const TRunKind& RunKindFor(TRunKindId id) {
  return *RunKinds().at(static_cast<std::size_t>(id));
}

const TRunKind* RunKindWorded(std::string_view word, bool sweepWord) {
  for (const TRunKind* kind : RunKinds()) {
    const char* its = sweepWord ? kind->sweepWord : kind->word;
    if (its && word == its) return kind;
  }
  return nullptr;
}

}  // namespace trellion
