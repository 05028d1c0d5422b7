#include "results/analysis.h"

#include <cmath>

#include "measure/kernel.h"
#include "measure/settle.h"
#include "results/front_ends.h"
#include "results/run_kind.h"

namespace trellion {

double SampleIpc(int instructions, std::uint32_t ticks, std::uint32_t iterations) {
  if (instructions <= 0 || ticks == 0) return 0;
  return static_cast<double>(instructions) * iterations / ticks;
}

std::optional<double> CyclesPerTickOf(const TRunResults& results) {
  if (!results.context || !results.context->clock) return std::nullopt;
  return results.context->clock->coreGHzMedian / results.context->clock->tscGHz;
}

const TCacheLevel* NearestCache(const TRunResults& results, int bodyBytes) {
  if (!results.context) return nullptr;
  const TCacheLevel* nearest = nullptr;
  double distance = bodyBytes / 4.0;
  for (const TCacheLevel& cache : results.context->caches) {
    const double off = std::abs(static_cast<double>(cache.bytes) - bodyBytes);
    if (off <= distance) {
      nearest = &cache;
      distance = off;
    }
  }
  return nearest;
}

std::vector<double> SeriesIpc(const TRunResults& results, int pattern) {
  const TSweep& sweep = results.sweeps[pattern];
  const TTickSeries& ticks = results.rows[pattern];
  std::vector<double> ipc(sweep.size());
  for (std::size_t i = 0; i < sweep.size() && i < ticks.size(); ++i) {
    ipc[i] = SampleIpc(sweep[i].instructions, ticks[i], sweep[i].iterations);
  }
  return ipc;
}

TStepAnalysis AnalyseSeries(const TRunResults& results, int pattern) {
  const TRunKind& kind = RunKindFor(results.kind);
  std::vector<double> ipc = SeriesIpc(results, pattern);
  const TSweep& sweep = results.sweeps[pattern];
  // Samples without a rate of their own belong to no level.
  for (std::size_t i = 0; i < ipc.size(); ++i) {
    if (kind.series.sampleSize(sweep[i]) < kind.series.steadyFrom(pattern)) ipc[i] = 0;
  }
  return FindSteps(ipc, kind.order, SampleSpreads(results.passes[pattern]),
                   StepRunFor(results.perOctave));
}

int StepBodyBytes(const TRunResults& results, int pattern, const TStep& step) {
  return results.sweeps[pattern].at(static_cast<std::size_t>(step.sample)).bodyBytes;
}

std::int64_t StepSize(const TRunResults& results, int k, const TStep& step) {
  return RunKindFor(results.kind)
      .series.sampleSize(results.sweeps[k].at(static_cast<std::size_t>(step.sample)));
}

double StatedRate(const TRunKind& kind, double perTick, double unitsPerTick) {
  if (kind.series.rateForm == TRateForm::PerTick) return perTick / unitsPerTick;
  return perTick > 0 ? unitsPerTick / perTick : 0;
}

std::vector<TKernelFormId> MeasuredForms(const TRunResults& results) {
  std::vector<TKernelFormId> forms;
  for (const TKernelForm* form : AllKernelForms()) {
    for (int k = 0; k < PatternCount; ++k) {
      if (results.measured[k] && results.forms[k] == form->id) {
        forms.push_back(form->id);
        break;
      }
    }
  }
  return forms;
}

std::optional<TStepName> StepStructure(const TRunResults& results, int k, const TStep& step) {
  if (!results.context) return std::nullopt;
  const TRunContext& context = *results.context;
  const TSeriesForm& series = RunKindFor(results.kind).series;
  const TSweepSample& at = results.sweeps[k].at(static_cast<std::size_t>(step.sample));
  TMeasuredStep measured;
  measured.family = series.stepFamily(k);
  measured.size = series.sampleSize(at);
  measured.instructions = at.instructions;
  if (context.sweep && context.sweep->pageBytes > 0) {
    measured.codePageBytes = static_cast<std::uint64_t>(context.sweep->pageBytes);
  }
  return StepNameOf(measured, context.caches, context.tlbs, KnownFrontEndOf(context));
}

}  // namespace trellion
