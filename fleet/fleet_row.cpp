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

// The unit rates are stated in: core cycles where the run estimated its clock, else ticks; and
// how many of it a tick holds.
TRateUnit RateUnitOf(const TRunResults& results) {
  return CyclesPerTickOf(results) ? TRateUnit::Cycle : TRateUnit::Tick;
}
double UnitsPerTick(const TRunResults& results) {
  return CyclesPerTickOf(results).value_or(1);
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

// "linear_128KB", "sweep_2MiB", "jumps_4096": the kind's word and the range its row states.
std::string ScopeOf(const TRunResults& results, const TRunKind& kind) {
  std::string range = kind.sizeFact(results);
  const std::string lead = std::string(kind.word) + " to ";
  if (range.rfind(lead, 0) == 0) range.erase(0, lead.size());
  std::erase(range, ' ');
  return std::string(kind.word) + "_" + range;
}

// Adds a figure unless the run already has one of its key, so that a figure stays one
// structure's where two steps are named alike.
struct TRowFigures {
  TFleetRow& row;
  TFigureTable& table;
  std::vector<int> seen;

  bool Add(const TFigureKey& key, double value) {
    const int id = table.IdOf(key);
    if (std::find(seen.begin(), seen.end(), id) != seen.end()) return false;
    seen.push_back(id);
    row.figures.push_back({id, value});
    return true;
  }
};

// Each step of series k, keyed by the structure it is named after, at its onset in the
// structure's unit; an unnamed one by the power of two nearest its onset, in the series' unit.
std::vector<std::pair<TFigureKey, double>> StepFigures(const TSeriesAnalysis& analysis,
                                                       TFigureKey key, const std::string& unit) {
  std::vector<std::pair<TFigureKey, double>> steps;
  key.role = TFigureRole::Step;
  for (const TStepFacts& facts : analysis.facts) {
    key.unit = facts.name ? FigureUnitWord(facts.name->unit) : unit;
    const double value = facts.name ? facts.measured : static_cast<double>(facts.onset);
    key.part =
        facts.name ? StructureKey(facts.name->structure) : BandKey(value, key.unit == "bytes");
    steps.emplace_back(key, value);
  }
  return steps;
}

void AddAll(const std::vector<std::pair<TFigureKey, double>>& figures, TRowFigures& row) {
  for (const auto& [key, value] : figures) row.Add(key, value);
}

// A pattern's levels in bytes of code per unit, each after the first keyed by the step it
// follows, then its steps by body size.
void AddPatternFigures(const TRunResults& results, const TSeriesAnalysis& series, int k,
                       TFigureKey key, TRowFigures& figures) {
  const TRunKind& kind = RunKindFor(results.kind);
  const TStepAnalysis& analysis = series.found;
  const auto steps = StepFigures(series, key, "bytes");
  const int instrLen = PatternTable[k].instructions.InstrLen;
  key.role = TFigureRole::Level;
  key.unit = std::string("bytes/") + RateUnitName(RateUnitOf(results));
  for (std::size_t l = 0; l < analysis.levels.size() && l <= steps.size(); ++l) {
    key.part = l == 0 ? "level1" : "past_" + steps[l - 1].first.part;
    figures.Add(key, StatedRate(kind, analysis.levels[l].rate, UnitsPerTick(results)) * instrLen);
  }
  AddAll(steps, figures);
}

// A chain's cost per jump from its steady count on, and its steps by count; the page chain's
// cost is a page walk's, not the front end's, so only its steps are kept.
void AddChainFigures(const TRunResults& results, const TSeriesAnalysis& series, int k,
                     TFigureKey key, TRowFigures& figures) {
  const TSeriesForm& form = RunKindFor(results.kind).series;
  if (form.stepFamily(k) == TStepFamily::Jumps) {
    key.unit = std::string(RateUnitName(RateUnitOf(results))) + "s/jump";
    figures.Add(
        key, StatedRate(RunKindFor(results.kind), series.found.atSmallest, UnitsPerTick(results)));
  }
  AddAll(StepFigures(series, key, form.sizeNoun(k)), figures);
}

void AddProvenance(const TRunProvenance& provenance, TFleetRow& row) {
  std::string commandLine;
  for (const std::string& argument : provenance.commandLine) {
    commandLine += (commandLine.empty() ? "" : " ") + argument;
  }
  const std::pair<const char*, std::string> pairs[] = {
      {"run_id", provenance.runId},
      {"kernel_release", provenance.kernelRelease},
      {"microcode", provenance.microcode},
      {"smt", provenance.smt ? (*provenance.smt ? "on" : "off") : ""},
      {"governor", provenance.governor},
      {"command_line", commandLine}};
  for (const auto& [key, value] : pairs) {
    if (!value.empty()) row.provenance.emplace_back(key, value);
  }
  row.scheduler = provenance.scheduler;
  row.labels = provenance.labels;
}

std::string PairValue(const TTextPairs& pairs, const std::string& key) {
  for (const auto& [name, value] : pairs) {
    if (name == key) return value;
  }
  return "";
}

}  // namespace

std::string FigureName(const TFigureKey& key) {
  std::string quantity = key.role == TFigureRole::Step ? "onset_" + key.unit : key.unit;
  if (const std::size_t slash = quantity.find('/'); slash != std::string::npos) {
    quantity.replace(slash, 1, "_per_");
  }
  return key.scope + "/" + key.series + (key.part.empty() ? "" : "/" + key.part) + "/" + quantity;
}

std::string FigureLabel(const TFigureKey& key) {
  return key.part.empty() ? key.series : key.series + "/" + key.part;
}

bool IsMainFigure(const TFigureKey& key) {
  return key.role == TFigureRole::Rate || (key.role == TFigureRole::Level && key.part == "level1");
}

int TFigureTable::IdOf(const TFigureKey& key) {
  const auto [it, added] = ids_.try_emplace(key, Size());
  if (added) keys_.push_back(key);
  return it->second;
}

std::string RowLabel(const TFleetRow& row, const std::string& key) {
  const std::pair<const char*, const std::string*> own[] = {{"host", &row.host},
                                                            {"processor", &row.processor},
                                                            {"processor_id", &row.processorId},
                                                            {"core_kind", &row.coreKind},
                                                            {"kernels", &row.kernels},
                                                            {"run_kind", &row.runKind},
                                                            {"scope", &row.scope}};
  for (const auto& [name, value] : own) {
    if (key == name) return *value;
  }
  for (const TTextPairs* pairs : {&row.provenance, &row.scheduler, &row.labels}) {
    if (std::string value = PairValue(*pairs, key); !value.empty()) return value;
  }
  return "";
}

std::string RunIdOf(const TFleetRow& row) {
  return PairValue(row.provenance, "run_id");
}

TFleetRow FleetRowOf(const TRunResults& results, const std::string& file, TFigureTable& table) {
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
    if (context->provenance) AddProvenance(*context->provenance, row);
  }
  const TRunKind& kind = RunKindFor(results.kind);
  row.kernels = KernelsText(results);
  row.runKind = kind.word;
  row.scope = ScopeOf(results, kind);
  row.steadiness = SteadinessText(results);
  TRowFigures figures{row, table, {}};
  const TRunAnalysis analysis = AnalyseRun(results);
  for (int k = 0; k < PatternCount; ++k) {
    if (!results.measured[k]) continue;
    if (kind.series.rateForm == TRateForm::PerJump) {
      AddChainFigures(results, analysis.series[k], k,
                      {row.scope, kind.series.name(k), TFigureRole::Rate, "", ""}, figures);
    } else {
      AddPatternFigures(results, analysis.series[k], k,
                        {row.scope, PatternTable[k].word, TFigureRole::Level, "", ""}, figures);
    }
  }
  // Kept for every run of the fleet: no room to grow.
  row.figures.shrink_to_fit();
  return row;
}

}  // namespace trellion
