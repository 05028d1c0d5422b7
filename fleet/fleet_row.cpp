#include "fleet/fleet_row.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "analysis/analysis.h"
#include "measure/jump_chain.h"
#include "reports/report_text.h"
#include "results/run_kind.h"

namespace trellion {
namespace {

// The unit rates are stated in: core cycles where the run estimated its clock, else ticks.
struct TRateUnitOf {
  double unitsPerTick;
  std::string word;  // "cycle" or "tick"
};

TRateUnitOf RateUnitOf(const TRunResults& results) {
  if (const auto cyclesPerTick = CyclesPerTickOf(results)) return {*cyclesPerTick, "cycle"};
  return {1, "tick"};
}

std::string KernelsText(const TRunResults& results) {
  std::string text;
  for (const TKernelFormId form : MeasuredForms(results)) {
    text += (text.empty() ? "" : "+") + std::string(KernelForm(form).name);
  }
  return text;
}

std::string SteadinessText(const TRunResults& results) {
  const std::optional<TSteadiness> steadiness = RunSteadiness(results);
  if (!steadiness) return "unknown";
  return steadiness->settled ? "settled" : "not settled";
}

// "op_cache", "l1i", "l2_itlb": a structure's name as a part of a figure's.
std::string StructureKey(const std::string& structure) {
  std::string key;
  for (const char c : structure) {
    key += c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return key;
}

// "near_32KiB", "near_1024": the power of two nearest an unnamed step's onset.
std::string BandKey(double onset, bool bytes) {
  const auto band = static_cast<std::uint64_t>(std::exp2(std::round(std::log2(onset))));
  std::string text = bytes ? SizeText(band) : std::to_string(band);
  std::erase(text, ' ');
  return "near_" + text;
}

// Each step of series k by the structure it is named after, at its onset in the structure's
// unit: `series/op_cache/onset_instructions`; an unnamed step by the power of two nearest its
// onset, in the series' unit: `series/near_4KiB/onset_bytes`. A second step of one name goes
// unlisted, so that a figure stays one structure's.
void AddSteps(const TRunResults& results, int k, const TStepAnalysis& analysis,
              const std::string& series, const std::string& unit, TFleetRow& row) {
  std::vector<std::string> named;
  for (const TStep& step : analysis.steps) {
    const TStepFacts facts = StepFactsOf(results, k, step);
    const std::string stepUnit = facts.name ? FigureUnitWord(facts.name->unit) : unit;
    const double value = facts.name ? facts.measured : static_cast<double>(facts.onset);
    const std::string part =
        facts.name ? StructureKey(facts.name->structure) : BandKey(value, stepUnit == "bytes");
    const std::string metric = series + "/" + part + "/onset_" + stepUnit;
    if (std::find(named.begin(), named.end(), metric) != named.end()) continue;
    named.push_back(metric);
    row.figures.push_back({metric, stepUnit, value});
  }
}

// A pattern's levels in bytes of code per unit, and its steps by body size.
void AddPatternFigures(const TRunResults& results, const TRunKind& kind, int k, TFleetRow& row) {
  const TStepAnalysis analysis = AnalyseSeries(results, k);
  const TRateUnitOf unit = RateUnitOf(results);
  const std::string series = PatternTable[k].word;
  const int instrLen = PatternTable[k].instructions.InstrLen;
  for (std::size_t l = 0; l < analysis.levels.size(); ++l) {
    const double perUnit = StatedRate(kind, analysis.levels[l].rate, unit.unitsPerTick) * instrLen;
    row.figures.push_back({series + "/level" + std::to_string(l + 1) + "/bytes_per_" + unit.word,
                           "bytes/" + unit.word, perUnit, l == 0});
  }
  AddSteps(results, k, analysis, series, "bytes", row);
}

// A chain's cost per jump from its steady count on, and its steps by count; the page chain's
// cost is a page walk's, not the front end's, so only its steps are kept.
void AddChainFigures(const TRunResults& results, const TRunKind& kind, int k, TFleetRow& row) {
  const TStepAnalysis analysis = AnalyseSeries(results, k);
  const TJumpSeries& chain = JumpSeriesTable[k];
  const std::string series = JumpSeriesName(chain);
  if (chain.family == TJumpFamily::Jumps) {
    const TRateUnitOf unit = RateUnitOf(results);
    row.figures.push_back({series + "/" + unit.word + "s_per_jump", unit.word + "s/jump",
                           StatedRate(kind, analysis.atSmallest, unit.unitsPerTick), true});
  }
  AddSteps(results, k, analysis, series, JumpFamilyWord(chain.family), row);
}

}  // namespace

TFleetRow FleetRowOf(const TRunResults& results, const std::string& file) {
  TFleetRow row;
  row.file = file;
  if (const std::optional<TRunContext>& context = results.context) {
    row.host = context->hostName;
    row.processor = context->processor;
    if (context->identity) {
      row.processorId = context->identity->vendor + " " + IdentityText(*context->identity);
    }
    row.coreKind = context->coreKind ? CoreKindName(*context->coreKind) : "";
    row.date = context->dateTime;
  }
  const TRunKind& kind = RunKindFor(results.kind);
  row.kernels = KernelsText(results);
  row.runKind = kind.word;
  row.steadiness = SteadinessText(results);
  for (int k = 0; k < PatternCount; ++k) {
    if (!results.measured[k]) continue;
    if (kind.series.rateForm == TRateForm::PerJump) {
      AddChainFigures(results, kind, k, row);
    } else {
      AddPatternFigures(results, kind, k, row);
    }
  }
  return row;
}

}  // namespace trellion
