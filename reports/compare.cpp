#include "reports/compare.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>

#include "analysis/analysis.h"
#include "measure/kernel.h"
#include "measure/settle.h"
#include "reports/report_text.h"
#include "results/quoted.h"
#include "results/run_kind.h"

namespace trellion {
namespace {

constexpr const char* Unknown = "unknown";
// Columns of the rates at the smallest and largest bodies, and of the ratios under them.
constexpr int RateColumn = 10;

// Units per tick: a rate per tick divided by this is the rate per `unit`.
double UnitsPerTick(const TRunResults& results, TRateUnit unit) {
  if (unit == TRateUnit::Tick) return 1;
  const std::optional<double> cyclesPerTick = CyclesPerTickOf(results);
  if (!cyclesPerTick) {
    throw TCompareError("a run without a core-clock estimate has no rates per cycle");
  }
  return *cyclesPerTick;
}

// One thing a run records about itself, as the header compares it across runs: either a fact
// of its results, or one of its context, unknown where it has none.
struct TRunFact {
  const char* name;
  std::string (*ofResults)(const TRunResults&);
  std::string (*ofContext)(const TRunContext&);
};

// Text a run's file gives, made safe to print.
std::string Known(const std::string& text) {
  return text.empty() ? Unknown : Escaped(text);
}

std::string CacheList(const TRunContext& context) {
  if (context.caches.empty()) return "none reported";
  std::vector<std::string> caches;
  for (const TCacheLevel& cache : context.caches) {
    caches.push_back(CacheName(cache) + " " +
                     (cache.bytes > 0 ? SizeText(cache.bytes) : "of unknown size"));
  }
  return ListText(caches, ", ");
}

std::string GHz(const std::optional<TClockSummary>& clock, double TClockSummary::*rate) {
  return clock ? FormatFixed((*clock).*rate, 2) + " GHz" : Unknown;
}

// "AuthenticAMD family 0x1A model 0x02 stepping 1".
std::string IdentityOf(const TRunContext& context) {
  if (!context.identity) return Unknown;
  return Known(context.identity->vendor) + " " + IdentityText(*context.identity);
}

// "L1 iTLB 64 x 4 KiB, L2 TLB 2048 x 2 MiB", as reported; unknown in a report from before TLBs
// were read, which also lacks the identity.
std::string TlbList(const TRunContext& context) {
  if (!context.identity) return Unknown;
  if (context.tlbs.empty()) return "none reported";
  std::vector<std::string> tlbs;
  for (const TTlbLevel& tlb : context.tlbs) {
    tlbs.push_back(TlbName(tlb) + " " + std::to_string(tlb.entries) + " x " +
                   SizeText(tlb.pageBytes));
  }
  return ListText(tlbs, ", ");
}

// "processor 2 of 0, 2": the processor chosen and those probed; the probes' times vary from run to
// run and are left to each run's summary.
std::string ChoiceOf(const TRunContext& context) {
  if (!context.processorChoice) return "none";
  std::vector<std::string> probed;
  for (const TProcessorProbe& probe : context.processorChoice->probes) {
    probed.push_back(std::to_string(probe.processor));
  }
  return "processor " + std::to_string(context.processorChoice->chosen) + " of " +
         ListText(probed, ", ");
}

const TRunFact RunFacts[] = {
    {"memory size",
     [](const TRunResults& results) { return RunKindFor(results.kind).sizeFact(results); },
     nullptr},
    {"kernels", [](const TRunResults& results) { return Known(KernelFormLabels(results)); },
     nullptr},
    {"processor", nullptr, [](const TRunContext& context) { return Known(context.processor); }},
    {"host", nullptr, [](const TRunContext& context) { return Known(context.hostName); }},
    {"core kind", nullptr,
     [](const TRunContext& context) {
       return context.coreKind ? CoreKindName(*context.coreKind) : Unknown;
     }},
    {"kept on processor", nullptr,
     [](const TRunContext& context) {
       return context.boundProcessor ? std::to_string(*context.boundProcessor) : "any";
     }},
    {"caches", nullptr, CacheList},
    {"TSC rate", nullptr,
     [](const TRunContext& context) { return GHz(context.clock, &TClockSummary::tscGHz); }},
    {"core clock", nullptr,
     [](const TRunContext& context) { return GHz(context.clock, &TClockSummary::coreGHzMedian); }},
    {"processor identity", nullptr, IdentityOf},
    {"TLBs", nullptr, TlbList},
    {"processor choice", nullptr, ChoiceOf},
    {"passes", nullptr, [](const TRunContext& context) { return std::to_string(context.passes); }},
    {"settling", nullptr,
     [](const TRunContext& context) {
       return std::string(context.settling ? "until settled" : "a fixed count");
     }},
    {"minimum time", nullptr,
     [](const TRunContext& context) {
       return context.settling ? FormatFixed(context.minTimeSeconds, 1) + " s" : "none";
     }},
    {"version", nullptr, [](const TRunContext& context) { return Known(context.version); }},
};

std::string FactOf(const TRunFact& fact, const TRunResults& results) {
  if (fact.ofResults) return fact.ofResults(results);
  return results.context ? fact.ofContext(*results.context) : Unknown;
}

// The facts whose known values differ between the runs, one per line with every run's value,
// after a line naming the runs that record nothing of their machine; or a line saying that
// nothing they record differs.
std::string DifferenceLines(std::span<const TComparedRun> runs) {
  std::vector<std::string> without;
  for (const TComparedRun& run : runs) {
    if (!run.results.context) without.push_back(run.source);
  }
  std::string text = without.empty()
                         ? ""
                         : "Without a record of their machine: " + ListText(without, ", ") + ".\n";
  std::string differences;
  for (const TRunFact& fact : RunFacts) {
    std::vector<std::string> values, known;
    for (const TComparedRun& run : runs) {
      values.push_back(FactOf(fact, run.results));
      if (values.back() != Unknown) known.push_back(values.back());
    }
    if (std::all_of(known.begin(), known.end(),
                    [&](const std::string& value) { return value == known.front(); })) {
      continue;
    }
    differences += "  " + std::string(fact.name) + ": ";
    for (std::size_t r = 0; r < values.size(); ++r) {
      differences += (r == 0 ? "" : " | ") + values[r];
    }
    differences += "\n";
  }
  return text + (differences.empty() ? "Nothing else they record differs.\n"
                                     : "They differ in\n" + differences);
}

std::string UnitLine(std::span<const TComparedRun> runs, TRateUnit unit) {
  if (RunKindFor(runs.front().results.kind).series.rateForm == TRateForm::PerJump) {
    return std::string(unit == TRateUnit::Cycle ? "Core cycles" : "Ticks") + " per jump: ticks" +
           (unit == TRateUnit::Cycle ? " x core clock / TSC rate" : "") + " / (" +
           std::to_string(TimedIterations) + " x jumps).\n";
  }
  if (unit == TRateUnit::Cycle) {
    return "IPC per core cycle: instructions x " + std::to_string(TimedIterations) +
           " / ticks x TSC rate / core clock.\n";
  }
  std::string line = "IPC per tick: instructions x " + std::to_string(TimedIterations) + " / ticks";
  std::vector<std::string> without;
  for (const TComparedRun& run : runs) {
    if (!CyclesPerTickOf(run.results)) without.push_back(run.source);
  }
  if (!without.empty()) line += "; without a core-clock estimate: " + ListText(without, ", ");
  return line + ".\n";
}

// The rate of a run's row at both ends and at its steps, in the comparison's unit.
struct TSeriesRates {
  bool measured = false;
  double atSmallest = 0;
  double atLargest = 0;
  // How far the run's best two passes lie apart there, over the samples the rate is taken from;
  // 0 where its passes were not kept.
  double spreadAtSmallest = 0;
  double spreadAtLargest = 0;
  // "from 32.0 KiB to 34.2 KiB: 6.00 → 5.12, L1i 32 KiB on Zen 5 (published): onset 32.0 KiB, +0.0
  // %; ..." or "none"
  std::string steps;
};

TSeriesRates PatternRates(const TRunResults& results, const TSeriesAnalysis& analysis, int pattern,
                          TRateUnit unit) {
  TSeriesRates rates;
  if (!results.measured[pattern]) return rates;
  rates.measured = true;
  const TRunKind& kind = RunKindFor(results.kind);
  const double unitsPerTick = UnitsPerTick(results, unit);
  const TStepAnalysis& found = analysis.found;
  rates.atSmallest = StatedRate(kind, found.atSmallest, unitsPerTick);
  rates.atLargest = StatedRate(kind, found.atLargest, unitsPerTick);
  rates.spreadAtSmallest = found.spreadAtSmallest;
  rates.spreadAtLargest = found.spreadAtLargest;
  for (std::size_t s = 0; s < found.steps.size(); ++s) {
    const TStep& step = found.steps[s];
    const TStepFacts& facts = analysis.facts[s];
    const std::string where =
        kind.series.rateForm == TRateForm::PerJump
            ? "from " + GroupedCount(facts.onset) + " to " + GroupedCount(facts.end) + " jumps, " +
                  ShortSize(facts.onsetBody)
            : "from " + ShortSize(facts.onsetBody) + " to " + ShortSize(facts.endBody);
    rates.steps += (rates.steps.empty() ? "" : "; ") + where + ": " +
                   FormatIpc(StatedRate(kind, step.before, unitsPerTick)) + " \u2192 " +
                   FormatIpc(StatedRate(kind, step.after, unitsPerTick));
    if (facts.name) {
      rates.steps += ", " + StepFigureText(*facts.name, facts.measured);
    } else if (const std::string cache = NearestCacheText(results, facts.onsetBody);
               !cache.empty()) {
      // A jump chain's span near a cache: the code, not the jumps, outgrows it.
      rates.steps += ", " + cache;
    }
  }
  if (rates.steps.empty()) rates.steps = "none";
  return rates;
}

std::string FileName(const std::string& source) {
  return std::filesystem::path(source).filename().string();
}

std::string Ratio(double rate, double first) {
  return rate > 0 && first > 0 ? FormatFixed(rate / first, 3) : "n/a";
}

// Whether a run differs from the first beyond the noise of both, at either end.
std::string Verdict(const TSeriesRates& rates, const TSeriesRates& first) {
  const bool smallest = RatesDiffer(rates.atSmallest, first.atSmallest, rates.spreadAtSmallest,
                                    first.spreadAtSmallest);
  const bool largest =
      RatesDiffer(rates.atLargest, first.atLargest, rates.spreadAtLargest, first.spreadAtLargest);
  if (smallest && largest) return "differs at both ends";
  if (smallest) return "differs at the smallest";
  if (largest) return "differs at the largest";
  return "same within noise";
}

std::string RatioLabel(const TComparedRun& run) {
  return run.label + " / first";
}

// The first column holds the series titles, and the labels indented under them.
int LabelColumnWidth(const TSeriesForm& series, std::span<const TComparedRun> runs) {
  int width = 0;
  for (int k = 0; k < PatternCount; ++k) width = std::max(width, Columns(series.title(k)) - 2);
  for (std::size_t r = 0; r < runs.size(); ++r) {
    width = std::max(width, Columns(r == 0 ? runs[r].label : RatioLabel(runs[r])));
  }
  return width;
}

// The runs, each label with its file unless the label is the file's name.
std::string RunLines(std::span<const TComparedRun> runs, int labelWidth) {
  std::string text = "Comparing " + std::to_string(runs.size()) + " runs:\n";
  for (const TComparedRun& run : runs) {
    text += "  " +
            (run.label == run.source ? run.label
                                     : PadRight(run.label, labelWidth) + "  " + run.source) +
            "\n";
  }
  return text;
}

// What the ratios are to, and what the verdicts under them count as a difference.
std::string RatioRuleLines(const TComparedRun& first) {
  return "Ratios are to the first run, " + first.label + ".\n" +
         "A run differs where it lies more than " + FormatFixed(100 * MinDifference, 0) +
         " % and more than both runs' best two passes apart.\n";
}

std::string RateLine(const TComparedRun& run, const TSeriesRates& rates, int labelWidth) {
  return "  " + PadRight(run.label, labelWidth) +
         (rates.measured
              ? PadLeft(FormatIpc(rates.atSmallest), RateColumn) +
                    PadLeft(FormatIpc(rates.atLargest), RateColumn) + "  " + rates.steps + "\n"
              : PadLeft("not measured", 2 * RateColumn) + "\n");
}

std::string RatioLine(const TComparedRun& run, const TSeriesRates& rates, const TSeriesRates& first,
                      int labelWidth) {
  return "  " + PadRight(RatioLabel(run), labelWidth) +
         PadLeft(Ratio(rates.atSmallest, first.atSmallest), RateColumn) +
         PadLeft(Ratio(rates.atLargest, first.atLargest), RateColumn) +
         (rates.measured && first.measured ? "  " + Verdict(rates, first) : "") + "\n";
}

// Series k's table: its title, every run's rates and steps, then every later run's ratios to
// the first; nothing where no run measured it.
std::string SeriesTable(const TSeriesForm& series, int k, std::span<const TComparedRun> runs,
                        std::span<const TRunAnalysis> analyses, TRateUnit unit, int labelWidth) {
  std::vector<TSeriesRates> rates;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    rates.push_back(PatternRates(runs[r].results, analyses[r].series[k], k, unit));
  }
  if (std::none_of(rates.begin(), rates.end(), [](const auto& row) { return row.measured; })) {
    return "";
  }
  std::string text = "\n" + PadRight(series.title(k), labelWidth + 2) +
                     PadLeft(series.smallestWord, RateColumn) +
                     PadLeft(series.largestWord, RateColumn) + "  steps\n";
  for (std::size_t r = 0; r < runs.size(); ++r) text += RateLine(runs[r], rates[r], labelWidth);
  for (std::size_t r = 1; r < runs.size(); ++r) {
    text += RatioLine(runs[r], rates[r], rates.front(), labelWidth);
  }
  return text;
}

}  // namespace

std::string ContextLabel(const TRunResults& results, const std::string& source) {
  if (!results.context) return FileName(source);
  // The kinds of one machine share its brand string; their kind is what tells them apart.
  const std::string name = results.context->coreKind ? CoreKindName(*results.context->coreKind)
                                                     : results.context->processor;
  if (name.empty()) return FileName(source);
  const std::string forms = KernelFormLabels(results);
  return Escaped(name) + (forms.empty() ? "" : " (" + forms + ")");
}

void LabelRuns(std::vector<TComparedRun>& runs, const std::vector<std::string>& given) {
  for (std::size_t r = 0; r < runs.size(); ++r) {
    runs[r].label =
        r < given.size() ? Escaped(given[r]) : ContextLabel(runs[r].results, runs[r].source);
  }
  // Runs of one processor and kernel form are told apart by their file names, and runs from
  // files of one name by their paths.
  const auto tellApart = [&](const std::function<std::string(const std::string&)>& name) {
    std::vector<std::string> labels;
    for (const TComparedRun& run : runs) labels.push_back(run.label);
    for (std::size_t r = given.size(); r < runs.size(); ++r) {
      if (std::count(labels.begin(), labels.end(), labels[r]) > 1) {
        runs[r].label = name(runs[r].source);
      }
    }
  };
  tellApart(FileName);
  tellApart([](const std::string& source) { return source; });
}

TRateUnit DefaultRateUnit(std::span<const TComparedRun> runs) {
  const bool everyRunHasAClock = std::all_of(runs.begin(), runs.end(), [](const auto& run) {
    return CyclesPerTickOf(run.results).has_value();
  });
  return everyRunHasAClock ? TRateUnit::Cycle : TRateUnit::Tick;
}

void RequireRateUnit(std::span<const TComparedRun> runs, TRateUnit unit) {
  if (unit == TRateUnit::Tick) return;
  for (const TComparedRun& run : runs) {
    if (!CyclesPerTickOf(run.results)) {
      throw TCompareError(run.source +
                          " has no core-clock estimate, so it cannot be compared per cycle; "
                          "compare per tick instead");
    }
  }
}

bool RatesDiffer(double rate, double reference, double spread, double referenceSpread) {
  return rate > 0 && reference > 0 &&
         !WithinBound(std::abs(rate / reference - 1),
                      std::max({MinDifference, spread, referenceSpread}));
}

std::vector<double> SeriesRates(const TRunResults& results, int pattern, TRateUnit unit) {
  const double unitsPerTick = UnitsPerTick(results, unit);
  const TRunKind& kind = RunKindFor(results.kind);
  std::vector<double> rates = SeriesIpc(results, pattern);
  for (double& rate : rates) rate = StatedRate(kind, rate, unitsPerTick);
  return rates;
}

TComparedRun KeptRun(std::string source, TRunResults results) {
  auto analysis = std::make_shared<const TRunAnalysis>(AnalyseRun(results));
  return {"", std::move(source), std::move(results), std::move(analysis)};
}

void RequireOneKindOfSeries(std::span<const TComparedRun> runs) {
  if (runs.empty()) return;
  const TRunKind& first = RunKindFor(runs.front().results.kind);
  for (const TComparedRun& run : runs) {
    const TRunKind& kind = RunKindFor(run.results.kind);
    if (!ShareAChart(kind, first)) {
      throw TCompareError(runs.front().source + " holds " + first.series.what + ", but " +
                          run.source + " holds " + kind.series.what +
                          "; compare runs of the same series");
    }
  }
}

std::string FormatComparison(std::span<const TComparedRun> runs, TRateUnit unit) {
  if (runs.empty()) throw std::invalid_argument("a comparison needs at least one run");
  RequireRateUnit(runs, unit);
  RequireOneKindOfSeries(runs);
  const TSeriesForm& series = RunKindFor(runs.front().results.kind).series;
  const int labelWidth = LabelColumnWidth(series, runs);
  std::string text = RunLines(runs, labelWidth);
  text += UnitLine(runs, unit) + DifferenceLines(runs);
  text += RatioRuleLines(runs.front());
  std::vector<TRunAnalysis> analyses;
  for (const TComparedRun& run : runs)
    analyses.push_back(run.analysis ? *run.analysis : AnalyseRun(run.results));
  for (int k = 0; k < PatternCount; ++k) {
    text += SeriesTable(series, k, runs, analyses, unit, labelWidth);
  }
  return text;
}

}  // namespace trellion
