#include "measure/branch_kernels.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "measure/body_writer.h"
#include "measure/kernel.h"
#include "tests/measure/body_walk.h"

namespace trellion {
namespace {

constexpr std::uint32_t BodyAddress = 0x12345020;  // at KernelBodyOffset of a page
constexpr std::uint32_t DataAddress = 0x23456000;

std::string Hex(std::span<const std::uint8_t> bytes) {
  std::string text;
  char byte[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(byte, sizeof byte, i ? " %02X" : "%02X", bytes[i]);
    text += byte;
  }
  return text;
}

// The body and data block of `count` of series k, as a pass writes them.
struct TWritten {
  std::vector<std::uint8_t> body;
  std::vector<std::uint8_t> data;
};
TWritten Write(int k, int count) {
  const TBranchSeries& series = BranchSeriesTable[k];
  const TInstrPattern pattern = BranchPattern(series);
  const TSweepSample sample = BranchSample(series, count);
  TWritten written{std::vector<std::uint8_t>(sample.bodyBytes, 0xEE),
                   std::vector<std::uint8_t>(pattern.Body->DataBytes(sample), 0xEE)};
  pattern.Body->Write(sample, BodyAddress, written.body, written.data);
  return written;
}

// Each body's bytes, and its data block, by hand.
TEST(BranchKernels, BodiesHoldTheirHandWrittenBytes) {
  const struct {
    const char* name;
    int series;
    int count;
    const char* body;
    const char* data;
  } rows[] = {
      {"return stack, 1 call", 0, 1,
       "E8 0B 00 00 00 E9 0E 00 00 00 CC CC CC CC CC CC "  // call 16; jmp 24, the tail
       "C3 CC CC CC CC CC CC CC",
       ""},
      {"return stack, 3 calls", 0, 3,
       "E8 0B 00 00 00 E9 1E 00 00 00 CC CC CC CC CC CC "
       "E8 03 00 00 00 C3 CC CC E8 03 00 00 00 C3 CC CC C3 CC CC CC CC CC CC CC",
       ""},
      // Targets: the next site (body + 14) and the NOP before it (body + 13).
      {"indirect targets, 2 pairs", 1, 2,
       "89 F7 8B 87 00 00 00 00 FF E0 CC CC CC 90 0F BA FF 02 0F 83 EA FF FF FF",
       "2E 50 34 12 2D 50 34 12"},
      {"indirect targets, 4 pairs", 1, 4,
       "89 F7 8B 87 00 00 00 00 FF E0 CC CC CC 90 8B 87 08 00 00 00 FF E0 CC CC CC 90 "
       "0F BA FF 02 0F 83 DE FF FF FF",
       "2E 50 34 12 2D 50 34 12 3A 50 34 12 39 50 34 12"},
      {"4-byte conditional, 3 branches", 2, 3, "31 C0 74 00 74 02 CC CC 74 02 CC CC", ""},
      {"8-byte conditional, 2 branches", 3, 2, "31 C0 74 04 CC CC CC CC 74 06 CC CC CC CC CC CC",
       ""},
      {"16-byte conditional, 1 branch", 4, 1, "31 C0 74 0C CC CC CC CC CC CC CC CC CC CC CC CC",
       ""},
      {"direction history, period 4", 5, 4,
       "31 D2 80 3C 16 00 74 02 31 C0 FF C2 81 FA 04 00 00 00 72 EE E9 04 00 00 00 "
       "CC CC CC CC",
       "01 00 00 01"},
  };
  for (const auto& row : rows) {
    const TWritten written = Write(row.series, row.count);
    EXPECT_EQ(Hex(written.body), row.body) << row.name;
    EXPECT_EQ(Hex(written.data), row.data) << row.name;
  }
}

// The largest counts: the end of the indirect targets' body goes back over every site, and the
// direction history's loop and jump span the whole period.
TEST(BranchKernels, TheLargestBodiesReachTheirEnds) {
  const TWritten indirect = Write(1, MaxTargetPairs);
  ASSERT_EQ(indirect.body.size(), 12u + 6 * MaxTargetPairs);
  EXPECT_EQ(Hex(std::span(indirect.body).last(10)), "0F BA FF 02 0F 83 F6 FF FC FF");
  EXPECT_EQ(indirect.data.size(), 4u * MaxTargetPairs);
  const TWritten direction = Write(5, MaxDirectionPeriod);
  EXPECT_EQ(Hex(std::span(direction.body).subspan(12, 13)),
            "81 FA 00 00 02 00 72 EE E9 00 00 02 00");
  EXPECT_EQ(direction.body.size(), 25u + MaxDirectionPeriod);
}

// Every body, walked as the processor runs it, makes the calls, jumps and branches its count
// says and reaches the tail, and every byte it does not run is INT3.
TEST(BranchKernels, EveryBodyRunsItsCountAndEveryByteItSkipsIsInt3) {
  for (int k = 0; k < PatternCount; ++k) {
    const TBranchSeries& series = BranchSeriesTable[k];
    const int least = BranchLeastCount(series);
    // 52 and 53 calls: as deep as Zen 5's return stack, and one more.
    for (const int any : {least, 2 * least, 6 * least, 52, 53, 1026, series.mostCount}) {
      const int count = any / least * least;
      if (count > series.mostCount) continue;
      const std::string name = BranchSeriesName(series) + ", " + std::to_string(count);
      const TWritten written = Write(k, count);
      const TBodyWalk walk = WalkBody(written.body, BodyAddress, written.data, DataAddress);
      ASSERT_EQ(walk.fault, "") << name;
      for (std::size_t at = 0; at < written.body.size(); ++at) {
        if (!walk.ran[at]) {
          ASSERT_EQ(written.body[at], 0xCC) << name << ", byte " << at;
        }
      }
      switch (series.family) {
        case TBranchFamily::ReturnStack:
          EXPECT_EQ(walk.calls, count) << name;
          EXPECT_EQ(walk.returns, count) << name;
          EXPECT_EQ(walk.deepest, count) << name;
          break;
        case TBranchFamily::IndirectTargets:
          EXPECT_EQ(walk.indirectJumps, count) << name;
          EXPECT_EQ(walk.indirectPairs.size(), static_cast<std::size_t>(count)) << name;
          break;
        case TBranchFamily::Conditional:
          EXPECT_EQ(walk.conditionalTaken, count) << name;
          break;
        case TBranchFamily::DirectionHistory: {
          ASSERT_EQ(walk.directions.size(), static_cast<std::size_t>(count)) << name;
          for (int i = 0; i < count; ++i) {
            ASSERT_EQ(walk.directions[i], written.data[i] == 0) << name << ", outcome " << i;
          }
          break;
        }
      }
    }
  }
}

// The directions take both ways about equally, and no period shorter than the whole repeats in
// them: a short history cannot predict them.
TEST(BranchKernels, DirectionsAreBalancedAndAperiodic) {
  const std::vector<std::uint8_t> data = Write(5, MaxDirectionPeriod).data;
  int notTaken = 0;
  for (const std::uint8_t direction : data) {
    ASSERT_LE(direction, 1);
    notTaken += direction;
  }
  EXPECT_NEAR(notTaken, MaxDirectionPeriod / 2, MaxDirectionPeriod / 50);
  for (int shift = 1; shift <= 64; ++shift) {
    int same = 0;
    for (int i = 0; i + shift < 4096; ++i) same += data[i] == data[i + shift];
    EXPECT_NEAR(same, 2048, 160) << "outcomes " << shift << " apart agree too often";
  }
}

// Each pass's kernel, as the machinery writes it in both forms: the body as its writer gives it,
// and the form's tail right behind it.
TEST(BranchKernels, KernelsPutTheFormsTailBehindTheBody) {
  for (const TKernelForm* form : AllKernelForms()) {
    for (int k = 0; k < PatternCount; ++k) {
      const TBranchSeries& series = BranchSeriesTable[k];
      const TSweep sweep = BranchSweep(series, 64, 2);
      std::vector<std::uint8_t> buffer(LargestBody(sweep) + form->Slack());
      for (const int sample : {static_cast<int>(sweep.size()) - 1, 0}) {
        TSweep order = sweep;
        std::swap(order[sample], order.back());
        WriteKernel(BranchPattern(series), order, static_cast<int>(order.size()) - 1, DataAddress,
                    buffer, *form);
        const int body = sweep[sample].bodyBytes;
        const TWritten written = Write(k, sweep[sample].instructions);
        EXPECT_TRUE(
            std::equal(written.body.begin(), written.body.end(), buffer.begin() + KernelBodyOffset))
            << form->name << ", " << BranchSeriesName(series) << ", sample " << sample;
        EXPECT_TRUE(std::equal(form->tail.begin(), form->tail.begin() + form->jumpDistanceAt,
                               buffer.begin() + KernelBodyOffset + body))
            << form->name << ", " << BranchSeriesName(series) << ", sample " << sample;
      }
    }
  }
}

TEST(BranchKernels, CountsAreLogSpacedAndBodiesFollowThem) {
  const struct {
    int series;
    int maxCount;
    int perOctave;
    std::vector<int> counts;
  } rows[] = {
      {0, 16, 2, {1, 2, 3, 4, 6, 8, 11, 16}},
      // Pairs go by sites, two pairs each: 1, 2, 3, 4, 6 and 8 sites.
      {1, 17, 2, {2, 4, 6, 8, 12, 16}},
      {2, 8, 1, {1, 2, 4, 8}},
      {5, 12, 4, {1, 2, 3, 4, 5, 6, 7, 8, 10, 11}},
  };
  for (const auto& row : rows) {
    const TBranchSeries& series = BranchSeriesTable[row.series];
    std::vector<int> counts;
    std::int32_t body = 0;
    for (const TSweepSample& sample : BranchSweep(series, row.maxCount, row.perOctave)) {
      counts.push_back(sample.instructions);
      EXPECT_GT(sample.bodyBytes, body) << BranchSeriesName(series);
      EXPECT_EQ(sample.bodyBytes, BranchBodyBytes(series, sample.instructions));
      EXPECT_EQ(sample.iterations, TimedIterations);
      body = sample.bodyBytes;
    }
    EXPECT_EQ(counts, row.counts) << BranchSeriesName(series);
  }
  // The most of each series, and the longest body: 128 K branches 16 bytes apart.
  for (const TBranchSeries& series : BranchSeriesTable) {
    EXPECT_EQ(BranchSweep(series, series.mostCount, 8).back().instructions, series.mostCount);
  }
  EXPECT_EQ(LargestBody(LongestBranchSweep(8)), 2 << 20);

  const TBranchSeries& indirect = BranchSeriesTable[1];
  EXPECT_THROW(BranchSweep(indirect, 1, 8), std::invalid_argument);
  EXPECT_THROW(BranchSweep(indirect, MaxTargetPairs + 1, 8), std::invalid_argument);
  EXPECT_THROW(BranchSample(indirect, 3), std::invalid_argument);
  EXPECT_THROW(BranchSample(BranchSeriesTable[0], MaxCallDepth + 1), std::invalid_argument);
  EXPECT_THROW(BranchSample(BranchSeriesTable[5], 0), std::invalid_argument);
  EXPECT_THROW(BranchSweep(BranchSeriesTable[2], 64, 0), std::invalid_argument);
  try {
    BranchSample(indirect, 5);
    ADD_FAILURE() << "5 pairs were taken";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "indirect targets takes 2 to 32768 pairs in steps of 2, not 5");
  }
}

TEST(BranchKernels, RunShapeFollowsFromTheCounts) {
  std::array<TSweep, PatternCount> sweeps;
  for (int k = 0; k < PatternCount; ++k) {
    sweeps[k] =
        BranchSweep(BranchSeriesTable[k], k == 5 ? 1000 : BranchSeriesTable[k].mostCount, 6);
  }
  sweeps[3].clear();  // a series not measured
  TBranchRunShape shape = BranchRunShape(sweeps);
  EXPECT_EQ(shape.perOctave, 6);
  EXPECT_EQ(shape.maxCounts,
            (std::array<int, PatternCount>{MaxCallDepth, MaxTargetPairs, MaxConditionalBranches, 0,
                                           MaxConditionalBranches, 912}))
      << "the direction history's counts stop at the last on the grid";
  sweeps[0].pop_back();
  sweeps[0].push_back(BranchSample(BranchSeriesTable[0], 500));
  EXPECT_EQ(BranchRunShape(sweeps).perOctave, 0) << "a count off every grid";
  EXPECT_EQ(BranchRunShape({}).perOctave, 0);
}

TEST(BranchKernels, NamesAndWords) {
  std::vector<std::string> names;
  for (const TBranchSeries& series : BranchSeriesTable) {
    names.push_back(BranchSeriesName(series));
    EXPECT_EQ(BranchFamilyNamed(BranchFamilyWord(series.family)), series.family);
    EXPECT_EQ(BranchSeriesIndex(series.family, series.spacingBytes),
              &series - BranchSeriesTable.data());
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"return stack", "indirect targets",
                                      "4-byte conditional branches", "8-byte conditional branches",
                                      "16-byte conditional branches", "direction history"}));
  EXPECT_EQ(BranchFamilyNamed("jumps"), std::nullopt);
  EXPECT_EQ(BranchSeriesIndex(TBranchFamily::Conditional, 32), std::nullopt);
}

}  // namespace
}  // namespace trellion
