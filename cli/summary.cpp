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

std::string Rate(double ticksPerByte, int instrLen) {
  const double rate = InstructionsPerTick(ticksPerByte, instrLen);
  return rate > 0 ? Fixed(rate, 2) : "n/a";
}

// The first and last segments that hold for a step's length, or the outermost ones when none does.
const TSlopeSegment& LongRun(const std::vector<TSlopeSegment>& segments, bool last) {
  const auto isLong = [](const TSlopeSegment& s) { return s.last - s.first + 1 >= MinStepRun; };
  if (last) {
    for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
      if (isLong(*it)) return *it;
    }
    return segments.back();
  }
  for (const TSlopeSegment& segment : segments) {
    if (isLong(segment)) return segment;
  }
  return segments.front();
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

double InstructionsPerTick(double ticksPerByte, int instrLen) {
  if (!(ticksPerByte > 0)) return 0;
  return TimedIterations / (ticksPerByte * instrLen);
}

TStepAnalysis AnalyseSeries(const TSavedResults& results, int pattern) {
  const int step = kernelStep(results.memSize);
  std::vector<double> body(SampleCount), ticks(SampleCount);
  for (int i = 0; i < SampleCount; ++i) {
    body[i] = sampleBodySize(step, Patterns[pattern].InstrLen, i);
    ticks[i] = results.rows[pattern][i];
  }
  return FindSteps(body, ticks);
}

std::string FormatSummary(const TSavedResults& results) {
  const bool oneForm = MeasuredForms(results).size() <= 1;
  std::string text = "Memory size " + std::to_string(results.memSize / 1024) + " KB (" +
                     std::to_string(results.memSize) + " bytes), " + KernelsOfRun(results) +
                     ". IPC: instructions per tick, from the ticks per byte of body.\n";
  for (int k = 0; k < PatternCount; ++k) {
    if (!results.measured[k]) continue;
    const int instrLen = Patterns[k].InstrLen;
    const TStepAnalysis analysis = AnalyseSeries(results, k);
    const std::string kernels =
        oneForm ? "" : " [" + std::string(KernelForm(results.forms[k]).label) + " kernels]";
    text += "\n" + std::to_string(k) + " " + PatternNames[k] + kernels + ": IPC " +
            Rate(LongRun(analysis.segments, false).slope, instrLen) + " at the smallest bodies, " +
            Rate(LongRun(analysis.segments, true).slope, instrLen) + " at the largest\n";
    if (analysis.steps.empty()) text += "  no steps\n";
    for (const TStep& step : analysis.steps) {
      text += "  step at " + Fixed(step.bodyBytes, 0) + " bytes (" +
              Fixed(step.bodyBytes / 1024, 1) + " KiB): IPC " + Rate(step.slopeBefore, instrLen) +
              " -> " + Rate(step.slopeAfter, instrLen) + "\n";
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
