#include <QJsonArray>
#include <QJsonObject>

#include "measure/jump_chain.h"
#include "measure/kernel.h"
#include "measure/settle.h"
#include "results/run_kind.h"
#include "results/series_files.h"

namespace trellion {
namespace {

QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The samples of series k that refinement added, where it added any.
void InsertRefined(QJsonObject& entry, const TRunResults& results, int k) {
  if (results.refined[k].empty()) return;
  QJsonArray refined;
  for (const int sample : results.refined[k]) refined.append(sample);
  entry.insert("refined_samples", refined);
}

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

// A jump run's series; their steps go into them afterwards.
QJsonArray JumpSeriesArray(const TRunResults& results) {
  QJsonArray series;
  for (int k = 0; k < PatternCount; ++k) {
    if (!results.measured[k]) continue;
    QJsonArray jumps, bodies, ticks;
    const TSweep& sweep = results.sweeps[k];
    for (std::size_t i = 0; i < sweep.size(); ++i) {
      jumps.append(sweep[i].instructions);
      bodies.append(sweep[i].bodyBytes);
      ticks.append(static_cast<double>(results.rows[k].at(i)));
    }
    const TJumpSeries& chain = JumpSeriesTable[k];
    QJsonObject entry{{"family", JumpFamilyWord(chain.family)},
                      {"spacing_bytes", chain.spacingBytes},
                      {"name", Text(JumpSeriesName(chain))},
                      {"kernels", Text(KernelForm(results.forms[k]).name)},
                      {"jumps", jumps},
                      {"body_bytes", bodies},
                      {"ticks", ticks}};
    InsertRefined(entry, results, k);
    InsertPasses(entry, results, k);
    series.append(entry);
  }
  return series;
}

// Each measured pattern with the samples of its sweep.
QJsonArray PatternArray(const TRunResults& results) {
  const bool iterationsVary = RunKindFor(results.kind).recordsIterations;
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
    if (iterationsVary) entry.insert("iterations", iterations);
    InsertRefined(entry, results, k);
    InsertPasses(entry, results, k);
    patterns.append(entry);
  }
  return patterns;
}

}  // namespace

void WritePatternSeriesJson(const TRunResults& results, QJsonObject& report) {
  report.insert("patterns", PatternArray(results));
}

void WriteJumpSeriesJson(const TRunResults& results, QJsonObject& report) {
  report.insert("series", JumpSeriesArray(results));
}

QJsonObject PatternStepJson(const TRunResults& results, int k, const TStep& step) {
  return {{"body_bytes", results.sweeps[k].at(static_cast<std::size_t>(step.sample)).bodyBytes},
          {"ipc_before", step.before},
          {"ipc_after", step.after},
          {"direction", step.Fell() ? "fell" : "rose"}};
}

QJsonObject JumpStepJson(const TRunResults& results, int k, const TStep& step) {
  const TSweepSample& at = results.sweeps[k].at(static_cast<std::size_t>(step.sample));
  return {{"jumps", at.instructions},
          {"body_bytes", at.bodyBytes},
          {"ticks_per_jump_before", 1 / step.before},
          {"ticks_per_jump_after", 1 / step.after},
          {"direction", step.Fell() ? "slower" : "faster"}};
}

void InsertPatternStepsJson(const TRunResults& results, const TSeriesSteps& steps,
                            QJsonObject& report) {
  QJsonArray perPattern;
  for (int k = 0; k < PatternCount; ++k) {
    if (results.measured[k]) perPattern.append(QJsonObject{{"pattern", k}, {"steps", steps[k]}});
  }
  report.insert("steps", perPattern);
}

void InsertJumpStepsJson(const TRunResults& results, const TSeriesSteps& steps,
                         QJsonObject& report) {
  // Taken out, so that the entries are changed in place rather than in a copy of the array.
  QJsonArray series = report.take("series").toArray();
  qsizetype entry = 0;
  for (int k = 0; k < PatternCount; ++k) {
    if (!results.measured[k]) continue;
    QJsonObject object = series.at(entry).toObject();
    object.insert("steps", steps[k]);
    series.replace(entry++, object);
  }
  report.insert("series", series);
}

}  // namespace trellion
