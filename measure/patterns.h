#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace trellion {

// A colour as $00BBGGRR: blue in the high byte, red in the low byte.
using TColor = std::uint32_t;

// Samples of the window's sweep, indexed 0..512; sample 512 has the largest body.
constexpr int SampleCount = 513;
constexpr int PatternCount = 6;

// Time-stamp-counter ticks of the samples of one sweep, in its order: the low 32 bits of a
// counter difference each.
using TTickSeries = std::vector<std::uint32_t>;

class TBodyWriter;

struct TInstrPattern {
  std::int32_t Len;       // bytes in Code, a whole multiple of InstrLen
  std::int32_t InstrLen;  // bytes per instruction; every instruction of a pattern has this length
  const std::uint8_t* Code;
  // Where a body is more than Code repeated, what writes it whole for each sample, with the data
  // block it reads (measure/body_writer.h); Code is then its unit, for show. None for the patterns
  // and the jump chains.
  const TBodyWriter* Body = nullptr;
};

// Everything that belongs to one pattern: its code, the colour of its series and its name.
struct TPatternRow {
  TInstrPattern instructions;
  TColor color;
  const char* name;  // short and human-readable, for reports
  const char* word;  // for the command line
};

namespace pattern_code {

// IA-32 machine code, 32-bit mode. No pattern writes ECX (loop counter) or ESP, and the loads
// read at most 16 bytes from ESI (the data block).
inline constexpr std::uint8_t Nop[] = {0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90};
inline constexpr std::uint8_t Sub[] = {0x29, 0xD8, 0x29, 0xCB, 0x29, 0xF2,
                                       0x29, 0xFE, 0x29, 0xEF, 0x29, 0xE5};
inline constexpr std::uint8_t Lea[] = {0x8D, 0x04, 0x03, 0x8D, 0x1C, 0x19, 0x8D, 0x14, 0x16,
                                       0x8D, 0x34, 0x37, 0x8D, 0x3C, 0x2F, 0x8D, 0x2C, 0x2C};
inline constexpr std::uint8_t Load[] = {0x8B, 0x06, 0x8B, 0x1E, 0x8B, 0x2E, 0x8B, 0x16};
inline constexpr std::uint8_t LoadDisp8[] = {0x8B, 0x46, 0x00, 0x8B, 0x5E, 0x04,
                                             0x8B, 0x6E, 0x08, 0x8B, 0x56, 0x0C};
inline constexpr std::uint8_t AddDisp32[] = {0x03, 0x86, 0x00, 0x00, 0x00, 0x00, 0x03, 0x9E,
                                             0x04, 0x00, 0x00, 0x00, 0x03, 0xAE, 0x08, 0x00,
                                             0x00, 0x00, 0x03, 0x96, 0x0C, 0x00, 0x00, 0x00};

template <std::size_t N>
constexpr TInstrPattern Instructions(const std::uint8_t (&code)[N], std::int32_t instrLen) {
  return {static_cast<std::int32_t>(N), instrLen, code};
}

}  // namespace pattern_code

// The series number k everywhere is the row number of this table.
inline constexpr std::array<TPatternRow, PatternCount> PatternTable = {{
    {pattern_code::Instructions(pattern_code::Nop, 1), 0x00FF00, "NOP (1 byte)", "nop"},  // lime
    {pattern_code::Instructions(pattern_code::Sub, 2), 0x008000, "SUB reg,reg (2 bytes)",
     "sub"},                                                                               // green
    {pattern_code::Instructions(pattern_code::Lea, 3), 0xFF0000, "LEA (3 bytes)", "lea"},  // blue
    {pattern_code::Instructions(pattern_code::Load, 2), 0x000000, "MOV load (2 bytes)",
     "load"},  // black
    {pattern_code::Instructions(pattern_code::LoadDisp8, 3), 0x00FFFF, "MOV load disp8 (3 bytes)",
     "load-disp8"},  // yellow
    {pattern_code::Instructions(pattern_code::AddDisp32, 6), 0xFFFF00, "ADD load disp32 (6 bytes)",
     "add-disp32"},  // aqua
}};

namespace pattern_code {

template <typename TField>
constexpr std::array<TField, PatternCount> Column(TField TPatternRow::*field) {
  std::array<TField, PatternCount> column{};
  for (int k = 0; k < PatternCount; ++k) column[k] = PatternTable[k].*field;
  return column;
}

}  // namespace pattern_code

// Views of PatternTable by column.
inline constexpr std::array<TInstrPattern, PatternCount> Patterns =
    pattern_code::Column(&TPatternRow::instructions);
inline constexpr std::array<TColor, PatternCount> SeriesColors =
    pattern_code::Column(&TPatternRow::color);

}  // namespace trellion
