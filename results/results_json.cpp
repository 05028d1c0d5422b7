#include "results/results_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <algorithm>
#include <cmath>
#include <limits>

#include "measure/jump_chain.h"
#include "measure/kernel.h"
#include "measure/run.h"
#include "measure/settle.h"
#include "measure/sweep.h"
#include "results/analysis.h"
#include "results/quoted.h"
#include "results/report_text.h"

namespace trellion {
namespace {

QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Null for the window's linear sweeps.
QJsonValue SweepJson(const TRunContext& context, const TRunResults& results) {
  const bool jumps = results.seriesSet == TSeriesSet::JumpChains;
  if (results.perOctave == 0 && !jumps) return QJsonValue();
  const TSweepContext sweep = context.sweep.value_or(TSweepContext{});
  QJsonObject object{{"kind", jumps ? "jumps" : "log"},
                     {"per_octave", results.perOctave},
                     {"seed", static_cast<double>(sweep.seed)},
                     {"page_size_bytes", static_cast<double>(sweep.pageBytes)},
                     {"transparent_huge_pages", Text(sweep.transparentHugePages)}};
  if (jumps) object.insert("max_jumps", results.maxJumps);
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
  return object;
}

// Per measured pattern, the steps as the summary reports them.
QJsonArray StepsJson(const TRunResults& results) {
  QJsonArray perPattern;
  for (int k = 0; k < PatternCount; ++k) {
    if (!results.measured[k]) continue;
    QJsonArray steps;
    for (const TStep& found : AnalyseSeries(results, k).steps) {
      const int body = StepBodyBytes(results, k, found);
      const TCacheLevel* cache = NearestCache(results, body);
      steps.append(QJsonObject{
          {"sample", found.sample},
          {"body_bytes", body},
          {"ipc_before", found.before},
          {"ipc_after", found.after},
          {"direction", found.Fell() ? "fell" : "rose"},
          {"nearest_cache", cache ? QJsonValue(Text(CacheName(*cache))) : QJsonValue()}});
    }
    perPattern.append(QJsonObject{{"pattern", k}, {"steps", steps}});
  }
  return perPattern;
}

// Bounds of what a report may claim, wide enough for any machine.
constexpr std::int64_t MaxProcessors = 1 << 20;
constexpr std::int64_t MaxCacheLevel = 8;
constexpr std::int64_t MaxCacheBytes = std::int64_t{1} << 50;
constexpr std::int64_t MaxWhole = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t MaxExactWhole = std::int64_t{1} << 53;  // a double holds every whole number
constexpr double MaxRunSeconds = 7 * 24 * 3600;
// A JSON value and where it stands in the document, for messages that name the field.
class TField {
 public:
  TField(QJsonValue value, std::string path) : value_(std::move(value)), path_(std::move(path)) {}

  TField Member(const char* name) const {
    const QJsonObject object = Object();
    const std::string path = path_.empty() ? name : path_ + "." + name;
    if (!object.contains(QLatin1String(name))) throw TJsonError(path + " is missing");
    return {object.value(QLatin1String(name)), path};
  }
  QJsonObject Object() const {
    if (!value_.isObject()) Fail("is not an object");
    return value_.toObject();
  }
  // The elements, of which there must be `count` if it is given.
  std::vector<TField> Elements(std::optional<int> count = std::nullopt) const {
    if (!value_.isArray()) Fail("is not an array");
    const QJsonArray array = value_.toArray();
    if (count && array.size() != *count) {
      Fail("has " + std::to_string(array.size()) + " elements, not " + std::to_string(*count));
    }
    std::vector<TField> elements;
    for (qsizetype i = 0; i < array.size(); ++i) {
      elements.emplace_back(array.at(i), path_ + "[" + std::to_string(i) + "]");
    }
    return elements;
  }
  std::string String() const {
    if (!value_.isString()) Fail("is not a string");
    return value_.toString().toStdString();
  }
  // A whole number from `lowest` to `highest`.
  std::int64_t Whole(std::int64_t lowest, std::int64_t highest) const {
    if (!value_.isDouble()) Fail("is not a number");
    const double number = value_.toDouble();
    if (number != std::floor(number)) Fail("is not a whole number");
    if (number < static_cast<double>(lowest) || number > static_cast<double>(highest)) {
      Fail("is " + Number(number) + ", outside " + std::to_string(lowest) + " to " +
           std::to_string(highest));
    }
    return static_cast<std::int64_t>(number);
  }
  // Nothing where the member is missing (a report from before it) or null, else the member.
  std::optional<TField> OptionalMember(const char* name) const {
    if (!Object().contains(QLatin1String(name))) return std::nullopt;
    return Member(name).UnlessNull();
  }
  // Nothing for null, else this field.
  std::optional<TField> UnlessNull() const {
    if (value_.isNull()) return std::nullopt;
    return *this;
  }
  bool Boolean() const {
    if (!value_.isBool()) Fail("is not true or false");
    return value_.toBool();
  }
  double NonNegative() const {
    if (!value_.isDouble()) Fail("is not a number");
    const double number = value_.toDouble();
    if (!(number >= 0) || !std::isfinite(number)) Fail("is not a number of at least 0");
    return number;
  }
  // Seconds from 0 to a week, more than any run takes.
  double Seconds() const {
    const double number = NonNegative();
    if (number > MaxRunSeconds) Fail("is " + Number(number) + ", outside 0 to a week of seconds");
    return number;
  }
  // A share from 0 to 1.
  double Share() const {
    const double number = NonNegative();
    if (number > 1) Fail("is " + Number(number) + ", outside 0 to 1");
    return number;
  }
  double ClockGHz() const {
    if (!value_.isDouble()) Fail("is not a number");
    const double number = value_.toDouble();
    if (!(number >= MinClockGHz && number <= MaxClockGHz)) {
      Fail("is " + Number(number) + ", outside " + QByteArray::number(MinClockGHz).toStdString() +
           " to " + QByteArray::number(MaxClockGHz).toStdString() + " GHz");
    }
    return number;
  }
  TCacheKind CacheKind() const {
    const std::string name = String();
    if (const auto kind = CacheKindNamed(name)) return *kind;
    Fail("is " + Quoted(name) + ", not Data, Instruction or Unified");
  }
  TKernelFormId Form() const {
    const std::string name = String();
    if (const auto form = KernelFormNamed(name)) return *form;
    Fail("is " + Quoted(name) + ", not " + KernelFormNameList());
  }
  const std::string& Path() const { return path_; }

 private:
  static std::string Number(double number) {
    return QByteArray::number(number, 'g', 17).toStdString();
  }
  [[noreturn]] void Fail(const std::string& what) const { throw TJsonError(path_ + " " + what); }

  QJsonValue value_;
  std::string path_;
};

constexpr std::int64_t MaxCount = std::numeric_limits<std::uint32_t>::max();

TCoreKind ReadCoreKind(const TField& field) {
  TCoreKind kind;
  kind.kinds = static_cast<int>(field.Member("kinds").Whole(2, MaxProcessors));
  kind.index = static_cast<int>(field.Member("index").Whole(0, kind.kinds - 1));
  if (const auto rank = field.Member("efficiency_rank").UnlessNull()) {
    kind.rank = static_cast<int>(rank->Whole(0, kind.kinds - 1));
  }
  kind.processors = field.Member("processors").String();
  for (const TField& info : field.Member("infos").Elements()) {
    kind.infos.emplace_back(info.Member("name").String(), info.Member("value").String());
  }
  return kind;
}

TSystemLoad ReadSystemLoad(const TField& field) {
  TSystemLoad load;
  load.hypervisor = field.Member("hypervisor").Boolean();
  load.stealSeconds = field.Member("steal_seconds").NonNegative();
  load.otherRunnableMean = field.Member("other_runnable_tasks_mean").NonNegative();
  load.otherRunnableMax =
      static_cast<int>(field.Member("other_runnable_tasks_max").Whole(0, MaxProcessors));
  // Reports from before the core's siblings were read have neither.
  if (!field.Object().contains(QLatin1String("core_siblings"))) return load;
  for (const TField& sibling : field.Member("core_siblings").Elements()) {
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

TProcessorChoice ReadProcessorChoice(const TField& field) {
  TProcessorChoice choice;
  choice.chosen = static_cast<int>(field.Member("chosen").Whole(0, MaxProcessors - 1));
  for (const TField& probe : field.Member("probes").Elements()) {
    const TField ticks = probe.Member("ticks_per_jump");
    choice.probes.push_back(
        {static_cast<int>(probe.Member("processor").Whole(0, MaxProcessors - 1)),
         ticks.NonNegative()});
  }
  const bool probed =
      std::any_of(choice.probes.begin(), choice.probes.end(),
                  [&](const TProcessorProbe& probe) { return probe.processor == choice.chosen; });
  if (!probed) {
    throw TJsonError(field.Path() + ".chosen is processor " + std::to_string(choice.chosen) +
                     ", which has no probe");
  }
  return choice;
}

// The steadiness over time is worked out again from the passes; a report whose figures could not
// be is refused.
void CheckSteadinessOverTime(const TField& field) {
  const QJsonObject object = field.Object();
  if (!object.contains(QLatin1String("span_seconds"))) return;
  const double span = field.Member("span_seconds").Seconds();
  field.Member("fast_share").Share();
  const TField slow = field.Member("longest_slow_seconds");
  if (slow.Seconds() > span) {
    throw TJsonError(slow.Path() + " is longer than span_seconds, " + std::to_string(span));
  }
}

// A pattern's pass tables, `samples` counts each, whose least counts must be `best`.
std::vector<TTickSeries> PassTicks(const TField& field, int samples, const TTickSeries& best) {
  std::vector<TTickSeries> passes;
  for (const TField& pass : field.Elements()) {
    TTickSeries& counts = passes.emplace_back();
    for (const TField& count : pass.Elements(samples)) {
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
std::vector<TPassTime> PassSeconds(const TField& field, int passes) {
  std::vector<TPassTime> times;
  for (const TField& pass : field.Elements(passes)) {
    const std::vector<TField> ends = pass.Elements(2);
    const double start = ends[0].Seconds();
    const double end = ends[1].Seconds();
    if (end < start) throw TJsonError(pass.Path() + " ends before it starts");
    times.push_back({start, end});
  }
  return times;
}

// A series' pass tables and, where the report has them, their times.
void ReadPasses(const TField& entry, int k, int samples, TRunResults& results) {
  const QJsonObject object = entry.Object();
  if (!object.contains(QLatin1String("pass_ticks"))) return;
  results.passes[k] = PassTicks(entry.Member("pass_ticks"), samples, results.rows[k]);
  if (object.contains(QLatin1String("pass_seconds"))) {
    results.passTimes[k] =
        PassSeconds(entry.Member("pass_seconds"), static_cast<int>(results.passes[k].size()));
  }
}

}  // namespace

namespace {

// Series k's passes, with what other readers would work out from them.
void InsertPasses(QJsonObject& entry, const TRunResults& results, int k) {
  if (results.passes[k].empty()) return;
  QJsonArray passes;
  for (const TTickSeries& pass : results.passes[k]) {
    QJsonArray counts;
    for (const std::uint32_t count : pass) counts.append(static_cast<double>(count));
    passes.append(counts);
  }
  entry.insert("pass_ticks", passes);
  if (!results.passTimes[k].empty()) {
    QJsonArray times;
    for (const TPassTime& time : results.passTimes[k])
      times.append(QJsonArray{time.start, time.end});
    entry.insert("pass_seconds", times);
  }
  // Worked out from the counts, for other readers; this one works them out again.
  QJsonArray excess, spreads;
  for (const double each : PassExcesses(results.passes[k])) excess.append(each);
  for (const double spread : SampleSpreads(results.passes[k])) spreads.append(spread);
  entry.insert("pass_excess", excess);
  entry.insert("spreads", spreads);
}

// A jump run's series, each with its steps as the summary reports them: ticks per jump before and
// after, at a count and the span of its jumps.
QJsonArray JumpSeriesJson(const TRunResults& results) {
  QJsonArray series;
  for (int k = 0; k < PatternCount; ++k) {
    if (!results.measured[k]) continue;
    QJsonArray jumps, bodies, ticks, steps;
    const TSweep& sweep = results.sweeps[k];
    for (std::size_t i = 0; i < sweep.size(); ++i) {
      jumps.append(sweep[i].instructions);
      bodies.append(sweep[i].bodyBytes);
      ticks.append(static_cast<double>(results.rows[k].at(i)));
    }
    for (const TStep& found : AnalyseSeries(results, k).steps) {
      const TSweepSample& at = sweep.at(static_cast<std::size_t>(found.sample));
      const TCacheLevel* cache = NearestCache(results, at.bodyBytes);
      steps.append(QJsonObject{
          {"sample", found.sample},
          {"jumps", at.instructions},
          {"body_bytes", at.bodyBytes},
          {"ticks_per_jump_before", 1 / found.before},
          {"ticks_per_jump_after", 1 / found.after},
          {"direction", found.Fell() ? "slower" : "faster"},
          {"nearest_cache", cache ? QJsonValue(Text(CacheName(*cache))) : QJsonValue()}});
    }
    const TJumpSeries& chain = JumpSeriesTable[k];
    QJsonObject entry{{"family", JumpFamilyWord(chain.family)},
                      {"spacing_bytes", chain.spacingBytes},
                      {"name", Text(JumpSeriesName(chain))},
                      {"kernels", Text(KernelForm(results.forms[k]).name)},
                      {"jumps", jumps},
                      {"body_bytes", bodies},
                      {"ticks", ticks}};
    InsertPasses(entry, results, k);
    entry.insert("steps", steps);
    series.append(entry);
  }
  return series;
}

// The form of the run's first measured series, for its context.
TKernelFormId RunForm(const TRunResults& results) {
  for (int k = 0; k < PatternCount; ++k) {
    if (results.measured[k]) return results.forms[k];
  }
  return TKernelFormId::Ia32;
}

QJsonObject ReportJson(const TRunResults& results) {
  if (!results.context) throw std::logic_error("a run report needs the run's context");
  if (results.seriesSet == TSeriesSet::JumpChains) {
    return QJsonObject{{"context", ContextJson(*results.context, results, RunForm(results))},
                       {"series", JumpSeriesJson(results)}};
  }
  QJsonArray patterns;
  for (int k = 0; k < PatternCount; ++k) {
    if (!results.measured[k]) continue;
    QJsonArray bodies, ticks, iterations;
    const TSweep& sweep = results.sweeps[k];
    for (std::size_t i = 0; i < sweep.size(); ++i) {
      bodies.append(sweep[i].bodyBytes);
      ticks.append(static_cast<double>(results.rows[k].at(i)));
      iterations.append(static_cast<double>(sweep[i].iterations));
    }
    QJsonObject entry{{"pattern", k},
                      {"name", PatternTable[k].name},
                      {"instruction_bytes", Patterns[k].InstrLen},
                      {"kernels", Text(KernelForm(results.forms[k]).name)},
                      {"body_bytes", bodies},
                      {"ticks", ticks}};
    // A sweep's large bodies run fewer timed iterations; the window's always run TimedIterations.
    if (results.perOctave != 0) entry.insert("iterations", iterations);
    InsertPasses(entry, results, k);
    patterns.append(entry);
  }
  return QJsonObject{
      {"context", ContextJson(*results.context, results, RunForm(results))},
      {"patterns", patterns},
      {"steps", StepsJson(results)},
  };
}

// A jump run's series: each names its chain by family and spacing, once and in the table's
// order, and its counts rise within what the chain takes; results.memSize becomes the largest
// chain.
void ReadJumpSeries(const TField& field, TRunResults& results) {
  const std::vector<TField> series = field.Elements();
  if (series.empty()) throw TJsonError("series is empty; the report holds no results");
  int previous = -1;
  results.memSize = 0;
  for (const TField& entry : series) {
    const TField familyField = entry.Member("family");
    const std::string word = familyField.String();
    const std::optional<TJumpFamily> family = JumpFamilyNamed(word);
    if (!family)
      throw TJsonError(familyField.Path() + " is " + Quoted(word) + ", not " + JumpFamiliesText());
    const TField spacingField = entry.Member("spacing_bytes");
    const std::int64_t spacing = spacingField.Whole(0, MaxWhole);
    const std::optional<int> index = JumpSeriesIndex(*family, spacing);
    if (!index) {
      throw TJsonError(spacingField.Path() + " is " + std::to_string(spacing) + ", not " +
                       SpacingsText(*family) + " for " + word);
    }
    const int k = *index;
    if (k <= previous) {
      throw TJsonError(entry.Path() + " names " + JumpSeriesName(JumpSeriesTable[k]) + " after " +
                       JumpSeriesName(JumpSeriesTable[previous]) +
                       "; each chain comes once, in the order " + ChainOrderText());
    }
    previous = k;
    entry.Member("name").String();
    results.forms[k] = entry.Member("kernels").Form();
    const std::vector<TField> jumps = entry.Member("jumps").Elements();
    if (jumps.empty()) throw TJsonError(entry.Path() + ".jumps is empty");
    const auto samples = static_cast<int>(jumps.size());
    const std::vector<TField> bodies = entry.Member("body_bytes").Elements(samples);
    const std::vector<TField> ticks = entry.Member("ticks").Elements(samples);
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
    ReadPasses(entry, k, samples, results);
    results.measured[k] = true;
    results.memSize = std::max(results.memSize, LargestBody(results.sweeps[k]));
  }
}

// A jump run's max_jumps and per_octave must be what its counts say: the count its chains reach,
// and counts per doubling that make every chain's counts (or 0, for counts as listed).
void CheckJumpRunShape(const TRunResults& results) {
  const TJumpRunShape shape = JumpRunShape(results.sweeps);
  if (results.maxJumps != shape.maxJumps) {
    throw TJsonError("context.sweep.max_jumps is " + std::to_string(results.maxJumps) +
                     ", but the chains reach " + std::to_string(shape.maxJumps) + " jumps");
  }
  if (results.perOctave == 0) return;
  for (int k = 0; k < PatternCount; ++k) {
    if (results.measured[k] &&
        JumpSweep(JumpSeriesTable[k], results.maxJumps, results.perOctave) != results.sweeps[k]) {
      throw TJsonError("context.sweep.per_octave is " + std::to_string(results.perOctave) +
                       ", but the counts of the " + JumpSeriesName(JumpSeriesTable[k]) +
                       " are not " + std::to_string(results.perOctave) + " to a doubling up to " +
                       std::to_string(results.maxJumps));
    }
  }
}

// Where and on what the run was made: host, processor, caches, clock and kernels.
void ReadMachine(const TField& field, TRunContext& context) {
  context.dateTime = field.Member("date_time").String();
  context.hostName = field.Member("host_name").String();
  context.processor = field.Member("processor").String();
  context.logicalProcessors =
      static_cast<int>(field.Member("logical_processors").Whole(1, MaxProcessors));
  if (const auto bound = field.Member("bound_processor").UnlessNull()) {
    context.boundProcessor = static_cast<int>(bound->Whole(0, MaxProcessors - 1));
  }
  for (const TField& cache : field.Member("caches").Elements()) {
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
}

// The kind of run its sweep member names, with its settings; reports from before sweeps have no
// sweep member: theirs is linear.
void ReadSweep(const TField& field, TRunResults& results) {
  const auto sweep = field.OptionalMember("sweep");
  if (!sweep) return;
  const std::string kind = sweep->Member("kind").String();
  if (kind == "jumps") {
    results.seriesSet = TSeriesSet::JumpChains;
    results.maxJumps = static_cast<int>(sweep->Member("max_jumps").Whole(1, MaxJumps));
  } else if (kind != "log") {
    throw TJsonError("context.sweep.kind is " + Quoted(kind) + ", not log or jumps");
  }
  // A jump run read from counts as listed has no sizes per doubling.
  const int fewestPerOctave = kind == "jumps" ? 0 : MinPerOctave;
  results.perOctave =
      static_cast<int>(sweep->Member("per_octave").Whole(fewestPerOctave, MaxPerOctave));
  results.context->sweep =
      TSweepContext{static_cast<std::uint64_t>(sweep->Member("seed").Whole(0, MaxExactWhole)),
                    sweep->Member("page_size_bytes").Whole(0, MaxCacheBytes),
                    sweep->Member("transparent_huge_pages").String()};
}

// The memory size the context states, checked against the run's kind; a jump run's is its
// longest chain's span, checked against its series once they are read.
std::int64_t ReadMemorySize(const TField& report, const TField& field, TRunResults& results) {
  const std::int64_t memSize = field.Member("memsize_bytes").Whole(0, MaxWhole);
  const bool jumps = results.seriesSet == TSeriesSet::JumpChains;
  if (jumps != report.Object().contains(QLatin1String("series"))) {
    throw TJsonError(jumps ? "series is missing from a report of jump chains"
                           : "series is in a report whose context.sweep is not of jumps");
  }
  if (!jumps && results.perOctave == 0 && !IsMemorySize(memSize)) {
    throw TJsonError("context.memsize_bytes " + std::to_string(memSize) + " is not " +
                     MemorySizeRule());
  }
  if (!jumps && results.perOctave != 0 &&
      (memSize < MinLogSweepBytes || memSize > MaxLogSweepBytes)) {
    throw TJsonError("context.memsize_bytes " + std::to_string(memSize) + " is outside " +
                     std::to_string(MinLogSweepBytes) + " to " + std::to_string(MaxLogSweepBytes) +
                     ", the largest bodies of a sweep");
  }
  results.memSize = static_cast<std::int32_t>(memSize);
  return memSize;
}

// How the run made its passes and what it saw of the machine meanwhile. Reports from before
// settling, spreading passes over time, choosing the processor or reading the system's counters
// lack the members of each.
void ReadPassesAndLoad(const TField& field, TRunContext& context) {
  context.passes = static_cast<int>(field.Member("passes").Whole(1, MaxPassesPerPattern));
  const QJsonObject object = field.Object();
  if (object.contains(QLatin1String("settling"))) {
    context.settling = field.Member("settling").Boolean();
  }
  if (object.contains(QLatin1String("min_time_seconds"))) {
    context.minTimeSeconds = field.Member("min_time_seconds").Seconds();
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

// One pattern's entry: its instructions, its form and every size of the run's sweep of it.
void ReadPattern(const TField& pattern, TRunResults& results) {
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
  const TSweep expected = RunSweep(results.memSize, results.perOctave, Patterns[k]);
  const auto samples = static_cast<int>(expected.size());
  const std::vector<TField> bodies = pattern.Member("body_bytes").Elements(samples);
  const std::vector<TField> ticks = pattern.Member("ticks").Elements(samples);
  std::vector<TField> iterations;
  if (results.perOctave != 0) iterations = pattern.Member("iterations").Elements(samples);
  for (int i = 0; i < samples; ++i) {
    const std::int64_t body = bodies[i].Whole(0, MaxWhole);
    if (body != expected[i].bodyBytes) {
      throw TJsonError(bodies[i].Path() + " is not " + std::to_string(expected[i].bodyBytes) +
                       ", the body of sample " + std::to_string(i) + " at " +
                       std::to_string(results.memSize) + " bytes");
    }
    if (!iterations.empty() && iterations[i].Whole(1, MaxWhole) != expected[i].iterations) {
      throw TJsonError(iterations[i].Path() + " is not " + std::to_string(expected[i].iterations) +
                       ", the timed iterations of a body of " + std::to_string(body) + " bytes");
    }
    results.rows[k].push_back(static_cast<std::uint32_t>(ticks[i].Whole(0, MaxCount)));
  }
  ReadPasses(pattern, k, samples, results);
  results.sweeps[k] = expected;
  results.measured[k] = true;
}

TRunResults ReadReport(const TField& report) {
  TRunResults results;
  TRunContext& context = results.context.emplace();
  const TField contextField = report.Member("context");
  ReadMachine(contextField, context);
  ReadSweep(contextField, results);
  const std::int64_t memSize = ReadMemorySize(report, contextField, results);
  ReadPassesAndLoad(contextField, context);
  if (results.seriesSet == TSeriesSet::JumpChains) {
    ReadJumpSeries(report.Member("series"), results);
    if (memSize != results.memSize) {
      throw TJsonError("context.memsize_bytes is " + std::to_string(memSize) + ", not " +
                       std::to_string(results.memSize) + ", the largest chain of the series");
    }
    CheckJumpRunShape(results);
    return results;
  }
  const std::vector<TField> patterns = report.Member("patterns").Elements();
  if (patterns.empty()) throw TJsonError("patterns is empty; the report holds no results");
  for (const TField& pattern : patterns) ReadPattern(pattern, results);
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

QByteArray WriteResultsJson(const TRunResults& results) {
  return QJsonDocument(ReportJson(results)).toJson(QJsonDocument::Indented);
}

QByteArray WriteRunsJson(std::span<const TRunResults> runs) {
  if (runs.empty()) throw std::logic_error("a report needs a run");
  if (runs.size() == 1) return WriteResultsJson(runs.front());
  QJsonArray reports;
  for (const TRunResults& results : runs) reports.append(ReportJson(results));
  return QJsonDocument(QJsonObject{{"runs", reports}}).toJson(QJsonDocument::Indented);
}

TRunResults ReadResultsJson(std::string_view text) {
  const QJsonObject object = ParseObject(text);
  if (object.contains(QLatin1String("runs"))) {
    throw TJsonError("the report holds " +
                     std::to_string(object.value(QLatin1String("runs")).toArray().size()) +
                     " runs, one per kind of core, where one was expected");
  }
  return ReadReport(TField(object, ""));
}

std::vector<TRunResults> ReadRunsJson(std::string_view text) {
  const QJsonObject object = ParseObject(text);
  if (!object.contains(QLatin1String("runs"))) return {ReadReport(TField(object, ""))};
  std::vector<TRunResults> runs;
  for (const TField& report : TField(object, "").Member("runs").Elements()) {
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
