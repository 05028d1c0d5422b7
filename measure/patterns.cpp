#include "measure/patterns.h"

namespace trellion {
namespace {

// IA-32 machine code, 32-bit mode. No pattern writes ECX (loop counter) or ESP, and the loads
// read at most 16 bytes from ESI (the data block).
constexpr std::uint8_t NopCode[] = {0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90};
constexpr std::uint8_t SubCode[] = {0x29, 0xD8, 0x29, 0xCB, 0x29, 0xF2,
                                    0x29, 0xFE, 0x29, 0xEF, 0x29, 0xE5};
constexpr std::uint8_t LeaCode[] = {0x8D, 0x04, 0x03, 0x8D, 0x1C, 0x19, 0x8D, 0x14, 0x16,
                                    0x8D, 0x34, 0x37, 0x8D, 0x3C, 0x2F, 0x8D, 0x2C, 0x2C};
constexpr std::uint8_t LoadCode[] = {0x8B, 0x06, 0x8B, 0x1E, 0x8B, 0x2E, 0x8B, 0x16};
constexpr std::uint8_t LoadDisp8Code[] = {0x8B, 0x46, 0x00, 0x8B, 0x5E, 0x04,
                                          0x8B, 0x6E, 0x08, 0x8B, 0x56, 0x0C};
constexpr std::uint8_t AddDisp32Code[] = {0x03, 0x86, 0x00, 0x00, 0x00, 0x00, 0x03, 0x9E,
                                          0x04, 0x00, 0x00, 0x00, 0x03, 0xAE, 0x08, 0x00,
                                          0x00, 0x00, 0x03, 0x96, 0x0C, 0x00, 0x00, 0x00};

template <std::size_t N>
constexpr TInstrPattern pattern(const std::uint8_t (&code)[N], std::int32_t instrLen) {
  return {static_cast<std::int32_t>(N), instrLen, code};
}

}  // namespace

const std::array<TInstrPattern, PatternCount> Patterns = {
    pattern(NopCode, 1),  pattern(SubCode, 2),       pattern(LeaCode, 3),
    pattern(LoadCode, 2), pattern(LoadDisp8Code, 3), pattern(AddDisp32Code, 6),
};

const std::array<TColor, PatternCount> SeriesColors = {
    0x00FF00,  // lime
    0x008000,  // green
    0xFF0000,  // blue
    0x000000,  // black
    0x00FFFF,  // yellow
    0xFFFF00,  // aqua
};

const std::array<const char*, PatternCount> PatternNames = {
    "NOP (1 byte)",       "SUB reg,reg (2 bytes)",    "LEA (3 bytes)",
    "MOV load (2 bytes)", "MOV load disp8 (3 bytes)", "ADD load disp32 (6 bytes)",
};

std::array<TTickSeries, PatternCount> Results{};
std::array<bool, PatternCount> HasResults{};
std::int32_t MemSize = 4096;
std::array<TKernelFormId, PatternCount> ResultKernelForms{};

void ResetResultStore() {
  Results = {};
  HasResults = {};
  MemSize = 4096;
  ResultKernelForms = {};
}

}  // namespace trellion
