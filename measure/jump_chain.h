#pragma once

#include <array>
#include <cstdint>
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

constexpr int DefaultMaxJumps = 65536;
constexpr int MaxPageJumps = 16384;  // 64 MiB of pages

// The bytes a chain repeats: one site for jumps (EB rel8 at 4-byte spacing, else E9 rel32), or
// the 64 pages after which the page chain's sites return to the same offset.
std::vector<std::uint8_t> ChainUnit(const TJumpSeries& series);

// The body of `jumps` sites: where site `jumps` would stand, which is where the tail goes.
std::int32_t ChainBodyBytes(const TJumpSeries& series, int jumps);

// The chain as a pattern for the kernel builder, whose one "instruction" is a whole unit; it
// points into `unit`, which must outlive it.
TInstrPattern ChainPattern(const std::vector<std::uint8_t>& unit);

// Jump counts from 1 to `maxJumps`, `perOctave` to a doubling (whole doublings exactly, repeats
// dropped), as samples of the chain: its body, `jumps` instructions (the jumps; the tail is the
// loop's own) and TimedIterations. Throws std::invalid_argument for counts out of range.
TSweep JumpSweep(const TJumpSeries& series, int maxJumps, int perOctave);

}  // namespace trellion
