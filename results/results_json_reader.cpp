#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <algorithm>
#include <cmath>

#include "measure/jump_chain.h"
#include "measure/kernel.h"
#include "measure/run.h"
#include "measure/settle.h"
#include "measure/sweep.h"
#include "results/json_field.h"
#include "results/quoted.h"
#include "results/results_json.h"
#include "results/run_kind.h"
#include "results/series_files.h"
#include "results/text.h"

namespace trellion {
namespace {

// "linear, sweep or jumps", or the words of context.sweep.kind: "log or jumps".
std::string KindWords(bool sweepWord) {
  std::vector<std::string> words;
  for (const TRunKind* kind : RunKinds()) {
    if (const char* word = sweepWord ? kind->sweepWord : kind->word) words.emplace_back(word);
  }
  return ListText(words, " or ");
}

TCoreKind ReadCoreKind(const TJsonField& field) {
  TCoreKind kind;
  kind.kinds = static_cast<int>(field.Member("kinds").Whole(2, MaxProcessors));
  kind.index = static_cast<int>(field.Member("index").Whole(0, kind.kinds - 1));
  if (const auto rank = field.Member("efficiency_rank").UnlessNull()) {
    kind.rank = static_cast<int>(rank->Whole(0, kind.kinds - 1));
  }
  kind.processors = field.Member("processors").String();
  for (const TJsonField& info : field.Member("infos").Elements()) {
    kind.infos.emplace_back(info.Member("name").String(), info.Member("value").String());
  }
  return kind;
}

TSystemLoad ReadSystemLoad(const TJsonField& field) {
  TSystemLoad load;
  load.hypervisor = field.Member("hypervisor").Boolean();
  load.stealSeconds = field.Member("steal_seconds").NonNegative();
  load.otherRunnableMean = field.Member("other_runnable_tasks_mean").NonNegative();
  load.otherRunnableMax =
      static_cast<int>(field.Member("other_runnable_tasks_max").Whole(0, MaxProcessors));
  // Reports from before the core's siblings were read have neither.
  if (!field.Object().contains(QLatin1String("core_siblings"))) return load;
  for (const TJsonField& sibling : field.Member("core_siblings").Elements()) {
    load.coreSiblings.push_back(static_cast<int>(sibling.Whole(0, MaxProcessors - 1)));
  }
  if (const auto share = field.Member("sibling_busy_share").UnlessNull()) {
    if (load.coreSiblings.empty()) {
      throw TJsonError(share->Path() + " is given for a core without siblings");
    }
    load.siblingBusyShare = share->Share();
  }
  return load;
}

// The run chose the processor whose probe ran fastest; a report that says otherwise would name
// another processor's rate and caches as the fastest's.
void CheckChosenIsFastest(const TJsonField& field, const TProcessorChoice& choice,
                          const TProcessorProbe& chosen) {
  for (const TProcessorProbe& probe : choice.probes) {
    if (probe.ticksPerJump < chosen.ticksPerJump) {
      throw TJsonError(
          field.Path() + ".chosen is processor " + std::to_string(chosen.processor) +
          ", but processor " + std::to_string(probe.processor) +
          " ran the probe faster: " + QByteArray::number(probe.ticksPerJump).toStdString() +
          " against " + QByteArray::number(chosen.ticksPerJump).toStdString() + " ticks per jump");
    }
  }
}

TProcessorChoice ReadProcessorChoice(const TJsonField& field) {
  TProcessorChoice choice;
  choice.chosen = static_cast<int>(field.Member("chosen").Whole(0, MaxProcessors - 1));
  for (const TJsonField& probe : field.Member("probes").Elements()) {
    const TJsonField ticks = probe.Member("ticks_per_jump");
    choice.probes.push_back(
        {static_cast<int>(probe.Member("processor").Whole(0, MaxProcessors - 1)),
         ticks.NonNegative()});
  }
  const auto chosen =
      std::find_if(choice.probes.begin(), choice.probes.end(),
                   [&](const TProcessorProbe& probe) { return probe.processor == choice.chosen; });
  if (chosen == choice.probes.end()) {
    throw TJsonError(field.Path() + ".chosen is processor " + std::to_string(choice.chosen) +
                     ", which has no probe");
  }
  CheckChosenIsFastest(field, choice, *chosen);
  return choice;
}

// The steadiness over time is worked out again from the passes; a report whose figures could not
// be is refused.
void CheckSteadinessOverTime(const TJsonField& field) {
  const QJsonObject object = field.Object();
  if (!object.contains(QLatin1String("span_seconds"))) return;
  const double span = field.Member("span_seconds").Seconds();
  field.Member("fast_share").Share();
  const TJsonField slow = field.Member("longest_slow_seconds");
  if (slow.Seconds() > span) {
    throw TJsonError(slow.Path() + " is longer than span_seconds, " + std::to_string(span));
  }
}

// A pattern's pass tables, `samples` counts each, whose least counts must be `best`.
std::vector<TTickSeries> PassTicks(const TJsonField& field, int samples, const TTickSeries& best) {
  std::vector<TTickSeries> passes;
  for (const TJsonField& pass : field.Elements()) {
    TTickSeries& counts = passes.emplace_back();
    for (const TJsonField& count : pass.Elements(samples)) {
      counts.push_back(static_cast<std::uint32_t>(count.Whole(0, MaxCount)));
    }
  }
  if (passes.empty() || passes.size() > MaxPassesPerPattern) {
    throw TJsonError(field.Path() + " has " + std::to_string(passes.size()) + " passes, not 1 to " +
                     std::to_string(MaxPassesPerPattern));
  }
  const TTickSeries least = BestCounts(passes);
  for (int i = 0; i < samples; ++i) {
    if (least[i] != best[i]) {
      throw TJsonError(field.Path() + " disagrees with ticks: the least count of sample " +
                       std::to_string(i) + " is " + std::to_string(least[i]) + ", not " +
                       std::to_string(best[i]));
    }
  }
  return passes;
}

// When each of a series' `passes` ran: [start, end] in seconds from the run's start.
std::vector<TPassTime> PassSeconds(const TJsonField& field, int passes) {
  std::vector<TPassTime> times;
  for (const TJsonField& pass : field.Elements(passes)) {
    const std::vector<TJsonField> ends = pass.Elements(2);
    const double start = ends[0].Seconds();
    const double end = ends[1].Seconds();
    if (end < start) throw TJsonError(pass.Path() + " ends before it starts");
    times.push_back({start, end});
  }
  return times;
}

// A series' own passes against context.passes: a run of a fixed count made that many (a window's
// run that another run interrupted keeps that one's passes too), and a settling run at most that
// many. A refinement's passes, which read the samples it added, come on top; the run's own read
// none of those.
void CheckPassCount(const TJsonField& field, const std::vector<TTickSeries>& tables,
                    const std::vector<int>& refined, const TRunContext& context) {
  const auto own = [&](const TTickSeries& pass) {
    return std::none_of(refined.begin(), refined.end(),
                        [&](int i) { return pass.at(static_cast<std::size_t>(i)) != 0; });
  };
  const auto passes = static_cast<std::size_t>(std::count_if(tables.begin(), tables.end(), own));
  const auto stated = static_cast<std::size_t>(context.passes);
  if (context.settling ? passes <= stated : passes >= stated) return;
  throw TJsonError(field.Path() + " holds " +
                   CountText(static_cast<std::int64_t>(passes), "pass", "passes") +
                   " of the run's own, but context.passes is " + std::to_string(stated) +
                   (context.settling ? ", the most a settling run makes"
                                     : ", the passes the run made of each series"));
}

// A series' pass tables and, where the report has them, their times.
void ReadPasses(const TJsonField& entry, int k, int samples, TRunResults& results) {
  const QJsonObject object = entry.Object();
  if (!object.contains(QLatin1String("pass_ticks"))) return;
  const TJsonField passTicks = entry.Member("pass_ticks");
  results.passes[k] = PassTicks(passTicks, samples, results.rows[k]);
  CheckPassCount(passTicks, results.passes[k], results.refined[k], *results.context);
  if (object.contains(QLatin1String("pass_seconds"))) {
    results.passTimes[k] =
        PassSeconds(entry.Member("pass_seconds"), static_cast<int>(results.passes[k].size()));
  }
}

// The samples of a series that refinement added: ascending, none twice, never the first (a
// refinement measures between a run's own samples); CheckRefinedWithin holds them to the last.
std::vector<int> ReadRefined(const TJsonField& entry, const TRunKind& kind) {
  std::vector<int> refined;
  const auto field = entry.OptionalMember("refined_samples");
  if (!field) return refined;
  if (!kind.refinesSteps) throw TJsonError(field->Path() + " is given for a " + kind.word + " run");
  for (const TJsonField& sample : field->Elements()) {
    const auto index = static_cast<int>(sample.Whole(1, MaxWhole));
    if (!refined.empty() && index <= refined.back()) {
      throw TJsonError(sample.Path() + " is " + std::to_string(index) + ", not above " +
                       std::to_string(refined.back()) + "; the samples must rise");
    }
    refined.push_back(index);
  }
  return refined;
}

void CheckRefinedWithin(const TJsonField& entry, const std::vector<int>& refined, int samples) {
  if (!refined.empty() && refined.back() > samples - 2) {
    throw TJsonError(entry.Path() + ".refined_samples names sample " +
                     std::to_string(refined.back()) + " of " + std::to_string(samples) +
                     "; refinement adds samples between the run's own");
  }
}

bool IsRefined(const std::vector<int>& refined, int sample) {
  return std::binary_search(refined.begin(), refined.end(), sample);
}

// The samples of series k without those refinement added.
TSweep CoarseSweep(const TRunResults& results, int k) {
  TSweep coarse;
  for (std::size_t i = 0; i < results.sweeps[k].size(); ++i) {
    if (!IsRefined(results.refined[k], static_cast<int>(i))) coarse.push_back(results.sweeps[k][i]);
  }
  return coarse;
}

std::optional<TFigureUnit> FigureUnitNamed(const std::string& word) {
  for (const TFigureUnit unit :
       {TFigureUnit::Bytes, TFigureUnit::Instructions, TFigureUnit::Jumps, TFigureUnit::Pages}) {
    if (word == FigureUnitWord(unit)) return unit;
  }
  return std::nullopt;
}

// A step's deviation, and its published figure, must follow from its onset and the figure of the
// structure it is named after.
void CheckStepFigure(const TJsonField& step, const TSweepSample& onset, std::int64_t onsetSize) {
  const auto structure = step.Member("structure").UnlessNull();
  const auto deviation = step.Member("deviation").UnlessNull();
  const auto published = step.Member("published").UnlessNull();
  if (!structure) {
    if (deviation) throw TJsonError(deviation->Path() + " is given for a step named after nothing");
    if (published) throw TJsonError(published->Path() + " is given for a step named after nothing");
    return;
  }
  const double figure = structure->Member("figure").NonNegative();
  const TJsonField unitField = structure->Member("unit");
  const std::optional<TFigureUnit> unit = FigureUnitNamed(unitField.String());
  if (!unit) throw TJsonError(unitField.Path() + " is not bytes, instructions, jumps or pages");
  const double measured =
      static_cast<double>(*unit == TFigureUnit::Instructions ? onset.instructions : onsetSize);
  const double expected = figure > 0 ? DeviationPercent(measured, figure) : 0;
  if (!deviation || std::abs(deviation->Finite() - expected) > 1e-6) {
    throw TJsonError(step.PathOf("deviation") + " is not " + FormatFixed(expected, 1) +
                     ", the onset's deviation from the structure's figure");
  }
  const bool isPublished = structure->Member("source").String() == "published";
  if (isPublished != published.has_value() || (published && published->Finite() != figure)) {
    throw TJsonError(step.PathOf("published") + " is not " +
                     (isPublished ? FormatFixed(figure, 0) : std::string("null")) +
                     ", the figure of the structure it is named after");
  }
}

// Where a report states a step's onset and end, they are sizes of the series' samples, in order.
void CheckSteps(const TJsonField& steps, const TRunResults& results, int k) {
  const TSeriesForm& series = RunKindFor(results.kind).series;
  const TSweep& sweep = results.sweeps[k];
  const auto sampleOf = [&](const TJsonField& field) {
    const std::int64_t size = field.Whole(0, MaxWhole);
    const auto at = std::find_if(sweep.begin(), sweep.end(), [&](const TSweepSample& sample) {
      return series.sampleSize(sample) == size;
    });
    if (at == sweep.end()) {
      throw TJsonError(field.Path() + " is " + std::to_string(size) + ", not a size of the " +
                       series.name(k) + " " + series.noun);
    }
    return at;
  };
  for (const TJsonField& step : steps.Elements()) {
    if (!step.OptionalMember("onset")) continue;  // from before steps had onsets
    const TJsonField onsetField = step.Member("onset");
    const auto onset = sampleOf(onsetField);
    if (onset >= sampleOf(step.Member("end"))) {
      throw TJsonError(onsetField.Path() + " lies at or after the step's end");
    }
    step.Member("refined").Boolean();
    CheckStepFigure(step, *onset, series.sampleSize(*onset));
  }
}

// The chain a series entry names by family and spacing: one of JumpSeriesTable's, after the
// `previous` entry's in the table's order.
int ReadChain(const TJsonField& entry, int previous) {
  const TJsonField familyField = entry.Member("family");
  const std::string word = familyField.String();
  const std::optional<TJumpFamily> family = JumpFamilyNamed(word);
  if (!family)
    throw TJsonError(familyField.Path() + " is " + Quoted(word) + ", not " + JumpFamiliesText());
  const TJsonField spacingField = entry.Member("spacing_bytes");
  const std::int64_t spacing = spacingField.Whole(0, MaxWhole);
  const std::optional<int> index = JumpSeriesIndex(*family, spacing);
  if (!index) {
    throw TJsonError(spacingField.Path() + " is " + std::to_string(spacing) + ", not " +
                     SpacingsText(*family) + " for " + word);
  }
  if (*index <= previous) {
    throw TJsonError(entry.Path() + " names " + JumpSeriesName(JumpSeriesTable[*index]) +
                     " after " + JumpSeriesName(JumpSeriesTable[previous]) +
                     "; each chain comes once, in the order " + ChainOrderText());
  }
  return *index;
}

// Chain k's counts, which rise within what the chain takes, each with its span and ticks.
void ReadChainSamples(const TJsonField& entry, int k, TRunResults& results) {
  const std::vector<TJsonField> jumps = entry.Member("jumps").Elements();
  if (jumps.empty()) throw TJsonError(entry.Path() + ".jumps is empty");
  const auto samples = static_cast<int>(jumps.size());
  const std::vector<TJsonField> bodies = entry.Member("body_bytes").Elements(samples);
  const std::vector<TJsonField> ticks = entry.Member("ticks").Elements(samples);
  const TJumpSeries& chain = JumpSeriesTable[k];
  for (int i = 0; i < samples; ++i) {
    const std::int64_t count = jumps[i].Whole(1, SeriesMaxJumps(chain, MaxJumps));
    if (i > 0 && count <= results.sweeps[k].back().instructions) {
      throw TJsonError(jumps[i].Path() + " is " + std::to_string(count) + ", not above " +
                       std::to_string(results.sweeps[k].back().instructions) +
                       "; the counts must rise");
    }
    const TSweepSample sample = JumpSample(chain, count);
    if (bodies[i].Whole(0, MaxWhole) != sample.bodyBytes) {
      throw TJsonError(bodies[i].Path() + " is not " + std::to_string(sample.bodyBytes) +
                       ", the span of " + std::to_string(count) + " " + JumpSeriesName(chain));
    }
    results.sweeps[k].push_back(sample);
    results.rows[k].push_back(static_cast<std::uint32_t>(ticks[i].Whole(0, MaxCount)));
  }
}

// A jump run's series, each chain once and in the table's order; results.memSize becomes the
// largest chain.
void ReadJumpSeries(const TJsonField& field, TRunResults& results) {
  const std::vector<TJsonField> series = field.Elements();
  if (series.empty()) throw TJsonError("series is empty; the report holds no results");
  int previous = -1;
  results.memSize = 0;
  for (const TJsonField& entry : series) {
    const int k = ReadChain(entry, previous);
    previous = k;
    entry.Member("name").String();
    results.forms[k] = entry.Member("kernels").Form();
    ReadChainSamples(entry, k, results);
    results.refined[k] = ReadRefined(entry, RunKindFor(results.kind));
    CheckRefinedWithin(entry, results.refined[k], static_cast<int>(results.sweeps[k].size()));
    ReadPasses(entry, k, static_cast<int>(results.sweeps[k].size()), results);
    if (const auto steps = entry.OptionalMember("steps")) CheckSteps(*steps, results, k);
    results.measured[k] = true;
    results.memSize = std::max(results.memSize, LargestBody(results.sweeps[k]));
  }
}

// A jump run's max_jumps and per_octave must be what its counts say: the count its chains reach,
// and counts per doubling that make every chain's counts (or 0, for counts as listed).
void CheckJumpRunShape(const TRunResults& results) {
  std::array<TSweep, PatternCount> coarse;
  for (int k = 0; k < PatternCount; ++k) coarse[k] = CoarseSweep(results, k);
  const TJumpRunShape shape = JumpRunShape(coarse);
  if (results.maxJumps != shape.maxJumps) {
    throw TJsonError("context.sweep.max_jumps is " + std::to_string(results.maxJumps) +
                     ", but the chains reach " + std::to_string(shape.maxJumps) + " jumps");
  }
  if (results.perOctave == 0) return;
  for (int k = 0; k < PatternCount; ++k) {
    if (results.measured[k] &&
        JumpSweep(JumpSeriesTable[k], results.maxJumps, results.perOctave) != coarse[k]) {
      throw TJsonError("context.sweep.per_octave is " + std::to_string(results.perOctave) +
                       ", but the counts of the " + JumpSeriesName(JumpSeriesTable[k]) +
                       " are not " + std::to_string(results.perOctave) + " to a doubling up to " +
                       std::to_string(results.maxJumps));
    }
  }
}

// The processor as CPUID names it. Its microarchitecture is looked up again, so that a report
// names what this program's table knows.
TProcessorIdentity ReadIdentity(const TJsonField& field) {
  TProcessorIdentity identity;
  identity.vendor = field.Member("vendor").String();
  identity.family = static_cast<int>(field.Member("family").Whole(0, MaxCpuidFamily));
  identity.model = static_cast<int>(field.Member("model").Whole(0, MaxCpuidModel));
  identity.stepping = static_cast<int>(field.Member("stepping").Whole(0, MaxCpuidStepping));
  identity.hypervisor = field.Member("hypervisor").Boolean();
  if (const auto coreType = field.Member("core_type").UnlessNull()) {
    identity.coreType = static_cast<int>(coreType->Whole(0, MaxCpuidCoreType));
  }
  field.Member("microarchitecture").String();
  identity.microarchitecture = MicroarchitectureOf(identity);
  return identity;
}

std::vector<TTlbLevel> ReadTlbs(const TJsonField& field) {
  std::vector<TTlbLevel> tlbs;
  for (const TJsonField& entry : field.Elements()) {
    TTlbLevel tlb;
    tlb.level = static_cast<int>(entry.Member("level").Whole(1, MaxCacheLevel));
    tlb.kind = entry.Member("type").CacheKind();
    const TJsonField page = entry.Member("page_bytes");
    tlb.pageBytes = static_cast<std::uint64_t>(page.Whole(0, MaxCacheBytes));
    if (tlb.pageBytes != Page4KiB && tlb.pageBytes != Page2MiB && tlb.pageBytes != Page4MiB &&
        tlb.pageBytes != Page1GiB) {
      throw TJsonError(page.Path() + " is " + std::to_string(tlb.pageBytes) +
                       ", not a page size: 4 KiB, 2 MiB, 4 MiB or 1 GiB");
    }
    tlb.entries = static_cast<int>(entry.Member("entries").Whole(1, MaxTlbEntries));
    tlbs.push_back(tlb);
  }
  return tlbs;
}

// Where and on what the run was made: host, processor, caches, clock and kernels.
// The members of an object of strings, in order of name; no key empty and nothing over
// `maxBytes`.
std::vector<std::pair<std::string, std::string>> ReadTextPairs(const TJsonField& field,
                                                                 std::size_t maxBytes) {
  std::vector<std::pair<std::string, std::string>> pairs;
  const QJsonObject object = field.Object();
  for (auto it = object.begin(); it != object.end(); ++it) {
    const std::string key = it.key().toStdString();
    std::string value = TJsonField(it.value(), field.PathOf(key.c_str())).String();
    if (key.empty() || key.size() > maxBytes || value.size() > maxBytes) {
      throw TJsonError(field.Path() + " holds a key or value that is empty or over " +
                       std::to_string(maxBytes) + " bytes");
    }
    pairs.emplace_back(key, std::move(value));
  }
  return pairs;
}

std::string ReadOptionalText(const TJsonField& field, const char* name) {
  const auto member = field.OptionalMember(name);
  return member ? member->String() : "";
}

TRunProvenance ReadProvenance(const TJsonField& field) {
  constexpr std::size_t MaxTextBytes = 4096;
  TRunProvenance provenance;
  provenance.runId = field.Member("run_id").String();
  if (provenance.runId.empty() || provenance.runId.size() > MaxTextBytes) {
    throw TJsonError(field.PathOf("run_id") + " is empty or too long");
  }
  provenance.kernelRelease = field.Member("kernel_release").String();
  provenance.microcode = ReadOptionalText(field, "microcode");
  if (const auto smt = field.OptionalMember("smt")) provenance.smt = smt->Boolean();
  provenance.governor = ReadOptionalText(field, "governor");
  for (const TJsonField& argument : field.Member("command_line").Elements()) {
    provenance.commandLine.push_back(argument.String());
  }
  provenance.scheduler = ReadTextPairs(field.Member("scheduler"), MaxTextBytes);
  provenance.labels = ReadTextPairs(field.Member("labels"), MaxTextBytes);
  return provenance;
}

void ReadMachine(const TJsonField& field, TRunContext& context) {
  context.dateTime = field.Member("date_time").String();
  context.hostName = field.Member("host_name").String();
  context.processor = field.Member("processor").String();
  context.logicalProcessors =
      static_cast<int>(field.Member("logical_processors").Whole(1, MaxProcessors));
  if (const auto bound = field.Member("bound_processor").UnlessNull()) {
    context.boundProcessor = static_cast<int>(bound->Whole(0, MaxProcessors - 1));
  }
  for (const TJsonField& cache : field.Member("caches").Elements()) {
    context.caches.push_back(
        {static_cast<int>(cache.Member("level").Whole(1, MaxCacheLevel)),
         cache.Member("type").CacheKind(),
         static_cast<std::uint64_t>(cache.Member("size_bytes").Whole(0, MaxCacheBytes))});
  }
  const auto tscGHz = field.Member("tsc_ghz").UnlessNull();
  const auto coreGHz = field.Member("core_ghz").UnlessNull();
  if (tscGHz.has_value() != coreGHz.has_value()) {
    throw TJsonError("context.tsc_ghz and context.core_ghz must both be null or both be given");
  }
  if (tscGHz) {
    context.clock =
        TClockSummary{tscGHz->ClockGHz(), coreGHz->Member("min").ClockGHz(),
                      coreGHz->Member("median").ClockGHz(), coreGHz->Member("max").ClockGHz()};
    if (!ClockIsPlausible(*context.clock)) {
      throw TJsonError("context.core_ghz is not in order: min, median and max must not fall");
    }
  }
  field.Member("kernels").Form();
  // Reports from before the processor's identity was read have neither.
  if (const auto identity = field.OptionalMember("processor_identity")) {
    context.identity = ReadIdentity(*identity);
    context.tlbs = ReadTlbs(field.Member("reported_tlbs"));
  }
  if (const auto provenance = field.OptionalMember("provenance")) {
    context.provenance = ReadProvenance(*provenance);
  }
}

// The run's kind: its run_kind, or in reports from before it, the kind its sweep member names (a
// report without one is linear). Where both are given, they agree.
const TRunKind& ReadKind(const TJsonField& field) {
  const TRunKind* bySweep = &LinearRunKind;
  if (const auto sweep = field.OptionalMember("sweep")) {
    const TJsonField kindField = sweep->Member("kind");
    const std::string word = kindField.String();
    bySweep = RunKindWorded(word, true);
    if (!bySweep) {
      throw TJsonError(kindField.Path() + " is " + Quoted(word) + ", not " + KindWords(true));
    }
  }
  const auto named = field.OptionalMember("run_kind");
  if (!named) return *bySweep;
  const std::string word = named->String();
  const TRunKind* kind = RunKindWorded(word);
  if (!kind) throw TJsonError(named->Path() + " is " + Quoted(word) + ", not " + KindWords(false));
  if (kind != bySweep) {
    throw TJsonError(named->Path() + " is " + word + ", but context.sweep is " +
                     (bySweep->sweepWord ? std::string("of kind ") + bySweep->sweepWord
                                         : std::string("missing")));
  }
  return *kind;
}

// A sweep's settings, where its kind has them.
void ReadSweep(const TJsonField& field, const TRunKind& kind, TRunResults& results) {
  const auto sweep = field.OptionalMember("sweep");
  if (!sweep) return;
  results.perOctave =
      static_cast<int>(sweep->Member("per_octave").Whole(kind.firstPerOctave, kind.lastPerOctave));
  results.context->sweep =
      TSweepContext{static_cast<std::uint64_t>(sweep->Member("seed").Whole(0, MaxExactWhole)),
                    sweep->Member("page_size_bytes").Whole(0, MaxCacheBytes),
                    sweep->Member("transparent_huge_pages").String()};
}

// The memory size the context states, by the rule of the run's kind.
void ReadMemorySize(const TJsonField& field, const TRunKind& kind, TRunResults& results) {
  const std::int64_t memSize = field.Member("memsize_bytes").Whole(0, MaxWhole);
  if (!kind.fitsMemSize(memSize)) {
    throw TJsonError("context.memsize_bytes " + std::to_string(memSize) + " is not " +
                     kind.memSizeRule());
  }
  results.memSize = static_cast<std::int32_t>(memSize);
}

// The report holds the series of its kind and no other kind's.
void CheckSeriesMember(const TJsonField& report, const TRunKind& kind) {
  const QJsonObject object = report.Object();
  for (const TRunKind* other : RunKinds()) {
    const std::string member = other->series.jsonMember;
    if (member == kind.series.jsonMember) continue;
    if (object.contains(QString::fromStdString(member))) {
      throw TJsonError(report.PathOf(member.c_str()) + " is in a report of " + kind.series.what);
    }
  }
  if (!object.contains(QLatin1String(kind.series.jsonMember))) {
    throw TJsonError(report.PathOf(kind.series.jsonMember) + " is missing from a report of " +
                     kind.series.what);
  }
}

// How the run made its passes and what it saw of the machine meanwhile. Reports from before
// settling, spreading passes over time, choosing the processor or reading the system's counters
// lack the members of each.
void ReadPassesAndLoad(const TJsonField& field, TRunContext& context) {
  context.passes = static_cast<int>(field.Member("passes").Whole(1, MaxPassesPerPattern));
  const QJsonObject object = field.Object();
  if (object.contains(QLatin1String("settling"))) {
    context.settling = field.Member("settling").Boolean();
  }
  if (object.contains(QLatin1String("min_time_seconds"))) {
    const TJsonField minTime = field.Member("min_time_seconds");
    context.minTimeSeconds = minTime.Seconds();
    // Only settling spreads passes over a least time.
    if (context.minTimeSeconds > 0 && !context.settling) {
      throw TJsonError(minTime.Path() + " is " +
                       QByteArray::number(context.minTimeSeconds).toStdString() +
                       ", but the run did not settle (context.settling is false)");
    }
  }
  if (const auto choice = field.OptionalMember("processor_choice")) {
    context.processorChoice = ReadProcessorChoice(*choice);
  }
  if (const auto steadiness = field.OptionalMember("steadiness")) {
    CheckSteadinessOverTime(*steadiness);
  }
  if (const auto load = field.OptionalMember("system_load")) context.load = ReadSystemLoad(*load);
  context.version = field.Member("trellion_version").String();
  // Only where the machine has several kinds of core.
  if (object.contains(QLatin1String("core_kind"))) {
    context.coreKind = ReadCoreKind(field.Member("core_kind"));
  }
}

// A sample refinement added to pattern k between `before` and `after`: whole instructions of it.
TSweepSample RefinedSample(const TJsonField& field, int k, std::int64_t body,
                           const TSweepSample& before, const TSweepSample& after) {
  const int instrLen = Patterns[k].InstrLen;
  if (body <= before.bodyBytes || body >= after.bodyBytes || body % instrLen != 0) {
    throw TJsonError(field.Path() + " is " + std::to_string(body) + ", not a refined body: whole " +
                     std::to_string(instrLen) + "-byte instructions between " +
                     std::to_string(before.bodyBytes) + " and " + std::to_string(after.bodyBytes) +
                     " bytes");
  }
  return StraightLineSample(static_cast<std::int32_t>(body), instrLen);
}

// One pattern's entry: its instructions, its form and every size of the run's sweep of it, with
// the sizes refinement added between.
void ReadPattern(const TJsonField& pattern, TRunResults& results) {
  const int k = static_cast<int>(pattern.Member("pattern").Whole(0, PatternCount - 1));
  if (results.measured[k]) {
    throw TJsonError(pattern.Path() + ".pattern " + std::to_string(k) + " comes twice");
  }
  const std::int64_t instrLen = pattern.Member("instruction_bytes").Whole(1, 16);
  if (instrLen != Patterns[k].InstrLen) {
    throw TJsonError(pattern.Path() + ".instruction_bytes is " + std::to_string(instrLen) +
                     ", but pattern " + std::to_string(k) + " has " +
                     std::to_string(Patterns[k].InstrLen) + "-byte instructions");
  }
  pattern.Member("name").String();
  results.forms[k] = pattern.Member("kernels").Form();
  const TRunKind& kind = RunKindFor(results.kind);
  const TSweep expected = kind.sweepOf(results, k, results.perOctave);
  results.refined[k] = ReadRefined(pattern, kind);
  const std::vector<int>& refined = results.refined[k];
  const auto samples = static_cast<int>(expected.size() + refined.size());
  CheckRefinedWithin(pattern, refined, samples);
  const std::vector<TJsonField> bodies = pattern.Member("body_bytes").Elements(samples);
  const std::vector<TJsonField> ticks = pattern.Member("ticks").Elements(samples);
  std::vector<TJsonField> iterations;
  if (kind.recordsIterations) iterations = pattern.Member("iterations").Elements(samples);
  TSweep& sweep = results.sweeps[k];
  std::size_t next = 0;  // the run's own sample to come
  for (int i = 0; i < samples; ++i) {
    const std::int64_t body = bodies[i].Whole(0, MaxWhole);
    if (IsRefined(refined, i)) {
      sweep.push_back(RefinedSample(bodies[i], k, body, sweep.back(), expected[next]));
    } else if (body != expected[next].bodyBytes) {
      throw TJsonError(bodies[i].Path() + " is not " + std::to_string(expected[next].bodyBytes) +
                       ", the body of sample " + std::to_string(next) + " at " +
                       std::to_string(results.memSize) + " bytes");
    } else {
      sweep.push_back(expected[next++]);
    }
    if (!iterations.empty() && iterations[i].Whole(1, MaxWhole) != sweep.back().iterations) {
      throw TJsonError(iterations[i].Path() + " is not " + std::to_string(sweep.back().iterations) +
                       ", the timed iterations of a body of " + std::to_string(body) + " bytes");
    }
    results.rows[k].push_back(static_cast<std::uint32_t>(ticks[i].Whole(0, MaxCount)));
  }
  ReadPasses(pattern, k, samples, results);
  results.measured[k] = true;
}

TRunResults ReadReport(const TJsonField& report) {
  TRunResults results;
  TRunContext& context = results.context.emplace();
  const TJsonField contextField = report.Member("context");
  ReadMachine(contextField, context);
  const TRunKind& kind = ReadKind(contextField);
  results.kind = kind.id;
  ReadSweep(contextField, kind, results);
  ReadMemorySize(contextField, kind, results);
  ReadPassesAndLoad(contextField, context);
  CheckSeriesMember(report, kind);
  kind.series.readJson(report, results);
  return results;
}

QJsonObject ParseObject(std::string_view text) {
  const std::string_view content = WithoutByteOrderMark(text);
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(
      QByteArray::fromRawData(content.data(), static_cast<qsizetype>(content.size())), &error);
  if (error.error != QJsonParseError::NoError) {
    throw TJsonError("not JSON: " + error.errorString().toStdString() + " at offset " +
                     std::to_string(error.offset + (text.size() - content.size())));
  }
  if (!document.isObject()) throw TJsonError("the report is not a JSON object");
  return document.object();
}

}  // namespace

void ReadPatternSeriesJson(const TJsonField& report, TRunResults& results) {
  const std::vector<TJsonField> patterns = report.Member("patterns").Elements();
  if (patterns.empty()) throw TJsonError("patterns is empty; the report holds no results");
  for (const TJsonField& pattern : patterns) ReadPattern(pattern, results);
  const auto steps = report.OptionalMember("steps");
  if (!steps) return;
  for (const TJsonField& entry : steps->Elements()) {
    const TJsonField patternField = entry.Member("pattern");
    const int k = static_cast<int>(patternField.Whole(0, PatternCount - 1));
    if (!results.measured[k]) {
      throw TJsonError(patternField.Path() + " is " + std::to_string(k) +
                       ", a pattern the report does not hold");
    }
    CheckSteps(entry.Member("steps"), results, k);
  }
}

void ReadJumpSeriesJson(const TJsonField& report, TRunResults& results) {
  const TJsonField sweep = report.Member("context").Member("sweep");
  results.maxJumps = static_cast<int>(sweep.Member("max_jumps").Whole(1, MaxJumps));
  const std::int64_t stated = results.memSize;
  ReadJumpSeries(report.Member("series"), results);
  if (stated != results.memSize) {
    throw TJsonError("context.memsize_bytes is " + std::to_string(stated) + ", not " +
                     std::to_string(results.memSize) + ", the largest chain of the series");
  }
  CheckJumpRunShape(results);
}

TRunResults ReadResultsJson(std::string_view text) {
  const QJsonObject object = ParseObject(text);
  if (object.contains(QLatin1String("runs"))) {
    throw TJsonError("the report holds " +
                     std::to_string(object.value(QLatin1String("runs")).toArray().size()) +
                     " runs, one per kind of core, where one was expected");
  }
  return ReadReport(TJsonField(object, ""));
}

std::vector<TRunResults> ReadRunsJson(std::string_view text) {
  const QJsonObject object = ParseObject(text);
  if (!object.contains(QLatin1String("runs"))) return {ReadReport(TJsonField(object, ""))};
  std::vector<TRunResults> runs;
  for (const TJsonField& report : TJsonField(object, "").Member("runs").Elements()) {
    runs.push_back(ReadReport(report));
  }
  if (runs.empty()) throw TJsonError("runs is empty; the report holds no results");
  return runs;
}

bool LooksLikeJson(std::string_view text) {
  text = WithoutByteOrderMark(text);
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && (text[first] == '{' || text[first] == '[');
}

}  // namespace trellion
