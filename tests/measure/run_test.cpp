#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "measure/run.h"

namespace trellion {
namespace {

TEST(MergeMinimum, KeepsTheSmallerUnsignedCountAndTreatsZeroAsNoValue) {
  struct Row {
    const char* name;
    std::uint32_t stored;
    std::uint32_t fresh;
    std::uint32_t merged;
  };
  const Row rows[] = {
      {"fresh smaller", 500, 400, 400},
      {"stored smaller", 400, 500, 400},
      {"equal", 7, 7, 7},
      {"stored zero takes fresh", 0, 900, 900},
      {"compare unsigned above 2^31", 0x80000010u, 0x7FFFFFF0u, 0x7FFFFFF0u},
      {"huge fresh loses", 12, 0xFFFFFFFFu, 12},
  };
  for (const Row& row : rows) {
    TTickSeries stored{};
    TTickSeries fresh{};
    stored[100] = row.stored;
    fresh[100] = row.fresh;
    MergeMinimum(stored, fresh);
    EXPECT_EQ(stored[100], row.merged) << row.name;
  }
}

class MeasureRunTest : public testing::Test {
 protected:
  void SetUp() override { ResetResultStore(); }
  void TearDown() override { ResetResultStore(); }

  struct Call {
    int pattern;
    std::int32_t memSize;
    TKernelFormId form;
  };

  // A pass that records what it saw and returns counts depending on pattern and call number.
  TPassFunction fakePass() {
    return [this](const TKernelForm& form, const std::uint8_t* code, std::int32_t, std::int32_t,
                  TTickSeries& T) {
      int k = 0;
      while (Patterns[k].Code != code) ++k;
      calls.push_back({k, MemSize, form.id});
      rowAtPassStart.push_back(Results[k]);
      for (int i = 0; i < SampleCount; ++i) {
        T[i] = static_cast<std::uint32_t>(calls.size() % 2 ? 1000 + i : 1500 - i);
      }
    };
  }

  std::vector<Call> calls;
  std::vector<TTickSeries> rowAtPassStart;
};

TEST_F(MeasureRunTest, MeasuresEveryPatternTwiceAndKeepsTheMinimum) {
  Results[3].fill(1);  // a previous run's row is cleared before its pattern is measured again
  HasResults[3] = true;
  std::vector<TPassReport> reports;
  MeasureRun(
      4, DefaultPassesPerPattern, X86_64Kernels,
      [&](const TPassReport& r) { reports.push_back(r); }, fakePass());

  EXPECT_EQ(MemSize, 4096);
  ASSERT_EQ(calls.size(), 12u);
  ASSERT_EQ(reports.size(), 12u);
  for (std::size_t c = 0; c < calls.size(); ++c) {
    const int k = static_cast<int>(c / 2);
    EXPECT_EQ(calls[c].pattern, k);
    EXPECT_EQ(calls[c].form, TKernelFormId::X86_64);
    EXPECT_EQ(reports[c].pattern, k);
    EXPECT_EQ(reports[c].pass, static_cast<int>(c % 2) + 1);
    if (c % 2 == 0) {
      EXPECT_EQ(rowAtPassStart[c], TTickSeries{}) << "row " << k << " not cleared";
    }
  }
  for (int k = 0; k < PatternCount; ++k) {
    EXPECT_TRUE(HasResults[k]);
    EXPECT_EQ(ResultKernelForms[k], TKernelFormId::X86_64);
    for (int i = 0; i < SampleCount; ++i) {
      ASSERT_EQ(Results[k][i], static_cast<std::uint32_t>(std::min(1000 + i, 1500 - i)));
    }
  }
}

TEST_F(MeasureRunTest, ANestedRunChangesTheMemorySizeOfTheOuterRunsLaterPasses) {
  bool nested = false;
  MeasureRun(
      8, 2, Ia32Kernels,
      [&](const TPassReport& report) {
        if (report.pattern == 1 && report.pass == 1 && !nested) {
          nested = true;
          MeasureRun(256, 2, X86_64Kernels, nullptr, fakePass());
        }
      },
      fakePass());
  // Outer: 3 passes at 8 KB, then the nested run's 12 at 256 KB, then the outer goes on at 256 KB.
  ASSERT_EQ(calls.size(), 24u);
  for (std::size_t c = 0; c < calls.size(); ++c) {
    EXPECT_EQ(calls[c].memSize, c < 3 ? 8192 : 262144) << "call " << c;
  }
  EXPECT_EQ(calls[3].pattern, 0);   // the nested run starts from pattern 0
  EXPECT_EQ(calls[15].pattern, 1);  // then the outer run's second pass of pattern 1
  // Each run measures with its own form; the rows say which measured them last.
  EXPECT_EQ(calls[2].form, TKernelFormId::Ia32);
  EXPECT_EQ(calls[3].form, TKernelFormId::X86_64);
  EXPECT_EQ(calls[15].form, TKernelFormId::Ia32);
  EXPECT_EQ(ResultKernelForms[0], TKernelFormId::X86_64);
  EXPECT_EQ(ResultKernelForms[1], TKernelFormId::Ia32);
}

TEST_F(MeasureRunTest, AFailingPassEndsTheRunAndKeepsWhatWasMerged) {
  HasResults[2] = true;  // from an earlier run
  Results[2].fill(77);
  int passes = 0;
  auto failOnFifth = [&](const TKernelForm& form, const std::uint8_t* code, std::int32_t instrLen,
                         std::int32_t len, TTickSeries& T) {
    if (++passes == 5) throw std::runtime_error("Out of memory");
    fakePass()(form, code, instrLen, len, T);
  };
  int hooks = 0;
  EXPECT_THROW(MeasureRun(
                   4, 2, X86_64Kernels, [&](const TPassReport&) { ++hooks; }, failOnFifth),
               std::runtime_error);
  EXPECT_EQ(hooks, 4);
  EXPECT_TRUE(HasResults[0]);
  EXPECT_TRUE(HasResults[1]);
  EXPECT_TRUE(HasResults[2]);            // kept from the earlier run
  EXPECT_EQ(Results[2], TTickSeries{});  // cleared, and no pass reached it
  EXPECT_FALSE(HasResults[3]);
  EXPECT_EQ(Results[1][0], 1000u);
}

}  // namespace
}  // namespace trellion
