#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "measure/patterns.h"
#include "measure/sweep.h"

namespace trellion {

// Kernels for the branch predictor, measured as loop bodies beside the patterns and jump chains:
// each series grows one structure's load, the count, until the structure runs out. Their bodies
// are written whole for each count (TBodyWriter); every byte a correct path never runs is INT3.
enum class TBranchFamily {
  ReturnStack,      // nested calls of a depth, then as many returns
  IndirectTargets,  // indirect jumps to two targets each, told apart by the path to them
  Conditional,      // always-taken conditional branches, one every spacing bytes
  DirectionHistory  // one conditional branch whose directions repeat with a period
};

struct TBranchSeries {
  TBranchFamily family;
  int spacingBytes;  // between conditional branches; 0 for the other families
  int mostCount;     // the most the series takes, and a default run's
};

// Calls 512 deep: ten times the deepest return stack published.
constexpr int MaxCallDepth = 512;
// 32 K (site, target) pairs: ten times Zen 5's published indirect target array, and twice the
// 16 K past which it mispredicts these pairs.
constexpr int MaxTargetPairs = 32768;
// 128 K branches: twice the largest branch target buffer published.
constexpr int MaxConditionalBranches = 131072;
// A period of 128 K outcomes: Zen 5 learns periods of 12 K and has all but stopped by 64 K.
constexpr int MaxDirectionPeriod = 131072;

// Spacings of 4, 8 and 16 bytes put 16, 8 and 4 branches in a 64-byte line: the 32 KiB L1i
// holds 8 K, 4 K and 2 K of them and the op cache, where each taken branch ends an entry, 1 K,
// all well short of the BTB levels (16 K and 8 K entries on Zen 5; these chains fall from about
// 32 K branches on, as an entry holds up to two branches of a 64-byte line); the chains stay
// within a 1 MiB L2 up to 256 K, 128 K and 64 K branches, past them. A wider spacing puts one
// branch in an entry, but its chain then outgrows the L2 where it outgrows the first BTB level.
constexpr std::array<TBranchSeries, 6> BranchSeriesTable = {{
    {TBranchFamily::ReturnStack, 0, MaxCallDepth},
    {TBranchFamily::IndirectTargets, 0, MaxTargetPairs},
    {TBranchFamily::Conditional, 4, MaxConditionalBranches},
    {TBranchFamily::Conditional, 8, MaxConditionalBranches},
    {TBranchFamily::Conditional, 16, MaxConditionalBranches},
    {TBranchFamily::DirectionHistory, 0, MaxDirectionPeriod},
}};

// A run holds six series, as it holds six patterns: series k is row k of this table.
static_assert(BranchSeriesTable.size() == PatternCount);

// "return stack", "indirect targets", "4-byte conditional branches", "direction history": short
// and human-readable, for reports.
std::string BranchSeriesName(const TBranchSeries& series);
// What a family counts, as reports name it: "calls" (the depth), "pairs" ((site, target) pairs),
// "branches", "outcomes" (the period of the directions).
const char* BranchFamilyWord(TBranchFamily family);
// The family a report names by BranchFamilyWord, if any.
std::optional<TBranchFamily> BranchFamilyNamed(std::string_view word);
// The row of BranchSeriesTable of a family and spacing (0 where the family has none), if any.
std::optional<int> BranchSeriesIndex(TBranchFamily family, std::int64_t spacingBytes);

// The least count of a series: 2 pairs for the indirect targets (one site, two targets), else 1.
int BranchLeastCount(const TBranchSeries& series);

// The body of `count`: depth, pairs, branches or period. Where the loop body's cost lies:
// - return stack, 16 + 8 × depth bytes: a call to the first of depth - 1 units (E8 call the next
//   unit, C3 ret, two INT3), then the innermost C3; the outermost call returns to a jump to the
//   tail. So each iteration makes depth calls, then depth returns.
// - indirect targets, 12 + 6 × pairs bytes: per site, MOV EAX,[EDI + 8 × site]; JMP EAX; three
//   INT3; a NOP that runs on into the next site. EDI first selects the table's first column,
//   whose targets are the next sites, then (BTC EDI,2; JNC back) its second, whose targets are
//   the NOPs: each site jumps to two targets per iteration, and the target before it tells the two
//   apart in the path history. No other branch is taken, so that the sites fill the BTB only half
//   as fast as the pairs grow, and a step is the indirect predictor's.
// - conditional branches, count × spacing bytes: one 74 (JZ rel8) to the next at the start of
//   each spacing, INT3 between; the first also starts with XOR EAX,EAX, so that ZF is set.
// - direction history, 25 + period bytes: a loop over the period's bytes in the data block whose
//   JZ follows them (0 taken, 1 not), then a jump over one INT3 per outcome to the tail, so that
//   each period has a body of its own size.
std::int32_t BranchBodyBytes(const TBranchSeries& series, int count);

// The series as a pattern for the kernel machinery: a body writer (TInstrPattern::Body) and, for
// show, the unit the body repeats. Points at constant data: it lives as long as the program.
TInstrPattern BranchPattern(const TBranchSeries& series);

// Counts from the least to `maxCount`, `perOctave` to a doubling (whole doublings of the least
// exactly, repeats dropped; pairs go by sites, two pairs each), as samples of the series: its
// body, the count as `instructions` and TimedIterations. Throws std::invalid_argument for a
// maxCount outside the least to series.mostCount, or a perOctave outside MinPerOctave to
// MaxPerOctave.
TSweep BranchSweep(const TBranchSeries& series, int maxCount, int perOctave);

// The sample of `count` of `series`. Throws std::invalid_argument outside the least to
// series.mostCount, and for an odd number of pairs.
TSweepSample BranchSample(const TBranchSeries& series, std::int64_t count);

// What the counts of a branch run's series say of how it was made: the most count of each series
// (0 where not measured) and the least counts per doubling that make every series' counts; 0
// where none does.
struct TBranchRunShape {
  std::array<int, PatternCount> maxCounts{};
  int perOctave = 0;
};
TBranchRunShape BranchRunShape(std::span<const TSweep> sweeps);  // by series

// The sweep, to each series' most, of the series that spans the most code.
TSweep LongestBranchSweep(int perOctave);

}  // namespace trellion
