#include "cli/summary.h"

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

}  // namespace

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
  std::string text = "Memory size " + std::to_string(results.memSize / 1024) + " KB (" +
                     std::to_string(results.memSize) +
                     " bytes). IPC: instructions per tick, instructions x " +
                     std::to_string(TimedIterations) + " / ticks.\n";
  const int bodyStep = kernelStep(results.memSize);
  for (int k = 0; k < PatternCount; ++k) {
    if (!results.measured[k]) continue;
    const TStepAnalysis analysis = AnalyseSeries(results, k);
    text += "\n" + std::to_string(k) + " " + PatternNames[k] + ": IPC " +
            Rate(analysis.atSmallest) + " at the smallest bodies, " + Rate(analysis.atLargest) +
            " at the largest\n";
    if (analysis.steps.empty()) text += "  no steps\n";
    for (const TStep& step : analysis.steps) {
      text += StepLine(sampleBodySize(bodyStep, Patterns[k].InstrLen, step.sample), step);
    }
  }
  return text;
}

std::string FormatCacheLevels(const std::vector<TCacheLevel>& caches) {
  if (caches.empty()) return "Caches: none reported by this system.\n";
  std::string text = "Caches reported by this system:\n";
  for (const TCacheLevel& cache : caches) {
    text += "  L" + std::to_string(cache.level) + " " + cache.type + ": " +
            (cache.bytes > 0 ? FormatCacheSize(cache.bytes) : "size unknown") + "\n";
  }
  return text;
}

}  // namespace trellion
