#include "reports/summary.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "analysis/analysis.h"
#include "front_ends/front_ends.h"
#include "measure/jump_chain.h"
#include "measure/kernel.h"
#include "measure/settle.h"
#include "reports/report_text.h"
#include "results/run_kind.h"

namespace trellion {
namespace {

// Rates per tick, and per core cycle where the run estimated its clock.
class TRates {
 public:
  explicit TRates(const TRunResults& results)
      : cyclesPerTick_(CyclesPerTickOf(results).value_or(0)) {}

  bool PerCycle() const { return cyclesPerTick_ > 0; }
  // "7.06" or, with a clock, "7.06 per tick (3.95 per cycle)".
  std::string One(double ipc) const {
    if (!PerCycle()) return FormatIpc(ipc);
    return FormatIpc(ipc) + " per tick (" + FormatIpc(ipc / cyclesPerTick_) + " per cycle)";
  }
  // Bytes of code fetched: "7.12 bytes of code per cycle", or per tick without a clock.
  std::string Bytes(double ipc, int instrLen) const {
    if (!PerCycle()) return FormatIpc(ipc * instrLen) + " bytes of code per tick";
    return FormatIpc(ipc * instrLen / cyclesPerTick_) + " bytes of code per cycle";
  }
  // A jump run's cost from its rate of jumps per tick: "0.35 ticks per jump" or, with a clock,
  // "0.35 ticks per jump (0.56 cycles)".
  std::string PerJump(double perTick) const {
    if (!(perTick > 0)) return "n/a";
    std::string text = FormatIpc(1 / perTick) + " ticks per jump";
    if (PerCycle()) text += " (" + FormatIpc(cyclesPerTick_ / perTick) + " cycles)";
    return text;
  }
  // "from 0.35 to 0.65 ticks per jump" or, with a clock, "... (0.56 to 1.04 cycles)".
  std::string JumpChange(double before, double after) const {
    std::string text =
        "from " + FormatIpc(1 / before) + " to " + FormatIpc(1 / after) + " ticks per jump";
    if (PerCycle()) {
      text += " (" + FormatIpc(cyclesPerTick_ / before) + " to " +
              FormatIpc(cyclesPerTick_ / after) + " cycles)";
    }
    return text;
  }
  // "from 6.06 to 4.73" or, with a clock, "from 6.06 to 4.73 per tick, 3.39 to 2.65 per cycle".
  std::string Change(double before, double after) const {
    std::string text = "from " + FormatIpc(before) + " to " + FormatIpc(after);
    if (PerCycle()) {
      text += " per tick, " + FormatIpc(before / cyclesPerTick_) + " to " +
              FormatIpc(after / cyclesPerTick_) + " per cycle";
    }
    return text;
  }

 private:
  double cyclesPerTick_;
};

// "  level 1.0 KiB to 3.6 KiB: IPC 11.61 per tick (7.12 per cycle), 7.12 bytes of code per cycle".
std::string LevelLine(const TRunResults& results, const TRates& rates, int pattern,
                      const TLevel& level) {
  const TSweep& sweep = results.sweeps[pattern];
  return "  level " + ShortSize(sweep[level.first].bodyBytes) + " to " +
         ShortSize(sweep[level.last].bodyBytes) + ": IPC " + rates.One(level.rate) + ", " +
         rates.Bytes(level.rate, Patterns[pattern].InstrLen) + "\n";
}

// A sweep's steps reach past the caches the system reports: the micro-op cache is never among
// them, and a virtual machine's report may be wrong. A run that read its processor's identity
// also looked among the TLBs it reports and the structures its microarchitecture is known to have.
std::string FarFromEveryStructure(const TRunResults& results) {
  if (!results.context || results.context->caches.empty()) return "";
  const std::optional<TProcessorIdentity>& identity = results.context->identity;
  if (!identity) {
    return "; no reported cache lies within a quarter of this size (systems do not report "
           "micro-op caches, and virtual machines may report their caches wrongly)";
  }
  const std::string known = identity->microarchitecture.empty()
                                ? ""
                                : ", nor a published structure of " + identity->microarchitecture;
  return "; no reported cache or TLB" + known + " lies within a quarter of this size";
}

// What a step is named after and how far its onset lies from it, after "; "; empty where it is
// named after nothing.
std::string NamedText(const TStepFacts& facts) {
  return facts.name ? "; " + StepFigureText(*facts.name, facts.measured) : "";
}

// A pattern's step, as its line words it without indent or line end.
std::string StepText(const TRunResults& results, const TRates& rates, const TStep& step,
                     const TStepFacts& facts) {
  std::string line = "step from " + ShortSize(facts.onsetBody) + " to " + ShortSize(facts.endBody) +
                     ": IPC " + (step.Fell() ? "fell " : "rose ") +
                     rates.Change(step.before, step.after) + " (" + (step.Fell() ? "" : "+") +
                     FormatFixed(100 * (step.after / step.before - 1), 1) + "%)";
  if (facts.name) {
    line += NamedText(facts);
  } else if (RunKindFor(results.kind).listsLevels) {
    line += FarFromEveryStructure(results);
  }
  return line;
}

// "core clock ≈ 3.75 GHz (3.72–3.76 over the run), TSC 2.10 GHz".
std::string ClockLine(const TClockSummary& clock) {
  return "Core clock \u2248 " + FormatFixed(clock.coreGHzMedian, 2) + " GHz (" +
         FormatFixed(clock.coreGHzMin, 2) + "\u2013" + FormatFixed(clock.coreGHzMax, 2) +
         " over the run), TSC " + FormatFixed(clock.tscGHz, 2) +
         " GHz; per cycle = per tick x TSC / core clock.\n";
}

// "1 %", "2.5 %", "19 %".
std::string Percent(double fraction) {
  const double percent = 100 * fraction;
  const bool whole = std::abs(percent - std::round(percent)) < 1e-9;
  return FormatFixed(percent, whole || percent >= 10 ? 0 : 1) + " %";
}

// Which front end's published figures name the steps, or that this processor's is not known.
std::string FrontEndLine(const TProcessorIdentity& identity) {
  const std::string processor = identity.vendor + " " + IdentityText(identity);
  if (identity.microarchitecture.empty()) {
    return "The processor (" + processor +
           ") is not in the table of known front ends; steps are named after the caches and TLBs "
           "it reports only.\n";
  }
  return "Front end: " + identity.microarchitecture + " (" + processor +
         "); steps no reported cache or TLB explains are named after its published figures.\n";
}

// "Fast regime found in 71 % of 3.2 s; slowest stretch 0.8 s."
std::string OverTimeText(const TSteadinessOverTime& over) {
  return "Fast regime found in " + Percent(over.fastShare) + " of " +
         FormatFixed(over.spanSeconds, 1) + " s; slowest stretch " +
         FormatFixed(over.longestSlowSeconds, 1) + " s.\n";
}

// What a run that did not settle means, and what to try.
std::string NotSettledWarning(const TSteadiness& steadiness, double minSeconds) {
  if (steadiness.passesSettled) {
    return "Warning: the passes agree as wholes, but at too many sizes their best two do not: "
           "there the curves show noise rather than the machine. Measure at a quieter moment, or "
           "allow more passes (--max-passes N).\n";
  }
  const int disturbed = steadiness.passes - steadiness.undisturbed;
  const bool overTime = minSeconds > 0 && steadiness.overTime;
  if (disturbed == 0 && !overTime) {
    // Every pattern's passes were undisturbed and none had to lie apart in time, so one of them
    // had a single pass.
    return "Warning: a single pass cannot show whether it was disturbed; measure " +
           std::to_string(SettledPasses) + " or more passes (--passes auto does).\n";
  }
  std::string text = "Warning: ";
  if (overTime) {
    text +=
        "not every series had two undisturbed passes " + FormatFixed(ApartSeconds(minSeconds), 1) +
        " s apart over at least " + FormatFixed(minSeconds, 1) + " s (the run spanned " +
        FormatFixed(steadiness.overTime->spanSeconds, 1) + " s), so the whole run may read slow";
    if (disturbed > 0) text += ", its disturbed passes by +" + Percent(steadiness.disturbedExcess);
    text += ". ";
  } else {
    text += "other work on this machine disturbed the passes, so the figures may read up to " +
            Percent(steadiness.disturbedExcess) + " slow. ";
  }
  return text +
         "Keep the run on one processor (--cpu N), measure at a quieter moment, or allow more "
         "passes (--max-passes N) or time (--min-time SECONDS).\n";
}

// "System: a virtual machine, 0.00 s stolen by the hypervisor, ..." where anything was seen.
std::string LoadLines(const TSystemLoad& load) {
  std::string text;
  if (load.hypervisor || load.stealSeconds > 0 || load.otherRunnableMax > 0) {
    text += std::string("System: ") +
            (load.hypervisor ? "a virtual machine" : "no hypervisor reported") + ", " +
            FormatFixed(load.stealSeconds, 2) + " s stolen by the hypervisor, up to " +
            std::to_string(load.otherRunnableMax) +
            (load.otherRunnableMax == 1 ? " other task" : " other tasks") + " ready to run (" +
            FormatFixed(load.otherRunnableMean, 1) + " on average).\n";
  }
  if (load.siblingBusyShare) {
    std::vector<std::string> siblings;
    for (const int sibling : load.coreSiblings) siblings.push_back(std::to_string(sibling));
    text += std::string("The core's other ") +
            (siblings.size() == 1 ? "thread (processor " : "threads (processors ") +
            ListText(siblings, " and ") + ") " + (siblings.size() == 1 ? "was" : "were") +
            " busy " + Percent(*load.siblingBusyShare) +
            " of the run; front-end figures read slow while the core's other threads work.\n";
  }
  return text;
}

// "Processor 1, chosen by a probe of taken jumps: 0.41 ticks per jump (processor 0: 0.66)."
std::string ProcessorChoiceLine(const TProcessorChoice& choice) {
  std::string chosen;
  std::vector<std::string> others;
  for (const TProcessorProbe& probe : choice.probes) {
    const std::string ticks = FormatIpc(probe.ticksPerJump);
    if (probe.processor == choice.chosen) {
      chosen = ticks;
    } else {
      others.push_back("processor " + std::to_string(probe.processor) + ": " + ticks);
    }
  }
  return "Processor " + std::to_string(choice.chosen) +
         ", chosen as the fastest by a probe of taken jumps: " + chosen + " ticks per jump" +
         (others.empty() ? "" : " (" + ListText(others, " and ") + ")") + ".\n";
}

// Where a step of jump series k lies, as count and span, and what else steps with it, so that a
// limit of jumps can be told from a limit of code size: a cache near the span points to the code;
// else the other chains' steps the same way at the same count (within a quarter) point to the
// jumps, and at the same span to the code. Where both are seen, both are said.
std::string JumpStepCause(const TRunResults& results, const TRunAnalysis& analysis, int k,
                          const TStep& step) {
  const TSeriesForm& series = RunKindFor(results.kind).series;
  const TSweepSample& at = results.sweeps[k].at(static_cast<std::size_t>(step.onset));
  std::string text =
      std::string("; the ") + series.sizeNoun(k) + " then span " +
      (at.bodyBytes < 1024 ? std::to_string(at.bodyBytes) + " bytes" : ShortSize(at.bodyBytes));
  if (const std::string cache = NearestCacheText(results, at.bodyBytes); !cache.empty()) {
    return text + ", near the " + cache + ": the code outgrows it";
  }
  std::vector<std::string> sameCount, sameSpan;
  for (int j = 0; j < PatternCount; ++j) {
    if (j == k || !results.measured[j]) continue;
    bool count = false, span = false;
    for (const TStep& other : analysis.series[j].found.steps) {
      if (other.Fell() != step.Fell()) continue;
      const TSweepSample& there = results.sweeps[j].at(static_cast<std::size_t>(other.onset));
      count = count || WithinAQuarterOfEachOther(there.instructions, at.instructions);
      span = span || WithinAQuarterOfEachOther(there.bodyBytes, at.bodyBytes);
    }
    // The page chain's jumps are a page apart, so its counts and spans say nothing of the others.
    const bool pages =
        series.stepFamily(j) == TStepFamily::Pages || series.stepFamily(k) == TStepFamily::Pages;
    if (count && !pages) sameCount.push_back(series.name(j));
    if (span && !count && !pages) sameSpan.push_back(series.name(j));
  }
  if (!sameCount.empty()) {
    text += "; " + ListText(sameCount, " and ") + " step at the same count (a limit of jumps)";
  }
  if (!sameSpan.empty()) {
    const std::string names = ListText(sameSpan, " and ");
    text += (sameCount.empty() ? "; " + names + " step" : ", " + names) +
            " at the same span (a limit of code size)";
  }
  return text;
}

// A jump series' step, as its line words it without indent or line end.
std::string JumpStepText(const TRunResults& results, const TRates& rates,
                         const TRunAnalysis& analysis, int k, std::size_t s) {
  const TStep& step = analysis.series[k].found.steps[s];
  const TStepFacts& facts = analysis.series[k].facts[s];
  // A fall in jumps per tick is a rise in what a jump costs.
  return "step from " + GroupedCount(facts.onset) + " to " + GroupedCount(facts.end) + " " +
         RunKindFor(results.kind).series.sizeNoun(k) + ": " +
         (step.Fell() ? "slower " : "faster ") + rates.JumpChange(step.before, step.after) + " (" +
         (step.Fell() ? "+" : "") + FormatFixed(100 * (step.before / step.after - 1), 1) + "%)" +
         JumpStepCause(results, analysis, k, step) + NamedText(facts);
}

// A jump series: its cost at the fewest and most jumps, and its steps by count and span.
std::string JumpSeriesLines(const TRunResults& results, const TRates& rates,
                            const TRunAnalysis& analysis, int k) {
  const TStepAnalysis& found = analysis.series[k].found;
  std::string text = ": " + rates.PerJump(found.atSmallest) + " at the fewest " +
                     RunKindFor(results.kind).series.sizeNoun(k) + ", " +
                     rates.PerJump(found.atLargest) + " at the most\n";
  if (found.steps.empty()) text += "  no steps\n";
  for (std::size_t s = 0; s < found.steps.size(); ++s) {
    text += "  " + JumpStepText(results, rates, analysis, k, s) + "\n";
  }
  return text;
}

// A pattern: its IPC at the smallest and largest bodies, its levels where the kind lists them,
// and its steps by body size.
std::string PatternLines(const TRunResults& results, const TRates& rates,
                         const TRunAnalysis& analysis, int k) {
  const TRunKind& kind = RunKindFor(results.kind);
  const TSeriesAnalysis& series = analysis.series[k];
  const TStepAnalysis& found = series.found;
  std::string text = ": IPC " + rates.One(found.atSmallest) + " at the smallest bodies, " +
                     rates.One(found.atLargest) + " at the largest\n";
  // A sweep's levels are the front end's: each is worth a line of its own.
  if (kind.listsLevels) {
    for (const TLevel& level : found.levels) text += LevelLine(results, rates, k, level);
  }
  if (found.steps.empty()) text += "  no steps\n";
  for (std::size_t s = 0; s < found.steps.size(); ++s) {
    text += "  " + StepText(results, rates, found.steps[s], series.facts[s]) + "\n";
  }
  return text;
}

}  // namespace

// A best taken-jump rate under this share of the rate its microarchitecture is published to reach
// says the core was shared with other work for the whole run: a slowdown that lasts throughout
// looks steady from inside.
constexpr double SharedCoreShare = 2.0 / 3;

// The warning where the run's fastest jump chain, from the count its rate is steady on, fell well
// short of its front end's published taken-jump rate; else empty.
std::string TakenJumpCheck(const TRunResults& results, const TRunAnalysis& analysis) {
  const std::optional<TRunContext>& context = results.context;
  const std::optional<double> cyclesPerTick = CyclesPerTickOf(results);
  if (!context || !cyclesPerTick) return "";
  const TKnownFrontEnd* frontEnd = KnownFrontEndOf(*context);
  if (!frontEnd || !frontEnd->takenJumpsPerCycle) return "";
  double best = 0;  // jumps per tick
  for (int k = 0; k < PatternCount; ++k) {
    if (results.measured[k] &&
        RunKindFor(results.kind).series.stepFamily(k) == TStepFamily::Jumps) {
      best = std::max(best, analysis.series[k].found.atSmallest);
    }
  }
  const double perCycle = best / *cyclesPerTick;
  const double published = frontEnd->takenJumpsPerCycle->value;
  if (best <= 0 || perCycle >= SharedCoreShare * published) return "";
  return "Warning: the fastest chain took " + FormatFixed(perCycle, 2) +
         " jumps per cycle, well short of the " + FormatFixed(published, 0) + " that " +
         frontEnd->name +
         " is published to take: the core was likely shared with other work for the whole run, "
         "which its passes cannot show. Measure at a quieter moment or on a core of its own.\n";
}

std::string SteadinessLines(const TRunResults& results) {
  const std::optional<TSteadiness> steadiness = RunSteadiness(results);
  const std::optional<TRunContext>& context = results.context;
  std::string text;
  if (steadiness) {
    const int disturbed = steadiness->passes - steadiness->undisturbed;
    text = std::string(steadiness->settled ? "Settled: " : "Not settled: ") +
           std::to_string(steadiness->undisturbed) + " of " + std::to_string(steadiness->passes) +
           " passes within " + Percent(UndisturbedExcess) + " of the best";
    if (disturbed > 0) {
      text += "; " + std::to_string(disturbed) + (disturbed == 1 ? " pass" : " passes") +
              " disturbed by +" + Percent(steadiness->disturbedExcess);
    }
    if (steadiness->unsteadyShare > 0) {
      text += "; " + Percent(steadiness->unsteadyShare) + " of the sizes have their best two " +
              "passes more than " + Percent(UnsteadySpread) + " apart";
    }
    text += ".\n";
    if (steadiness->overTime) text += OverTimeText(*steadiness->overTime);
    if (!steadiness->settled) {
      text += NotSettledWarning(*steadiness, context ? context->minTimeSeconds : 0);
    }
  }
  if (context && context->processorChoice) text += ProcessorChoiceLine(*context->processorChoice);
  if (context && context->load) text += LoadLines(*context->load);
  if (context && context->identity) text += FrontEndLine(*context->identity);
  return text;
}

std::string FormatSummary(const TRunResults& results, const TRunAnalysis& analysis) {
  const bool oneForm = MeasuredForms(results).size() <= 1;
  const TRates rates(results);
  const TRunKind& kind = RunKindFor(results.kind);
  std::string text = kind.heading(results);
  if (results.context && results.context->coreKind) {
    text += "Core kind: " + CoreKindText(*results.context->coreKind) + ".\n";
  }
  if (rates.PerCycle()) text += ClockLine(*results.context->clock);
  text += SteadinessLines(results);
  if (kind.series.rateForm == TRateForm::PerJump) text += TakenJumpCheck(results, analysis);
  for (int k = 0; k < PatternCount; ++k) {
    if (!results.measured[k]) continue;
    const std::string kernels =
        oneForm ? "" : " [" + std::string(KernelForm(results.forms[k]).label) + " kernels]";
    text +=
        "\n" + kind.series.title(k) + kernels +
        (kind.series.rateForm == TRateForm::PerJump ? JumpSeriesLines(results, rates, analysis, k)
                                                    : PatternLines(results, rates, analysis, k));
  }
  return text;
}

std::vector<TSummaryStep> SummarySteps(const TRunResults& results, const TRunAnalysis& analysis) {
  const TRates rates(results);
  const bool jumps = RunKindFor(results.kind).series.rateForm == TRateForm::PerJump;
  std::vector<TSummaryStep> steps;
  for (int k = 0; k < PatternCount; ++k) {
    const TSeriesAnalysis& series = analysis.series[k];
    for (std::size_t s = 0; s < series.found.steps.size(); ++s) {
      const TStep& step = series.found.steps[s];
      steps.push_back({k, series.facts[s].onset,
                       jumps ? JumpStepText(results, rates, analysis, k, s)
                             : StepText(results, rates, step, series.facts[s])});
    }
  }
  return steps;
}

std::string FormatCacheLevels(const std::vector<TCacheLevel>& caches,
                              std::optional<int> processor) {
  const std::string of =
      processor ? "processor " + std::to_string(*processor) : "the processor the run used";
  if (caches.empty()) return "Caches: none found for " + of + ".\n";
  std::string text = "Caches of " + of + ":\n";
  for (const TCacheLevel& cache : caches) {
    text += "  L" + std::to_string(cache.level) + " " + CacheKindName(cache.kind) + ": " +
            (cache.bytes > 0 ? SizeText(cache.bytes) : "size unknown") + "\n";
  }
  return text;
}

}  // namespace trellion
