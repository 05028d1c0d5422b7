#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "measure/patterns.h"
#include "measure/sweep.h"

namespace trellion {

// Chains of taken jumps, measured as loop bodies beside the instruction patterns: a body of N
// jump sites, each jumping to the next, the last to the loop's tail. Every byte between sites is
// INT3, so that a jump that lands wrong traps instead of running on.
enum class TJumpFamily {
  Jumps,  // site i at i × spacing
  Pages,  // site i in page i, at (i × 64) mod 4096, so that the sites do not share a cache set
};

struct TJumpSeries {
  TJumpFamily family;
  int spacingBytes;  // between sites; a page for the page chain
};

constexpr int PageChainBytes = 4096;
constexpr std::array<TJumpSeries, 6> JumpSeriesTable = {{{TJumpFamily::Jumps, 4},
                                                         {TJumpFamily::Jumps, 8},
                                                         {TJumpFamily::Jumps, 16},
                                                         {TJumpFamily::Jumps, 32},
                                                         {TJumpFamily::Jumps, 64},
                                                         {TJumpFamily::Pages, PageChainBytes}}};

// A run holds six series, as it holds six patterns: series k is row k of this table.
static_assert(JumpSeriesTable.size() == PatternCount);

constexpr int DefaultMaxJumps = 65536;
constexpr int MaxJumps = 65536;
constexpr int MaxPageJumps = 16384;  // 64 MiB of pages

// "4-byte jumps", "page chain": short and human-readable, for reports.
std::string JumpSeriesName(const TJumpSeries& series);
// "jumps" or "pages", as reports name the family.
const char* JumpFamilyWord(TJumpFamily family);

// The family a report names by JumpFamilyWord, if any.
std::optional<TJumpFamily> JumpFamilyNamed(std::string_view word);
// The row of JumpSeriesTable of a family and spacing, if there is one.
std::optional<int> JumpSeriesIndex(TJumpFamily family, std::int64_t spacingBytes);
// The spacings a family takes, in the order of JumpSeriesTable.
std::vector<int> SpacingsOf(TJumpFamily family);

// The most jumps `series` takes of a run of up to `maxJumps`: the page chain stops at
// MaxPageJumps.
int SeriesMaxJumps(const TJumpSeries& series, int maxJumps);

// The bytes a chain repeats: one site for jumps (EB rel8 at 4-byte spacing, else E9 rel32), or
// the 64 pages after which the page chain's sites return to the same offset.
std::vector<std::uint8_t> ChainUnit(const TJumpSeries& series);

// The body of `jumps` sites: where site `jumps` would stand, which is where the tail goes.
std::int32_t ChainBodyBytes(const TJumpSeries& series, int jumps);

// The chain as a pattern for the kernel builder, whose one "instruction" is a whole unit; it
// points into `unit`, which must outlive it. Follows every jump of the unit first and throws
// std::logic_error, naming the site, where one lands anywhere but on the next site or the unit's
// end (the next unit's first site), so that a wrong chain never runs.
TInstrPattern ChainPattern(const TJumpSeries& series, const std::vector<std::uint8_t>& unit);

// Jump counts from 1 to SeriesMaxJumps(series, maxJumps), `perOctave` to a doubling (whole
// doublings exactly, repeats dropped), as samples of the chain: its body, `jumps` instructions
// (the jumps; the tail is the loop's own) and TimedIterations. Throws std::invalid_argument for
// a maxJumps outside 1 to MaxJumps.
TSweep JumpSweep(const TJumpSeries& series, int maxJumps, int perOctave);

// What the counts of a jump run's chains say of how it was made: the most jumps it reached (its
// longest chain but the page chain, which stops early; the page chain's where it is alone) and
// the least counts per doubling that make every chain's counts; 0 where none does.
struct TJumpRunShape {
  int maxJumps = 0;
  int perOctave = 0;
};
TJumpRunShape JumpRunShape(std::span<const TSweep> sweeps);  // by series, empty where not measured

// The sweep of the chain that spans the most code in a run of up to `maxJumps`.
TSweep LongestJumpSweep(int maxJumps, int perOctave);

// The sample of `jumps` jumps of `series`. Throws std::invalid_argument outside 1 to the most
// the series takes.
TSweepSample JumpSample(const TJumpSeries& series, std::int64_t jumps);

}  // namespace trellion
