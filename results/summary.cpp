#include "results/summary.h"

#include <cstdio>

#include "measure/kernel.h"

namespace trellion {
namespace {

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string Rate(double ipc) {
  return ipc > 0 ? Fixed(ipc, 2) : "n/a";
}

std::string StepLine(int bodyBytes, const TStep& step) {
  return "  step at " + std::to_string(bodyBytes) + " bytes (" + Fixed(bodyBytes / 1024.0, 1) +
         " KiB): IPC " + (step.Fell() ? "fell" : "rose") + " from " + Rate(step.before) + " to " +
         Rate(step.after) + " (" + (step.Fell() ? "" : "+") +
         Fixed(100 * (step.after / step.before - 1), 1) + "%)\n";
}

// The forms that measured the measured rows, each once, in form order.
std::vector<TKernelFormId> MeasuredForms(const TSavedResults& results) {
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

}  // namespace

std::string KernelsOfRun(const TSavedResults& results) {
  const std::vector<TKernelFormId> forms = MeasuredForms(results);
  if (forms.empty()) return "no kernels";
  std::string text;
  for (std::size_t f = 0; f < forms.size(); ++f) {
    text += (f == 0 ? "" : " and ") + std::string(KernelForm(forms[f]).label);
  }
  return text + " kernels";
}

double SampleIpc(int instructions, std::uint32_t ticks) {
  if (instructions <= 0 || ticks == 0) return 0;
  return static_cast<double>(instructions) * TimedIterations / ticks;
}

std::vector<double> SeriesIpc(const TSavedResults& results, int pattern) {
  const int step = kernelStep(results.memSize);
  const int instrLen = Patterns[pattern].InstrLen;
  std::vector<double> ipc(SampleCount);
  for (int i = 0; i < SampleCount; ++i) {
    ipc[i] = SampleIpc(sampleBodySize(step, instrLen, i) / instrLen, results.rows[pattern][i]);
  }
  return ipc;
}

TStepAnalysis AnalyseSeries(const TSavedResults& results, int pattern) {
  return FindSteps(SeriesIpc(results, pattern));
}

std::string FormatSummary(const TSavedResults& results) {
  const bool oneForm = MeasuredForms(results).size() <= 1;
  std::string text = "Memory size " + std::to_string(results.memSize / 1024) + " KB (" +
                     std::to_string(results.memSize) + " bytes), " + KernelsOfRun(results) +
                     ". IPC: instructions per tick, instructions x " +
                     std::to_string(TimedIterations) + " / ticks.\n";
  const int bodyStep = kernelStep(results.memSize);
  for (int k = 0; k < PatternCount; ++k) {
    if (!results.measured[k]) continue;
    const TStepAnalysis analysis = AnalyseSeries(results, k);
    const std::string kernels =
        oneForm ? "" : " [" + std::string(KernelForm(results.forms[k]).label) + " kernels]";
    text += "\n" + std::to_string(k) + " " + PatternNames[k] + kernels + ": IPC " +
            Rate(analysis.atSmallest) + " at the smallest bodies, " + Rate(analysis.atLargest) +
            " at the largest\n";
    if (analysis.steps.empty()) text += "  no steps\n";
    for (const TStep& step : analysis.steps) {
      text += StepLine(sampleBodySize(bodyStep, Patterns[k].InstrLen, step.sample), step);
    }
  }
  return text;
}

std::string FormatCacheLevels(const std::vector<TCacheLevel>& caches, int processor) {
  const std::string of = "processor " + std::to_string(processor);
  if (caches.empty()) return "Caches: none found for " + of + ".\n";
  std::string text = "Caches of " + of + ":\n";
  for (const TCacheLevel& cache : caches) {
    text += "  L" + std::to_string(cache.level) + " " + CacheKindName(cache.kind) + ": " +
            (cache.bytes > 0 ? FormatCacheSize(cache.bytes) : "size unknown") + "\n";
  }
  return text;
}

}  // namespace trellion
