#include "measure/jump_chain.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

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

std::string JumpSeriesName(const TJumpSeries& series) {
  if (series.family == TJumpFamily::Pages) return "page chain";
  return std::to_string(series.spacingBytes) + "-byte jumps";
}

const char* JumpFamilyWord(TJumpFamily family) {
  return family == TJumpFamily::Pages ? "pages" : "jumps";
}

std::optional<TJumpFamily> JumpFamilyNamed(std::string_view word) {
  for (const TJumpFamily family : {TJumpFamily::Jumps, TJumpFamily::Pages}) {
    if (word == JumpFamilyWord(family)) return family;
  }
  return std::nullopt;
}

std::optional<int> JumpSeriesIndex(TJumpFamily family, std::int64_t spacingBytes) {
  for (std::size_t k = 0; k < JumpSeriesTable.size(); ++k) {
    if (JumpSeriesTable[k].family == family && JumpSeriesTable[k].spacingBytes == spacingBytes) {
      return static_cast<int>(k);
    }
  }
  return std::nullopt;
}

std::vector<int> SpacingsOf(TJumpFamily family) {
  std::vector<int> spacings;
  for (const TJumpSeries& series : JumpSeriesTable) {
    if (series.family == family) spacings.push_back(series.spacingBytes);
  }
  return spacings;
}

int SeriesMaxJumps(const TJumpSeries& series, int maxJumps) {
  return series.family == TJumpFamily::Pages ? std::min(maxJumps, MaxPageJumps) : maxJumps;
}

TInstrPattern ChainPattern(const TJumpSeries& series, const std::vector<std::uint8_t>& unit) {
  const auto bytes = static_cast<std::int64_t>(unit.size());
  const int sites = series.family == TJumpFamily::Pages ? PagesPerUnit : 1;
  if (bytes != ChainBodyBytes(series, sites)) {
    throw std::logic_error("a unit of " + JumpSeriesName(series) + " has " + std::to_string(bytes) +
                           " bytes, not " + std::to_string(ChainBodyBytes(series, sites)));
  }
  for (int i = 0; i < sites; ++i) {
    const std::int64_t at = ChainBodyBytes(series, i);
    std::int64_t target = -1;
    if (unit[at] == JumpShort) {
      target = at + 2 + static_cast<std::int8_t>(unit[at + 1]);
    } else if (unit[at] == JumpNear && at + 5 <= bytes) {
      std::uint32_t distance = 0;
      for (int byte = 0; byte < 4; ++byte)
        distance |= std::uint32_t{unit[at + 1 + byte]} << (8 * byte);
      target = at + 5 + static_cast<std::int32_t>(distance);
    }
    if (target != ChainBodyBytes(series, i + 1)) {
      throw std::logic_error("site " + std::to_string(i) + " of " + JumpSeriesName(series) +
                             " at byte " + std::to_string(at) +
                             " does not jump to the next site, " +
                             std::to_string(ChainBodyBytes(series, i + 1)));
    }
  }
  return {static_cast<std::int32_t>(bytes), static_cast<std::int32_t>(bytes), unit.data()};
}

TSweep JumpSweep(const TJumpSeries& series, int maxJumps, int perOctave) {
  if (maxJumps < 1 || maxJumps > MaxJumps) {
    throw std::invalid_argument("a chain takes 1 to " + std::to_string(MaxJumps) + " jumps, not " +
                                std::to_string(maxJumps));
  }
  TSweep sweep;
  for (const std::int64_t jumps : LogSpaced(1, SeriesMaxJumps(series, maxJumps), perOctave)) {
    if (!sweep.empty() && jumps <= sweep.back().instructions) continue;
    sweep.push_back(JumpSample(series, jumps));
  }
  return sweep;
}

TSweep LongestJumpSweep(int maxJumps, int perOctave) {
  TSweep longest;
  for (const TJumpSeries& series : JumpSeriesTable) {
    TSweep sweep = JumpSweep(series, maxJumps, perOctave);
    if (LargestBody(sweep) > LargestBody(longest)) longest = std::move(sweep);
  }
  return longest;
}

TSweepSample JumpSample(const TJumpSeries& series, std::int64_t jumps) {
  const int most = SeriesMaxJumps(series, MaxJumps);
  if (jumps < 1 || jumps > most) {
    throw std::invalid_argument(JumpSeriesName(series) + " takes 1 to " + std::to_string(most) +
                                " jumps, not " + std::to_string(jumps));
  }
  const auto count = static_cast<int>(jumps);
  return {ChainBodyBytes(series, count), count, TimedIterations};
}

TJumpRunShape JumpRunShape(std::span<const TSweep> sweeps) {
  TJumpRunShape shape;
  for (std::size_t k = 0; k < sweeps.size() && k < JumpSeriesTable.size(); ++k) {
    if (sweeps[k].empty()) continue;
    const bool pages = JumpSeriesTable[k].family == TJumpFamily::Pages;
    if (!pages || shape.maxJumps == 0) {
      shape.maxJumps = std::max(shape.maxJumps, sweeps[k].back().instructions);
    }
  }
  if (shape.maxJumps < 1 || shape.maxJumps > MaxJumps) return shape;
  for (int n = MinPerOctave; n <= MaxPerOctave && shape.perOctave == 0; ++n) {
    bool fits = true;
    for (std::size_t k = 0; k < sweeps.size() && k < JumpSeriesTable.size() && fits; ++k) {
      fits = sweeps[k].empty() || JumpSweep(JumpSeriesTable[k], shape.maxJumps, n) == sweeps[k];
    }
    if (fits) shape.perOctave = n;
  }
  return shape;
}

}  // namespace trellion
