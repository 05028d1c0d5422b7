#include "tests/ui/fake_passes.h"

#include <algorithm>
#include <stdexcept>

namespace trellion {
namespace {

int PatternOf(const std::uint8_t* code) {
  for (int k = 0; k < PatternCount; ++k) {
    if (Patterns[k].Code == code) return k;
  }
  throw std::invalid_argument("a pass was asked to measure code that is no pattern");
}

}  // namespace

std::uint32_t TFakePasses::Ticks(int pattern, int pass, int sample) {
  const auto base = static_cast<std::uint32_t>(1000 + 100 * pattern);
  if (pass == 1) return base + static_cast<std::uint32_t>(sample * 53 % 97);
  if (sample % 50 == 7) return 0;
  if (sample % 17 == 3) return 0x80000000u + static_cast<std::uint32_t>(sample);
  return base + static_cast<std::uint32_t>(sample * 37 % 101);
}

TTickSeries TFakePasses::Minimum(int pattern) {
  TTickSeries row(SampleCount);
  for (int i = 0; i < SampleCount; ++i) {
    const std::uint32_t first = Ticks(pattern, 0, i);
    const std::uint32_t second = Ticks(pattern, 1, i);
    row[i] = first == 0 ? second : std::min(first, second);
  }
  return row;
}

TPassFunction TFakePasses::Function() {
  return [this](const TKernelForm&, const TInstrPattern& instructions, const TSweep& sweep,
                TTickSeries& T) {
    const int pattern = PatternOf(instructions.Code);
    const auto earlier = std::count_if(passes.begin(), passes.end(),
                                       [pattern](const TPass& p) { return p.pattern == pattern; });
    T.resize(sweep.size());
    for (int i = 0; i < SampleCount; ++i) T[i] = Ticks(pattern, earlier % 2, i);
    passes.push_back({pattern, MemSize});
    if (during) during(static_cast<int>(passes.size()));
  };
}

}  // namespace trellion
