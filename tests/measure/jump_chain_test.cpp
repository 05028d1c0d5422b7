#include "measure/jump_chain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "measure/kernel.h"

namespace trellion {
namespace {

std::string SeriesName(const TJumpSeries& series) {
  return (series.family == TJumpFamily::Pages ? "pages, " : "jumps, ") +
         std::to_string(series.spacingBytes) + " bytes";
}

// Follows the chain in `code` from the body's first byte: the offsets of the sites it jumps from,
// until it leaves the body or has made `limit` jumps.
std::vector<int> FollowChain(const std::vector<std::uint8_t>& code, int bodyEnd, int limit) {
  std::vector<int> sites;
  int at = KernelBodyOffset;
  while (at < bodyEnd && static_cast<int>(sites.size()) < limit) {
    sites.push_back(at);
    if (code[at] == 0xEB) {
      at += 2 + static_cast<std::int8_t>(code[at + 1]);
    } else if (code[at] == 0xE9) {
      std::int32_t distance = 0;
      std::memcpy(&distance, &code[at + 1], 4);
      at += 5 + distance;
    } else {
      ADD_FAILURE() << "no jump at " << at;
      break;
    }
  }
  sites.push_back(at);
  return sites;
}

// The bytes of each chain's first sites, and the INT3 between them.
TEST(JumpChain, SitesHoldTheirJumpsAndEveryOtherByteIsInt3) {
  const struct {
    int series;
    int at;  // in the unit
    std::vector<std::uint8_t> bytes;
  } rows[] = {
      {0, 0, {0xEB, 0x02, 0xCC, 0xCC}},
      {1, 0, {0xE9, 0x03, 0x00, 0x00, 0x00, 0xCC, 0xCC, 0xCC}},
      {4, 0, {0xE9, 0x3B, 0x00, 0x00, 0x00, 0xCC}},
      // Page 0's site jumps to page 1's, 64 bytes further into its page: 4096 + 64 - 5.
      {5, 0, {0xE9, 0x3B, 0x10, 0x00, 0x00, 0xCC}},
      {5, 4096 + 63, {0xCC, 0xE9, 0x3B, 0x10, 0x00, 0x00, 0xCC}},
      // The 64th page's site jumps to the next unit's first, at its page's start: 4096 - 63 x 64
      // - 5 bytes on.
      {5, 63 * 4096 + 63 * 64, {0xE9, 0x3B, 0x00, 0x00, 0x00, 0xCC}},
  };
  for (const auto& row : rows) {
    const std::vector<std::uint8_t> unit = ChainUnit(JumpSeriesTable[row.series]);
    const std::vector<std::uint8_t> actual(unit.begin() + row.at,
                                           unit.begin() + row.at + row.bytes.size());
    EXPECT_EQ(actual, row.bytes) << SeriesName(JumpSeriesTable[row.series]) << " at " << row.at;
  }
}

// The kernel of `jumps` sites, written after the kernels of `before` as a pass would leave it,
// runs its chain site by site into the tail, with INT3 on every other byte of the body, and the
// tail jumps back to the first site; in both kernel forms.
TEST(JumpChain, EverySiteJumpsToTheNextAndTheLastToTheTail) {
  for (const TKernelForm* formOf : AllKernelForms()) {
    const TKernelForm& form = *formOf;
    for (const TJumpSeries& series : JumpSeriesTable) {
      const std::vector<std::uint8_t> unit = ChainUnit(series);
      const TInstrPattern pattern = ChainPattern(series, unit);
      for (const std::vector<int>& counts :
           std::vector<std::vector<int>>{{1}, {3}, {65}, {70, 5}, {2, 130, 64}}) {
        TSweep sweep;
        for (int jumps : counts) sweep.push_back({ChainBodyBytes(series, jumps), jumps, 10});
        const int jumps = counts.back();
        const int bodyEnd = KernelBodyOffset + ChainBodyBytes(series, jumps);
        std::vector<std::uint8_t> code(
            static_cast<std::size_t>(LargestBody(sweep) + form.Slack() + PageChainBytes));
        WriteKernel(pattern, sweep, static_cast<int>(sweep.size()) - 1, 0x1000, code, form);
        const std::string name = std::string(form.name) + ", " + SeriesName(series) + ", " +
                                 std::to_string(jumps) + " jumps";

        const std::vector<int> sites = FollowChain(code, bodyEnd, jumps + 1);
        ASSERT_EQ(sites.size(), static_cast<std::size_t>(jumps + 1)) << name;
        EXPECT_EQ(sites.back(), bodyEnd) << name << ": the last jump lands on the tail";
        for (int i = 0; i < jumps; ++i) {
          const int expected = KernelBodyOffset + ChainBodyBytes(series, i);
          EXPECT_EQ(sites[i], expected) << name << ", site " << i;
        }
        const int siteBytes = series.spacingBytes < 5 ? 2 : 5;
        const auto int3 = std::count(code.begin() + KernelBodyOffset, code.begin() + bodyEnd, 0xCC);
        EXPECT_EQ(int3, bodyEnd - KernelBodyOffset - jumps * siteBytes) << name;
        // The tail up to its jump's distance, which the kernel fills in.
        EXPECT_TRUE(std::equal(form.tail.begin(), form.tail.begin() + form.jumpDistanceAt,
                               code.begin() + bodyEnd))
            << name;
        std::int32_t back = 0;
        std::memcpy(&back, &code[bodyEnd + form.jumpDistanceAt], 4);
        EXPECT_EQ(bodyEnd + form.jumpEndAt + back, KernelBodyOffset) << name << ": the loop's jump";
      }
    }
  }
}

TEST(JumpChain, CountsAreLogSpacedAndBodiesFollowThem) {
  const TSweep sweep = JumpSweep(JumpSeriesTable[0], 16, 2);
  std::vector<int> counts, bodies;
  for (const TSweepSample& sample : sweep) {
    counts.push_back(sample.instructions);
    bodies.push_back(sample.bodyBytes);
    EXPECT_EQ(sample.iterations, TimedIterations);
  }
  EXPECT_EQ(counts, (std::vector<int>{1, 2, 3, 4, 6, 8, 11, 16}));
  EXPECT_EQ(bodies, (std::vector<int>{4, 8, 12, 16, 24, 32, 44, 64}));
  // Page i sits 64 bytes further into its page than page i - 1, and 64 pages come round.
  EXPECT_EQ(ChainBodyBytes(JumpSeriesTable[5], 1), 4096 + 64);
  EXPECT_EQ(ChainBodyBytes(JumpSeriesTable[5], 64), 64 * 4096);
  EXPECT_EQ(JumpSweep(JumpSeriesTable[5], MaxPageJumps, 8).back().bodyBytes, 64 << 20);
  EXPECT_EQ(JumpSweep(JumpSeriesTable[1], DefaultMaxJumps, 8).back().instructions, 65536);

  EXPECT_THROW(JumpSweep(JumpSeriesTable[0], 0, 8), std::invalid_argument);
  EXPECT_THROW(JumpSweep(JumpSeriesTable[5], MaxJumps + 1, 8), std::invalid_argument);
  EXPECT_EQ(JumpSweep(JumpSeriesTable[5], MaxJumps, 8).back().instructions, MaxPageJumps)
      << "the page chain stops at 64 MiB";
  EXPECT_THROW(JumpSample(JumpSeriesTable[5], MaxPageJumps + 1), std::invalid_argument);
  EXPECT_THROW(JumpSweep(JumpSeriesTable[0], 16, 0), std::invalid_argument);
}

// A unit whose jump lands anywhere but on the next site is refused before it is built into a
// kernel: the first site, a later page's site, and a short jump.
TEST(JumpChain, AWrongDisplacementIsRefusedBeforeAnythingRuns) {
  struct TPlant {
    int series;
    int byte;  // of the unit, changed by +1
    const char* site;
  };
  for (const TPlant& plant : {TPlant{0, 1, "site 0 "}, TPlant{2, 2, "site 0 "},
                              TPlant{5, 37 * 4096 + 37 * 64 + 1, "site 37 "}}) {
    const TJumpSeries& series = JumpSeriesTable[plant.series];
    std::vector<std::uint8_t> unit = ChainUnit(series);
    EXPECT_NO_THROW(ChainPattern(series, unit)) << SeriesName(series);
    ++unit[plant.byte];
    try {
      ChainPattern(series, unit);
      ADD_FAILURE() << SeriesName(series) << ": a wrong jump was taken";
    } catch (const std::logic_error& error) {
      EXPECT_NE(std::string(error.what()).find(plant.site), std::string::npos) << error.what();
    }
  }
}

// The chains run, in every kernel form this machine runs: a jump that landed wrong would trap on
// INT3 and end the test.
TEST(JumpChain, RunsInEveryFormThatRunsHere) {
  for (const TKernelForm* form : AllKernelForms()) {
    if (!form->runsHere()) continue;
    for (const TJumpSeries& series : JumpSeriesTable) {
      const std::vector<std::uint8_t> unit = ChainUnit(series);
      const TSweep sweep = JumpSweep(series, 256, 2);
      TTickSeries ticks;
      MeasurePass(*form, ChainPattern(series, unit), sweep, ticks);
      ASSERT_EQ(ticks.size(), sweep.size());
      for (std::size_t i = 0; i < ticks.size(); ++i) {
        EXPECT_GT(ticks[i], 0u) << form->label << ", " << SeriesName(series) << ", "
                                << sweep[i].instructions << " jumps";
      }
    }
  }
}

}  // namespace
}  // namespace trellion
