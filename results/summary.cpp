#include "results/summary.h"

#include <cmath>

#include "measure/kernel.h"
#include "measure/settle.h"
#include "results/analysis.h"
#include "results/report_text.h"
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

// "3.6 KiB", "1.4 MiB": a body size to the precision a log axis needs.
std::string ShortSize(int bytes) {
  if (bytes >= 1000 * 1024) return FormatFixed(bytes / 1048576.0, 1) + " MiB";
  return FormatFixed(bytes / 1024.0, 1) + " KiB";
}

// "  level 1.0 KiB to 3.6 KiB: IPC 11.61 per tick (7.12 per cycle), 7.12 bytes of code per cycle".
std::string LevelLine(const TRunResults& results, const TRates& rates, int pattern,
                      const TLevel& level) {
  const TSweep& sweep = results.sweeps[pattern];
  return "  level " + ShortSize(sweep[level.first].bodyBytes) + " to " +
         ShortSize(sweep[level.last].bodyBytes) + ": IPC " + rates.One(level.rate) + ", " +
         rates.Bytes(level.rate, Patterns[pattern].InstrLen) + "\n";
}

// A sweep's steps reach past the caches the system reports: the micro-op cache is never among
// them, and a virtual machine's report may be wrong.
std::string FarFromEveryCache(const TRunResults& results) {
  if (!results.context || results.context->caches.empty()) return "";
  return "; no reported cache lies within a quarter of this size (systems do not report "
         "micro-op caches, and virtual machines may report their caches wrongly)";
}

std::string StepLine(const TRunResults& results, const TRates& rates, int bodyBytes,
                     const TStep& step) {
  std::string line = "  step at " + FormatBodySize(bodyBytes) + ": IPC " +
                     (step.Fell() ? "fell " : "rose ") + rates.Change(step.before, step.after) +
                     " (" + (step.Fell() ? "" : "+") +
                     FormatFixed(100 * (step.after / step.before - 1), 1) + "%)";
  if (const std::string cache = NearestCacheText(results, bodyBytes); !cache.empty()) {
    line += "; " + cache;
  } else if (RunKindOf(results).listsLevels) {
    line += FarFromEveryCache(results);
  }
  return line + "\n";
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

// "Settled: 12 of 14 passes within 1 % of the best; 2 passes disturbed by +19 %." and, where the
// passes did not settle, what that means and what to try; nothing where the passes were not kept.
std::string SteadinessLines(const TRunResults& results) {
  const std::optional<TSteadiness> steadiness = SteadinessOf(results);
  if (!steadiness) return "";
  const int disturbed = steadiness->passes - steadiness->undisturbed;
  std::string text = std::string(steadiness->settled ? "Settled: " : "Not settled: ") +
                     std::to_string(steadiness->undisturbed) + " of " +
                     std::to_string(steadiness->passes) + " passes within " +
                     Percent(UndisturbedExcess) + " of the best";
  if (disturbed > 0) {
    text += "; " + std::to_string(disturbed) + (disturbed == 1 ? " pass" : " passes") +
            " disturbed by +" + Percent(steadiness->disturbedExcess);
  }
  if (steadiness->unsteadyShare > 0) {
    text += "; " + Percent(steadiness->unsteadyShare) + " of the sizes have their best two " +
            "passes more than " + Percent(UnsteadySpread) + " apart";
  }
  text += ".\n";
  if (!steadiness->settled && disturbed == 0) {
    // Every pattern's passes were undisturbed, so one of them had a single pass.
    text += "Warning: a single pass cannot show whether it was disturbed; measure " +
            std::to_string(SettledPasses) + " or more passes (--passes auto does).\n";
  } else if (!steadiness->settled) {
    text +=
        "Warning: other work on this machine disturbed the passes, so the figures may read up "
        "to " +
        Percent(steadiness->disturbedExcess) +
        " slow. Keep the run on one processor (--cpu N), measure at a quieter moment, or "
        "allow more passes (--max-passes N).\n";
  }
  if (results.context && results.context->load) {
    const TSystemLoad& load = *results.context->load;
    if (load.hypervisor || load.stealSeconds > 0 || load.otherRunnableMax > 0) {
      text += std::string("System: ") +
              (load.hypervisor ? "a virtual machine" : "no hypervisor reported") + ", " +
              FormatFixed(load.stealSeconds, 2) + " s stolen by the hypervisor, up to " +
              std::to_string(load.otherRunnableMax) +
              (load.otherRunnableMax == 1 ? " other task" : " other tasks") + " ready to run (" +
              FormatFixed(load.otherRunnableMean, 1) + " on average).\n";
    }
  }
  return text;
}

}  // namespace

std::string FormatSummary(const TRunResults& results) {
  const bool oneForm = MeasuredForms(results).size() <= 1;
  const TRates rates(results);
  const TRunKind& kind = RunKindOf(results);
  std::string text = kind.heading(results);
  if (results.context && results.context->coreKind) {
    text += "Core kind: " + CoreKindText(*results.context->coreKind) + ".\n";
  }
  if (rates.PerCycle()) text += ClockLine(*results.context->clock);
  text += SteadinessLines(results);
  for (int k = 0; k < PatternCount; ++k) {
    if (!results.measured[k]) continue;
    const TStepAnalysis analysis = AnalyseSeries(results, k);
    const std::string kernels =
        oneForm ? "" : " [" + std::string(KernelForm(results.forms[k]).label) + " kernels]";
    text += "\n" + std::to_string(k) + " " + PatternTable[k].name + kernels + ": IPC " +
            rates.One(analysis.atSmallest) + " at the smallest bodies, " +
            rates.One(analysis.atLargest) + " at the largest\n";
    // A sweep's levels are the front end's: each is worth a line of its own.
    if (kind.listsLevels) {
      for (const TLevel& level : analysis.levels) text += LevelLine(results, rates, k, level);
    }
    if (analysis.steps.empty()) text += "  no steps\n";
    for (const TStep& step : analysis.steps) {
      text += StepLine(results, rates, StepBodyBytes(results, k, step), step);
    }
  }
  return text;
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
