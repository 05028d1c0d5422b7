#include "reports/report_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <stdexcept>

#include "analysis/analysis.h"
#include "measure/jump_chain.h"
#include "measure/kernel.h"
#include "measure/settle.h"
#include "results/results_json.h"
#include "results/run_kind.h"
#include "results/series_files.h"

namespace trellion {
namespace {

QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Null for kinds of run without one: the window's linear sweeps.
QJsonValue SweepJson(const TRunContext& context, const TRunResults& results) {
  const TRunKind& kind = RunKindFor(results.kind);
  if (!kind.sweepWord) return QJsonValue();
  const TSweepContext sweep = context.sweep.value_or(TSweepContext{});
  QJsonObject object{{"kind", kind.sweepWord},
                     {"per_octave", results.perOctave},
                     {"seed", static_cast<double>(sweep.seed)},
                     {"page_size_bytes", static_cast<double>(sweep.pageBytes)},
                     {"transparent_huge_pages", Text(sweep.transparentHugePages)}};
  if (results.maxJumps > 0) object.insert("max_jumps", results.maxJumps);
  return object;
}

// How steady the readings were, from the passes the report holds; null without them.
QJsonValue SteadinessJson(const TRunResults& results) {
  const std::optional<TSteadiness> steadiness = RunSteadiness(results);
  if (!steadiness) return QJsonValue();
  QJsonObject object{{"passes_made", steadiness->passes},
                     {"undisturbed_passes", steadiness->undisturbed},
                     {"disturbed_median_excess", steadiness->disturbedExcess},
                     {"settled", steadiness->settled},
                     {"unsteady_sample_share", steadiness->unsteadyShare}};
  if (const auto& over = steadiness->overTime) {
    object.insert("span_seconds", over->spanSeconds);
    object.insert("fast_share", over->fastShare);
    object.insert("longest_slow_seconds", over->longestSlowSeconds);
  }
  return object;
}

QJsonValue LoadJson(const std::optional<TSystemLoad>& load) {
  if (!load) return QJsonValue();
  QJsonArray siblings;
  for (const int sibling : load->coreSiblings) siblings.append(sibling);
  return QJsonObject{{"hypervisor", load->hypervisor},
                     {"steal_seconds", load->stealSeconds},
                     {"other_runnable_tasks_mean", load->otherRunnableMean},
                     {"other_runnable_tasks_max", load->otherRunnableMax},
                     {"core_siblings", siblings},
                     {"sibling_busy_share",
                      load->siblingBusyShare ? QJsonValue(*load->siblingBusyShare) : QJsonValue()}};
}

QJsonValue ProcessorChoiceJson(const std::optional<TProcessorChoice>& choice) {
  if (!choice) return QJsonValue();
  QJsonArray probes;
  for (const TProcessorProbe& probe : choice->probes) {
    probes.append(
        QJsonObject{{"processor", probe.processor}, {"ticks_per_jump", probe.ticksPerJump}});
  }
  return QJsonObject{{"chosen", choice->chosen}, {"probes", probes}};
}

QJsonObject CoreKindJson(const TCoreKind& kind) {
  QJsonArray infos;
  for (const auto& [name, value] : kind.infos) {
    infos.append(QJsonObject{{"name", Text(name)}, {"value", Text(value)}});
  }
  return QJsonObject{{"index", kind.index},
                     {"kinds", kind.kinds},
                     {"efficiency_rank", kind.rank ? QJsonValue(*kind.rank) : QJsonValue()},
                     {"processors", Text(kind.processors)},
                     {"infos", infos}};
}

QJsonValue IdentityJson(const std::optional<TProcessorIdentity>& identity) {
  if (!identity) return QJsonValue();
  return QJsonObject{
      {"vendor", Text(identity->vendor)},
      {"family", identity->family},
      {"model", identity->model},
      {"stepping", identity->stepping},
      {"hypervisor", identity->hypervisor},
      {"core_type", identity->coreType ? QJsonValue(*identity->coreType) : QJsonValue()},
      {"microarchitecture", Text(identity->microarchitecture)}};
}

// The TLBs as the processor reports them, which a hypervisor may report wrongly.
QJsonArray TlbsJson(const std::vector<TTlbLevel>& tlbs) {
  QJsonArray array;
  for (const TTlbLevel& tlb : tlbs) {
    array.append(QJsonObject{{"level", tlb.level},
                             {"type", Text(CacheKindName(tlb.kind))},
                             {"page_bytes", static_cast<double>(tlb.pageBytes)},
                             {"entries", tlb.entries}});
  }
  return array;
}

// Pairs as an object, whose members read back in order of name.
QJsonObject PairsJson(const std::vector<std::pair<std::string, std::string>>& pairs) {
  QJsonObject object;
  for (const auto& [key, value] : pairs) object.insert(Text(key), Text(value));
  return object;
}

QJsonObject ProvenanceJson(const TRunProvenance& provenance) {
  QJsonArray commandLine;
  for (const std::string& argument : provenance.commandLine) commandLine.append(Text(argument));
  const auto textOrNull = [](const std::string& text) {
    return text.empty() ? QJsonValue() : QJsonValue(Text(text));
  };
  return QJsonObject{
      {"run_id", Text(provenance.runId)},
      {"kernel_release", Text(provenance.kernelRelease)},
      {"microcode", textOrNull(provenance.microcode)},
      {"smt", provenance.smt ? QJsonValue(*provenance.smt) : QJsonValue()},
      {"governor", textOrNull(provenance.governor)},
      {"command_line", commandLine},
      {"scheduler", PairsJson(provenance.scheduler)},
      {"labels", PairsJson(provenance.labels)}};
}

QJsonObject ContextJson(const TRunContext& context, const TRunResults& results,
                        TKernelFormId runForm) {
  QJsonArray caches;
  for (const TCacheLevel& cache : context.caches) {
    caches.append(QJsonObject{{"level", cache.level},
                              {"type", Text(CacheKindName(cache.kind))},
                              {"size_bytes", static_cast<double>(cache.bytes)}});
  }
  // Both null where the run made no clock estimate.
  QJsonValue tscGHz, coreGHz;
  if (context.clock) {
    tscGHz = context.clock->tscGHz;
    coreGHz = QJsonObject{{"min", context.clock->coreGHzMin},
                          {"median", context.clock->coreGHzMedian},
                          {"max", context.clock->coreGHzMax}};
  }
  QJsonObject object{
      {"run_kind", RunKindFor(results.kind).word},
      {"date_time", Text(context.dateTime)},
      {"host_name", Text(context.hostName)},
      {"processor", Text(context.processor)},
      {"logical_processors", context.logicalProcessors},
      {"bound_processor",
       context.boundProcessor ? QJsonValue(*context.boundProcessor) : QJsonValue()},
      {"caches", caches},
      {"tsc_ghz", tscGHz},
      {"core_ghz", coreGHz},
      {"kernels", Text(KernelForm(runForm).name)},
      {"memsize_bytes", results.memSize},
      {"passes", context.passes},
      {"settling", context.settling},
      {"min_time_seconds", context.minTimeSeconds},
      {"processor_choice", ProcessorChoiceJson(context.processorChoice)},
      {"steadiness", SteadinessJson(results)},
      {"system_load", LoadJson(context.load)},
      {"sweep", SweepJson(context, results)},
      {"trellion_version", Text(context.version)},
  };
  // Only where the machine has several kinds, so that other machines' reports stay as they were.
  if (context.coreKind) object.insert("core_kind", CoreKindJson(*context.coreKind));
  // Only where the run read them, so that reports of runs that did not stay as they were.
  if (context.identity) {
    object.insert("processor_identity", IdentityJson(context.identity));
    object.insert("reported_tlbs", TlbsJson(context.tlbs));
  }
  if (context.provenance) object.insert("provenance", ProvenanceJson(*context.provenance));
  return object;
}

// What a step is named after, as the summary names it, with the structure's figure; null where
// nothing lies near it.
QJsonValue StructureJson(const TStepFacts& facts) {
  if (!facts.name) return QJsonValue();
  const TStepName& name = *facts.name;
  return QJsonObject{
      {"name", Text(name.structure)},
      {"size", Text(name.size)},
      {"source", name.source == TStepNameSource::Published ? "published" : "reported"},
      {"text", Text(StepNameText(name))},
      {"figure", name.figure},
      {"unit", FigureUnitWord(name.unit)}};
}

// A step of series k: where it starts and ends, what it is named after and how far its onset lies
// from that, with `rates`, the members of its series' form.
QJsonObject StepJson(const TRunResults& results, const TStep& step, const TStepFacts& facts,
                     QJsonObject rates) {
  const bool published = facts.name && facts.name->source == TStepNameSource::Published;
  const TCacheLevel* cache = NearestCache(results, facts.onsetBody);
  QJsonObject object{{"sample", step.sample},
                     {"onset", static_cast<double>(facts.onset)},
                     {"end", static_cast<double>(facts.end)},
                     {"refined", facts.refined},
                     {"nearest_cache", cache ? QJsonValue(Text(CacheName(*cache))) : QJsonValue()},
                     {"structure", StructureJson(facts)},
                     {"published", published ? QJsonValue(facts.name->figure) : QJsonValue()},
                     {"source", published ? QJsonValue(Text(facts.name->document)) : QJsonValue()},
                     {"deviation", facts.deviation ? QJsonValue(*facts.deviation) : QJsonValue()}};
  for (auto member = rates.begin(); member != rates.end(); ++member) {
    object.insert(member.key(), member.value());
  }
  return object;
}

// The form of the run's first measured series, for its context.
TKernelFormId RunForm(const TRunResults& results) {
  for (int k = 0; k < PatternCount; ++k) {
    if (results.measured[k]) return results.forms[k];
  }
  return TKernelFormId::Ia32;
}

QJsonObject ReportJson(const TRunResults& results, const TRunAnalysis& analysis) {
  if (!results.context) throw std::logic_error("a run report needs the run's context");
  QJsonObject report{{"context", ContextJson(*results.context, results, RunForm(results))}};
  const TSeriesForm& form = RunKindFor(results.kind).series;
  form.writeJson(results, report);
  TSeriesSteps steps;
  for (int k = 0; k < PatternCount; ++k) {
    const TSeriesAnalysis& series = analysis.series[k];
    for (std::size_t s = 0; s < series.found.steps.size(); ++s) {
      const TStep& step = series.found.steps[s];
      steps[k].append(StepJson(results, step, series.facts[s], form.stepJson(results, k, step)));
    }
  }
  form.insertStepsJson(results, steps, report);
  return report;
}

// The reports of `runs`, each with its analysis.
QJsonArray ReportsJson(std::span<const TRunResults> runs, std::span<const TRunAnalysis> analyses) {
  if (runs.size() != analyses.size()) throw std::logic_error("every run needs its analysis");
  QJsonArray reports;
  for (std::size_t r = 0; r < runs.size(); ++r) reports.append(ReportJson(runs[r], analyses[r]));
  return reports;
}

}  // namespace

QByteArray WriteResultsJson(const TRunResults& results, const TRunAnalysis& analysis) {
  return QJsonDocument(ReportJson(results, analysis)).toJson(QJsonDocument::Indented);
}

QByteArray WriteRunsJson(std::span<const TRunResults> runs,
                         std::span<const TRunAnalysis> analyses) {
  if (runs.empty()) throw std::logic_error("a report needs a run");
  const QJsonArray reports = ReportsJson(runs, analyses);
  if (reports.size() == 1)
    return QJsonDocument(reports.first().toObject()).toJson(QJsonDocument::Indented);
  return QJsonDocument(QJsonObject{{"runs", reports}}).toJson(QJsonDocument::Indented);
}

QByteArray WriteCheckJson(const QJsonObject& check, std::span<const TRunResults> runs,
                          std::span<const TRunAnalysis> analyses) {
  return QJsonDocument(QJsonObject{{"check", check}, {"runs", ReportsJson(runs, analyses)}})
      .toJson(QJsonDocument::Indented);
}

}  // namespace trellion
