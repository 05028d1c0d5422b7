#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "results/run_results.h"
#include "results/step.h"

namespace trellion {

class TJsonField;

// What a rate is counted per: ticks of the time-stamp counter, or core cycles, which needs the
// run's core-clock estimate.
enum class TRateUnit { Tick, Cycle };

// "tick" or "cycle", as on the command line.
const char* RateUnitName(TRateUnit unit);

// How a kind of run states its rates.
enum class TRateForm {
  PerTick,  // instructions per tick (or cycle): the IPC
  PerJump,  // ticks (or cycles) per jump: one over the rate of jumps
};

// The step objects of each series, by series.
using TSeriesSteps = std::array<QJsonArray, PatternCount>;

// How a run's six series are named, told apart and stated: the instruction patterns' way, or the
// jump chains'.
struct TSeriesForm {
  std::string (*title)(int k);  // "0 NOP (1 byte)", "16-byte jumps"
  std::string (*name)(int k);   // "NOP (1 byte)", "16-byte jumps"
  const char* noun;             // "pattern", "chain"
  TRateForm rateForm;
  // What its samples are told apart by: the body size, or the jump count.
  std::int64_t (*sampleSize)(const TSweepSample& sample);
  // The sample of series k nearest `size` from below that the series can have (whole
  // instructions, or a chain's whole jumps).
  TSweepSample (*sampleAt)(int k, std::int64_t size);
  const char* smallestWord;  // "smallest", "fewest": the end of a series with the least size
  const char* largestWord;   // "largest", "most"
  // What series k's sizes count, after smallestWord: "bodies", "jumps", "pages".
  const char* (*sizeNoun)(int k);
  // Its rate in `unit`: "instructions per tick", "cycles per jump".
  std::string (*rateName)(TRateUnit unit);
  // What series k's sizes are counted in: "bytes" of body, or a chain's "jumps" or "pages".
  const char* (*sizeUnit)(int k);
  // The size axis' title of series k where its sizes are counts rather than bytes; null for
  // bytes.
  const char* (*countAxis)(int k);
  // The least sampleSize its charts fit the rate axis to, where the loop's own cost at smaller
  // sizes would flatten the rest; 0 where every size fits.
  std::int64_t rateFitFrom;
  // Where a run of this form is drawn alone or with every series in one panel, the titles of
  // its panels and the panel of series k; none where its series share one panel then.
  std::vector<const char*> togetherPanels;
  std::size_t (*togetherPanelOf)(int k);
  // The smallest sampleSize of series k whose rate tells of it rather than of the loop around it:
  // steps and the rate at the smallest sizes are found from there on.
  std::int64_t (*steadyFrom)(int k);
  const char* what;  // "instruction patterns", "jump chains": what a run of them holds
  // What a step of series k is measured in: body bytes, jumps or pages.
  TStepFamily (*stepFamily)(int k);
  const char* jsonMember;  // the report's member that holds them: "patterns", "series"
  // Its series in a JSON report: written into `report`, and read from it into `results`, whose
  // kind, sizes and context are read already.
  void (*writeJson)(const TRunResults& results, QJsonObject& report);
  void (*readJson)(const TJsonField& report, TRunResults& results);
  // The members a step of series k adds in its form: the rates before and after, and where.
  QJsonObject (*stepJson)(const TRunResults& results, int k, const TStep& step);
  // Puts each measured series' step objects where its form's report keeps them.
  void (*insertStepsJson)(const TRunResults& results, const TSeriesSteps& steps,
                          QJsonObject& report);
  // Its series as CSV: the header (with and without the kernels' column), the lines under it, and
  // the run read back from those lines, the first of which is line 2.
  std::string_view csvHeader;
  std::string_view csvHeaderWithoutKernels;
  std::string (*writeCsv)(const TRunResults& results);
  TRunResults (*readCsv)(std::string_view lines, bool withKernels);
};

extern const TSeriesForm PatternSeries;
extern const TSeriesForm JumpSeries;

// What sets the kinds of run apart, for the readers and every reporter: the window's linear run,
// the log-spaced sweep and the jump chains. A run carries its kind's id; everything that differs
// between kinds is read from its row here.
struct TRunKind {
  TRunKindId id;
  const char* word;       // a report's context.run_kind: "linear", "sweep", "jumps"
  const char* sweepWord;  // its context.sweep.kind, "log" or "jumps"; null: no sweep member
  bool (*fitsMemSize)(std::int64_t bytes);  // a memory size, or a sweep's largest body
  std::string (*memSizeRule)();             // what fitsMemSize asks, for messages
  // The sizes per doubling a run of it may have; 0 where its counts may be listed as they are.
  int firstPerOctave, lastPerOctave;
  // The samples of series k of a run of this kind: of its memSize (or maxJumps), `perOctave` to a
  // doubling.
  TSweep (*sweepOf)(const TResultStore& results, int k, int perOctave);
  // Its large bodies run fewer timed iterations than TimedIterations, so reports record them.
  bool recordsIterations;
  TSampleOrder order;                                   // how a pass takes its sizes
  std::string (*heading)(const TRunResults& results);   // the summary's first line
  std::string (*sizeFact)(const TRunResults& results);  // its size, as a comparison lists it
  bool listsLevels;     // the summary lists its levels and says where no cache is near a step
  bool refinesSteps;    // its runs may measure their steps again between its own samples
  bool drawnOnLogAxis;  // pictured as the log-axis chart rather than the window's graph
  // Why the window cannot show a run of this kind as its own; null where it can.
  std::string (*windowRefusal)(const TRunResults& results);
  // Its name among the runs the explorer makes; null where the explorer makes none.
  const char* choiceName;
  const TSeriesForm& series;
};

extern const TRunKind LinearRunKind;
extern const TRunKind LogSweepKind;
extern const TRunKind JumpRunKind;

// Whether runs of kinds `a` and `b` can share one chart and one table: their series are of one
// form.
bool ShareAChart(const TRunKind& a, const TRunKind& b);

// Every kind, in the order of TRunKindId.
const std::array<const TRunKind*, 3>& RunKinds();
// The row of kind `id`.
const TRunKind& RunKindFor(TRunKindId id);
// The kind whose `word` (or, with `sweepWord`, whose sweepWord) is `word`; null where none is.
const TRunKind* RunKindWorded(std::string_view word, bool sweepWord = false);

}  // namespace trellion
