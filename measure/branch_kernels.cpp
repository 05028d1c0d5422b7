#include "measure/branch_kernels.h"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include "measure/body_writer.h"

namespace trellion {
namespace {

constexpr std::uint8_t Int3 = 0xCC;

// Puts `bytes` at `at` of `to`, and a little-endian 32-bit value.
void Put(std::span<std::uint8_t> to, std::int64_t at, std::initializer_list<std::uint8_t> bytes) {
  std::copy(bytes.begin(), bytes.end(), to.begin() + at);
}
void Put32(std::span<std::uint8_t> to, std::int64_t at, std::int64_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  for (int byte = 0; byte < 4; ++byte)
    to[at + byte] = static_cast<std::uint8_t>(bits >> (8 * byte));
}
// A near jump or call's rel32 at `at` (its opcode before it, `length` bytes long) to `target`.
void PutRel32(std::span<std::uint8_t> to, std::int64_t at, std::int64_t opcodeAt, int length,
              std::int64_t target) {
  Put32(to, at, target - (opcodeAt + length));
}

// Return stack: a lead that calls the first unit and, once every call has returned, jumps to the
// tail; then units of a call to the next and a return.
constexpr int CallLeadBytes = 16;
constexpr int CallUnitBytes = 8;
constexpr std::uint8_t CallUnit[CallUnitBytes] = {0xE8, 0x03, 0x00, 0x00, 0x00, 0xC3, Int3, Int3};

class TReturnStackBody final : public TBodyWriter {
 public:
  std::int32_t DataBytes(const TSweepSample&) const override { return 0; }
  void Write(const TSweepSample& sample, std::uint32_t, std::span<std::uint8_t> body,
             std::span<std::uint8_t>) const override {
    const int depth = sample.instructions;
    std::fill(body.begin(), body.end(), Int3);
    Put(body, 0, {0xE8});  // call the first unit, the outermost call
    PutRel32(body, 1, 0, 5, CallLeadBytes);
    Put(body, 5, {0xE9});  // jmp to the tail, where that call returns
    PutRel32(body, 6, 5, 5, static_cast<std::int64_t>(body.size()));
    for (int unit = 0; unit + 1 < depth; ++unit) {
      std::copy(std::begin(CallUnit), std::end(CallUnit),
                body.begin() + CallLeadBytes + unit * CallUnitBytes);
    }
    body[CallLeadBytes + (depth - 1) * CallUnitBytes] = 0xC3;  // the innermost returns at once
  }
};

// Indirect targets: a lead that selects the table's first column, the sites, and an end that
// turns to the second column and goes round again, or on to the tail.
constexpr int IndirectLeadBytes = 2;
constexpr int IndirectSiteBytes = 12;
constexpr int IndirectEndBytes = 10;
constexpr int IndirectSecondTargetAt = 11;  // in a site: the NOP before the next site
constexpr int TableRowBytes = 8;            // a site's two targets, 32 bits each
constexpr std::uint8_t IndirectSite[IndirectSiteBytes] = {
    0x8B, 0x87, 0x00, 0x00, 0x00, 0x00,  // mov eax, [edi + 8 × site]
    0xFF, 0xE0,                          // jmp eax
    Int3, Int3, Int3,                    //
    0x90,                                // the second target: nop, on into the next site
};

class TIndirectTargetsBody final : public TBodyWriter {
 public:
  std::int32_t DataBytes(const TSweepSample& sample) const override {
    return sample.instructions / 2 * TableRowBytes;
  }
  void Write(const TSweepSample& sample, std::uint32_t bodyAddress, std::span<std::uint8_t> body,
             std::span<std::uint8_t> data) const override {
    const int sites = sample.instructions / 2;
    Put(body, 0, {0x89, 0xF7});  // mov edi, esi: the first column
    for (int site = 0; site < sites; ++site) {
      const int at = IndirectLeadBytes + site * IndirectSiteBytes;
      std::copy(std::begin(IndirectSite), std::end(IndirectSite), body.begin() + at);
      Put32(body, at + 2, site * TableRowBytes);
      Put32(data, site * TableRowBytes, bodyAddress + at + IndirectSiteBytes);
      Put32(data, site * TableRowBytes + 4, bodyAddress + at + IndirectSecondTargetAt);
    }
    const int end = IndirectLeadBytes + sites * IndirectSiteBytes;
    // btc edi, 2: the data block is page-aligned, so bit 2 says which column, and the carry
    // which column it was; jnc: after the first column, round again through the second.
    Put(body, end, {0x0F, 0xBA, 0xFF, 0x02, 0x0F, 0x83});
    PutRel32(body, end + 6, end + 4, 6, IndirectLeadBytes);
  }
};

// Conditional branches: a JZ at the start of each spacing; the first spacing begins with
// XOR EAX,EAX, as nothing before the body leaves ZF known.
template <int Spacing>
constexpr std::array<std::uint8_t, Spacing> ConditionalUnit() {
  std::array<std::uint8_t, Spacing> unit{};
  for (auto& byte : unit) byte = Int3;
  unit[0] = 0x74;  // jz rel8, to the next spacing
  unit[1] = Spacing - 2;
  return unit;
}
constexpr auto ConditionalUnit4 = ConditionalUnit<4>();
constexpr auto ConditionalUnit8 = ConditionalUnit<8>();
constexpr auto ConditionalUnit16 = ConditionalUnit<16>();

class TConditionalBody final : public TBodyWriter {
 public:
  constexpr explicit TConditionalBody(int spacing) : spacing_(spacing) {}
  std::int32_t DataBytes(const TSweepSample&) const override { return 0; }
  void Write(const TSweepSample& sample, std::uint32_t, std::span<std::uint8_t> body,
             std::span<std::uint8_t>) const override {
    std::fill(body.begin(), body.end(), Int3);
    for (int branch = 0; branch < sample.instructions; ++branch) {
      Put(body, branch * spacing_, {0x74, static_cast<std::uint8_t>(spacing_ - 2)});
    }
    Put(body, 0, {0x31, 0xC0, 0x74, static_cast<std::uint8_t>(spacing_ - 4)});  // xor eax, eax
  }

 private:
  int spacing_;
};

// Direction history: the loop, then a jump over one INT3 per outcome of the period.
constexpr int DirectionLoopBytes = 25;
constexpr std::uint8_t DirectionLoop[DirectionLoopBytes] = {
    0x31, 0xD2,                    // 0:  xor edx, edx: the first outcome
    0x80, 0x3C, 0x16, 0x00,        // 2:  cmp byte [esi + edx], 0
    0x74, 0x02,                    // 6:  jz 10: the branch whose directions repeat
    0x31, 0xC0,                    // 8:  xor eax, eax: its not-taken path
    0xFF, 0xC2,                    // 10: inc edx (42h is a REX prefix in 64-bit mode)
    0x81, 0xFA, 0x00, 0x00, 0x00,  // 12: cmp edx, imm32 (the period)
    0x00,                          //
    0x72, 0xEE,                    // 18: jb 2
    0xE9, 0x00, 0x00, 0x00, 0x00,  // 20: jmp rel32, over the INT3 to the tail
};

// The direction of outcome i of every period, taken (0) or not (1): the top bit of a SplitMix64
// step, a fixed sequence that no short history predicts.
std::uint8_t Direction(std::uint64_t i) {
  std::uint64_t z = (i + 1) * 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return static_cast<std::uint8_t>((z ^ (z >> 31)) >> 63);
}

class TDirectionHistoryBody final : public TBodyWriter {
 public:
  std::int32_t DataBytes(const TSweepSample& sample) const override { return sample.instructions; }
  void Write(const TSweepSample& sample, std::uint32_t, std::span<std::uint8_t> body,
             std::span<std::uint8_t> data) const override {
    const int period = sample.instructions;
    std::fill(body.begin(), body.end(), Int3);
    std::copy(std::begin(DirectionLoop), std::end(DirectionLoop), body.begin());
    Put32(body, 14, period);
    Put32(body, 21, period);  // from the end of the loop over the period's INT3
    for (int i = 0; i < period; ++i) data[i] = Direction(static_cast<std::uint64_t>(i));
  }
};

const TReturnStackBody ReturnStackBody;
const TIndirectTargetsBody IndirectTargetsBody;
const TConditionalBody ConditionalBody4(4);
const TConditionalBody ConditionalBody8(8);
const TConditionalBody ConditionalBody16(16);
const TDirectionHistoryBody DirectionHistoryBody;

template <std::size_t N>
TInstrPattern WrittenPattern(const std::uint8_t (&unit)[N], const TBodyWriter& body) {
  return {static_cast<std::int32_t>(N), static_cast<std::int32_t>(N), unit, &body};
}
template <std::size_t N>
TInstrPattern WrittenPattern(const std::array<std::uint8_t, N>& unit, const TBodyWriter& body) {
  return {static_cast<std::int32_t>(N), static_cast<std::int32_t>(N), unit.data(), &body};
}

int CountsPerStep(const TBranchSeries& series) {
  return series.family == TBranchFamily::IndirectTargets ? 2 : 1;
}

}  // namespace

std::string BranchSeriesName(const TBranchSeries& series) {
  switch (series.family) {
    case TBranchFamily::ReturnStack:
      return "return stack";
    case TBranchFamily::IndirectTargets:
      return "indirect targets";
    case TBranchFamily::Conditional:
      return std::to_string(series.spacingBytes) + "-byte conditional branches";
    case TBranchFamily::DirectionHistory:
      return "direction history";
  }
  throw std::logic_error("a branch series of no family");
}

const char* BranchFamilyWord(TBranchFamily family) {
  switch (family) {
    case TBranchFamily::ReturnStack:
      return "calls";
    case TBranchFamily::IndirectTargets:
      return "pairs";
    case TBranchFamily::Conditional:
      return "branches";
    case TBranchFamily::DirectionHistory:
      return "outcomes";
  }
  throw std::logic_error("a branch family of no name");
}

std::optional<TBranchFamily> BranchFamilyNamed(std::string_view word) {
  for (const TBranchFamily family : {TBranchFamily::ReturnStack, TBranchFamily::IndirectTargets,
                                     TBranchFamily::Conditional, TBranchFamily::DirectionHistory}) {
    if (word == BranchFamilyWord(family)) return family;
  }
  return std::nullopt;
}

std::optional<int> BranchSeriesIndex(TBranchFamily family, std::int64_t spacingBytes) {
  for (std::size_t k = 0; k < BranchSeriesTable.size(); ++k) {
    if (BranchSeriesTable[k].family == family &&
        BranchSeriesTable[k].spacingBytes == spacingBytes) {
      return static_cast<int>(k);
    }
  }
  return std::nullopt;
}

int BranchLeastCount(const TBranchSeries& series) {
  return CountsPerStep(series);
}

std::int32_t BranchBodyBytes(const TBranchSeries& series, int count) {
  switch (series.family) {
    case TBranchFamily::ReturnStack:
      return CallLeadBytes + count * CallUnitBytes;
    case TBranchFamily::IndirectTargets:
      return IndirectLeadBytes + count / 2 * IndirectSiteBytes + IndirectEndBytes;
    case TBranchFamily::Conditional:
      return count * series.spacingBytes;
    case TBranchFamily::DirectionHistory:
      return DirectionLoopBytes + count;
  }
  throw std::logic_error("a branch series of no family");
}

TInstrPattern BranchPattern(const TBranchSeries& series) {
  switch (series.family) {
    case TBranchFamily::ReturnStack:
      return WrittenPattern(CallUnit, ReturnStackBody);
    case TBranchFamily::IndirectTargets:
      return WrittenPattern(IndirectSite, IndirectTargetsBody);
    case TBranchFamily::Conditional:
      if (series.spacingBytes == 4) return WrittenPattern(ConditionalUnit4, ConditionalBody4);
      if (series.spacingBytes == 8) return WrittenPattern(ConditionalUnit8, ConditionalBody8);
      if (series.spacingBytes == 16) return WrittenPattern(ConditionalUnit16, ConditionalBody16);
      break;
    case TBranchFamily::DirectionHistory:
      return WrittenPattern(DirectionLoop, DirectionHistoryBody);
  }
  throw std::invalid_argument("no branch kernel for " + BranchSeriesName(series));
}

TSweepSample BranchSample(const TBranchSeries& series, std::int64_t count) {
  const int least = BranchLeastCount(series);
  if (count < least || count > series.mostCount || count % CountsPerStep(series) != 0) {
    throw std::invalid_argument(BranchSeriesName(series) + " takes " + std::to_string(least) +
                                " to " + std::to_string(series.mostCount) + " " +
                                BranchFamilyWord(series.family) +
                                (least > 1 ? " in steps of " + std::to_string(least) : "") +
                                ", not " + std::to_string(count));
  }
  const auto counted = static_cast<int>(count);
  return {BranchBodyBytes(series, counted), counted, TimedIterations};
}

TSweep BranchSweep(const TBranchSeries& series, int maxCount, int perOctave) {
  const int step = CountsPerStep(series);
  if (maxCount < BranchLeastCount(series) || maxCount > series.mostCount) {
    throw std::invalid_argument(
        BranchSeriesName(series) + " reaches " + std::to_string(BranchLeastCount(series)) + " to " +
        std::to_string(series.mostCount) + " " + BranchFamilyWord(series.family) + ", not " +
        std::to_string(maxCount));
  }
  TSweep sweep;
  for (const std::int64_t steps : LogSpaced(1, maxCount / step, perOctave)) {
    if (!sweep.empty() && steps * step <= sweep.back().instructions) continue;
    sweep.push_back(BranchSample(series, steps * step));
  }
  return sweep;
}

TBranchRunShape BranchRunShape(std::span<const TSweep> sweeps) {
  TBranchRunShape shape;
  bool any = false;
  for (std::size_t k = 0; k < sweeps.size() && k < BranchSeriesTable.size(); ++k) {
    if (sweeps[k].empty()) continue;
    shape.maxCounts[k] = sweeps[k].back().instructions;
    any = true;
  }
  for (int n = MinPerOctave; any && n <= MaxPerOctave && shape.perOctave == 0; ++n) {
    bool fits = true;
    for (std::size_t k = 0; k < sweeps.size() && k < BranchSeriesTable.size() && fits; ++k) {
      if (sweeps[k].empty()) continue;
      try {
        fits = BranchSweep(BranchSeriesTable[k], shape.maxCounts[k], n) == sweeps[k];
      } catch (const std::invalid_argument&) {
        fits = false;
      }
    }
    if (fits) shape.perOctave = n;
  }
  return shape;
}

TSweep LongestBranchSweep(int perOctave) {
  TSweep longest;
  for (const TBranchSeries& series : BranchSeriesTable) {
    TSweep sweep = BranchSweep(series, series.mostCount, perOctave);
    if (LargestBody(sweep) > LargestBody(longest)) longest = std::move(sweep);
  }
  return longest;
}

}  // namespace trellion
