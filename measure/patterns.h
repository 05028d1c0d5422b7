#pragma once

#include <array>
#include <cstdint>

#include "measure/kernel_form.h"

namespace trellion {

// A colour as $00BBGGRR: blue in the high byte, red in the low byte.
using TColor = std::uint32_t;

// Samples per series, indexed 0..512; sample 512 has the largest body.
constexpr int SampleCount = 513;
constexpr int PatternCount = 6;

// Time-stamp-counter ticks of one sample, the low 32 bits of a counter difference.
using TTickSeries = std::array<std::uint32_t, SampleCount>;

struct TInstrPattern {
  std::int32_t Len;       // bytes in Code, a whole multiple of InstrLen
  std::int32_t InstrLen;  // bytes per instruction; every instruction of a pattern has this length
  const std::uint8_t* Code;
};

// The series number k of every table below is the row number of Patterns.
extern const std::array<TInstrPattern, PatternCount> Patterns;
extern const std::array<TColor, PatternCount> SeriesColors;
// Short human-readable names, for reports.
extern const std::array<const char*, PatternCount> PatternNames;

// The result store: lives for the whole process and is written only by a measurement run
// (or by loading saved results).
extern std::array<TTickSeries, PatternCount> Results;
extern std::array<bool, PatternCount> HasResults;
extern std::int32_t MemSize;  // bytes; the body of the last sample is MemSize in whole instructions
// The kernel form that measured each row; meaningful where HasResults is true.
extern std::array<TKernelFormId, PatternCount> ResultKernelForms;

// Puts the store back to its start values: rows zero, no results, MemSize 4096, IA-32 forms.
void ResetResultStore();

}  // namespace trellion
