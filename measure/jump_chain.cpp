#include "measure/jump_chain.h"

#include <stdexcept>
#include <string>

namespace trellion {
namespace {

constexpr std::uint8_t Int3 = 0xCC;
constexpr std::uint8_t JumpShort = 0xEB;
constexpr std::uint8_t JumpNear = 0xE9;
constexpr int PageSiteStep = 64;
constexpr int PagesPerUnit = PageChainBytes / PageSiteStep;

// The site of page chain jump i, from the chain's start.
std::int64_t PageSite(std::int64_t i) {
  return i * PageChainBytes + (i % PagesPerUnit) * PageSiteStep;
}

// A jump at `at` in `unit` to `target`, both from the unit's start.
void PutNearJump(std::vector<std::uint8_t>& unit, std::int64_t at, std::int64_t target) {
  const auto distance = static_cast<std::uint32_t>(target - (at + 5));
  unit[at] = JumpNear;
  for (int byte = 0; byte < 4; ++byte) {
    unit[at + 1 + byte] = static_cast<std::uint8_t>(distance >> (8 * byte));
  }
}

}  // namespace

std::vector<std::uint8_t> ChainUnit(const TJumpSeries& series) {
  if (series.family == TJumpFamily::Pages) {
    std::vector<std::uint8_t> unit(static_cast<std::size_t>(PageSite(PagesPerUnit)), Int3);
    for (int i = 0; i < PagesPerUnit; ++i) PutNearJump(unit, PageSite(i), PageSite(i + 1));
    return unit;
  }
  std::vector<std::uint8_t> unit(static_cast<std::size_t>(series.spacingBytes), Int3);
  if (series.spacingBytes < 5) {
    unit[0] = JumpShort;
    unit[1] = static_cast<std::uint8_t>(series.spacingBytes - 2);
  } else {
    PutNearJump(unit, 0, series.spacingBytes);
  }
  return unit;
}

std::int32_t ChainBodyBytes(const TJumpSeries& series, int jumps) {
  if (series.family == TJumpFamily::Pages) return static_cast<std::int32_t>(PageSite(jumps));
  return jumps * series.spacingBytes;
}

TInstrPattern ChainPattern(const std::vector<std::uint8_t>& unit) {
  const auto bytes = static_cast<std::int32_t>(unit.size());
  return {bytes, bytes, unit.data()};
}

TSweep JumpSweep(const TJumpSeries& series, int maxJumps, int perOctave) {
  const int most = series.family == TJumpFamily::Pages ? MaxPageJumps : DefaultMaxJumps;
  if (maxJumps < 1 || maxJumps > most) {
    throw std::invalid_argument("a chain takes 1 to " + std::to_string(most) + " jumps, not " +
                                std::to_string(maxJumps));
  }
  TSweep sweep;
  for (const std::int64_t jumps : LogSpaced(1, maxJumps, perOctave)) {
    if (!sweep.empty() && jumps <= sweep.back().instructions) continue;
    sweep.push_back({ChainBodyBytes(series, static_cast<int>(jumps)),
                     static_cast<std::int32_t>(jumps), TimedIterations});
  }
  return sweep;
}

}  // namespace trellion
