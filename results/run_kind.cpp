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

const TSeriesForm PatternSeries{
    .title = PatternTitle,
    .name = PatternName,
    .noun = "pattern",
    .rateForm = TRateForm::PerTick,
    .sampleSize = BodyBytesOf,
    .sampleAt = PatternSampleAt,
    .smallestWord = "smallest",
    .largestWord = "largest",
    .sizeNoun = [](int) { return "bodies"; },
    .rateName =
        [](TRateUnit unit) { return std::string("instructions per ") + RateUnitName(unit); },
    .sizeUnit = [](int) { return "bytes"; },
    .countAxis = [](int) -> const char* { return nullptr; },
    .rateFitFrom = 0,
    .togetherPanels = {},
    .togetherPanelOf = [](int) -> std::size_t { return 0; },
    .steadyFrom = [](int) -> std::int64_t { return 0; },
    .what = "instruction patterns",
    .stepFamily = [](int) { return TStepFamily::Sweep; },
    .jsonMember = "patterns",
    .writeJson = WritePatternSeriesJson,
    .readJson = ReadPatternSeriesJson,
    .stepJson = PatternStepJson,
    .insertStepsJson = InsertPatternStepsJson,
    .csvHeader = CsvHeader,
    .csvHeaderWithoutKernels = CsvHeaderWithoutKernels,
    .writeCsv = WritePatternsCsv,
    .readCsv = ReadPatternsCsv,
};

const TSeriesForm JumpSeries{
    .title = JumpSeriesTitle,
    .name = JumpSeriesTitle,
    .noun = "chain",
    .rateForm = TRateForm::PerJump,
    .sampleSize = JumpsOf,
    .sampleAt = ChainSampleAt,
    .smallestWord = "fewest",
    .largestWord = "most",
    .sizeNoun = [](int k) { return JumpFamilyWord(JumpSeriesTable[k].family); },
    .rateName = [](TRateUnit unit) { return std::string(RateUnitName(unit)) + "s per jump"; },
    .sizeUnit = [](int k) { return JumpFamilyWord(JumpSeriesTable[k].family); },
    .countAxis =
        [](int k) {
          return JumpSeriesTable[k].family == TJumpFamily::Pages ? "pages in the chain"
                                                                 : "jumps in the chain";
        },
    // Below this many jumps, the loop's own cost shared among few jumps puts each at ten times and
    // more the cost of longer chains; an axis that held those would flatten the steps of the rest.
    .rateFitFrom = 8,
    // The page chain counts pages, not jumps: a panel of its own.
    .togetherPanels = {"Jump chains", "Page chain"},
    .togetherPanelOf = [](int k) -> std::size_t {
      return JumpSeriesTable[k].family == TJumpFamily::Pages ? 1 : 0;
    },
    .steadyFrom =
        [](int k) {
          return JumpSeriesTable[k].family == TJumpFamily::Pages ? SteadyPages : SteadyJumps;
        },
    .what = "jump chains",
    .stepFamily =
        [](int k) {
          return JumpSeriesTable[k].family == TJumpFamily::Pages ? TStepFamily::Pages
                                                                 : TStepFamily::Jumps;
        },
    .jsonMember = "series",
    .writeJson = WriteJumpSeriesJson,
    .readJson = ReadJumpSeriesJson,
    .stepJson = JumpStepJson,
    .insertStepsJson = InsertJumpStepsJson,
    .csvHeader = JumpCsvHeader,
    .csvHeaderWithoutKernels = JumpCsvHeaderWithoutKernels,
    .writeCsv = WriteJumpsCsv,
    .readCsv = ReadJumpsCsv,
};

const TRunKind LinearRunKind{
    .id = TRunKindId::Linear,
    .word = "linear",
    .sweepWord = nullptr,
    .fitsMemSize = FitsMemorySize,
    .memSizeRule = MemorySizeRule,
    .firstPerOctave = 0,
    .lastPerOctave = 0,
    .sweepOf = [](const TResultStore& results, int k,
                  int) { return LinearSweep(results.memSize, Patterns[k]); },
    .recordsIterations = false,
    .order = TSampleOrder::BySize,
    .heading = LinearHeading,
    .sizeFact =
        [](const TRunResults& results) { return std::to_string(results.memSize / 1024) + " KB"; },
    .listsLevels = false,
    .refinesSteps = false,
    .drawnOnLogAxis = false,
    .windowRefusal = nullptr,
    .choiceName = nullptr,
    .series = PatternSeries,
};

const TRunKind LogSweepKind{
    .id = TRunKindId::LogSweep,
    .word = "sweep",
    .sweepWord = "log",
    .fitsMemSize = FitsLogSweep,
    .memSizeRule = SweepMaximumRule,
    .firstPerOctave = MinPerOctave,
    .lastPerOctave = MaxPerOctave,
    .sweepOf = [](const TResultStore& results, int k,
                  int perOctave) { return LogSweep(results.memSize, perOctave, Patterns[k]); },
    .recordsIterations = true,
    .order = TSampleOrder::Shuffled,
    .heading = SweepHeading,
    .sizeFact = [](const TRunResults& results) { return "sweep to " + SizeText(results.memSize); },
    .listsLevels = true,
    .refinesSteps = true,
    .drawnOnLogAxis = true,
    .windowRefusal = SweepNotForWindow,
    .choiceName = "Sweep of loop bodies",
    .series = PatternSeries,
};

const TRunKind JumpRunKind{
    .id = TRunKindId::Jumps,
    .word = "jumps",
    .sweepWord = "jumps",
    .fitsMemSize =
        [](std::int64_t bytes) {
          return bytes > 0 && bytes <= ChainBodyBytes(JumpSeriesTable.back(), MaxPageJumps);
        },
    .memSizeRule = [] { return std::string("the largest chain of a jump run"); },
    // A jump run read from counts as listed has no counts per doubling.
    .firstPerOctave = 0,
    .lastPerOctave = MaxPerOctave,
    .sweepOf =
        [](const TResultStore& results, int k, int perOctave) {
          return JumpSweep(JumpSeriesTable[k], results.maxJumps, perOctave);
        },
    .recordsIterations = false,
    .order = TSampleOrder::Shuffled,
    .heading = JumpHeading,
    .sizeFact =
        [](const TRunResults& results) { return "jumps to " + std::to_string(results.maxJumps); },
    .listsLevels = false,
    .refinesSteps = true,
    .drawnOnLogAxis = true,
    .windowRefusal = JumpsNotForWindow,
    .choiceName = "Jump chains",
    .series = JumpSeries,
};

const char* RateUnitName(TRateUnit unit) {
  return unit == TRateUnit::Cycle ? "cycle" : "tick";
}

bool ShareAChart(const TRunKind& a, const TRunKind& b) {
  return &a.series == &b.series;
}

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
