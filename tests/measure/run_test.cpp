#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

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
      {"a later pass that read 0 is no value", 500, 0, 500},
  };
  for (const Row& row : rows) {
    TTickSeries stored(SampleCount);
    TTickSeries fresh(SampleCount);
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
    return [this](const TKernelForm& form, const TInstrPattern& pattern, const TSweep& sweep,
                  TTickSeries& T) {
      int k = 0;
      while (Patterns[k].Code != pattern.Code) ++k;
      calls.push_back({k, MemSize, form.id});
      EXPECT_EQ(sweep, LinearSweep(MemSize, pattern)) << "pattern " << k;
      rowAtPassStart.push_back(Results[k]);
      T.resize(sweep.size());
      for (int i = 0; i < SampleCount; ++i) {
        T[i] = static_cast<std::uint32_t>(calls.size() % 2 ? 1000 + i : 1500 - i);
      }
    };
  }

  std::vector<Call> calls;
  std::vector<TTickSeries> rowAtPassStart;
};

TEST_F(MeasureRunTest, MeasuresEveryPatternTwiceAndKeepsTheMinimum) {
  // A previous run's row is cleared before its pattern is measured again.
  std::fill(Results[3].begin(), Results[3].end(), 1);
  HasResults[3] = true;
  std::vector<TPassReport> reports;
  MeasureRun(
      WindowResults, 4, DefaultPassesPerPattern, X86_64Kernels,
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
      EXPECT_EQ(rowAtPassStart[c], TTickSeries(SampleCount)) << "row " << k << " not cleared";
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
      WindowResults, 8, 2, Ia32Kernels,
      [&](const TPassReport& report) {
        if (report.pattern == 1 && report.pass == 1 && !nested) {
          nested = true;
          MeasureRun(WindowResults, 256, 2, X86_64Kernels, nullptr, fakePass());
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
  std::fill(Results[2].begin(), Results[2].end(), 77);
  int passes = 0;
  auto failOnFifth = [&](const TKernelForm& form, const TInstrPattern& pattern, const TSweep& sweep,
                         TTickSeries& T) {
    if (++passes == 5) throw std::runtime_error("Out of memory");
    fakePass()(form, pattern, sweep, T);
  };
  int hooks = 0;
  EXPECT_THROW(
      MeasureRun(
          WindowResults, 4, 2, X86_64Kernels, [&](const TPassReport&) { ++hooks; }, failOnFifth),
      std::runtime_error);
  EXPECT_EQ(hooks, 4);
  EXPECT_TRUE(HasResults[0]);
  EXPECT_TRUE(HasResults[1]);
  EXPECT_TRUE(HasResults[2]);                       // kept from the earlier run
  EXPECT_EQ(Results[2], TTickSeries(SampleCount));  // cleared, and no pass reached it
  EXPECT_FALSE(HasResults[3]);
  EXPECT_EQ(Results[1][0], 1000u);
}

// A run into a store of its own, as the command line makes, leaves the window's store alone and
// records in each row the sweep it was measured over.
TEST_F(MeasureRunTest, ARunFillsTheStoreItIsGivenAndNoOther) {
  TResultStore own;
  std::vector<TSweep> sweeps;
  MeasureRun(own, 16, 1, X86_64Kernels, nullptr,
             [&](const TKernelForm&, const TInstrPattern&, const TSweep& sweep, TTickSeries& T) {
               sweeps.push_back(sweep);
               T.assign(sweep.size(), 5);
             });
  EXPECT_EQ(own.memSize, 16 * 1024);
  ASSERT_EQ(sweeps.size(), std::size_t{PatternCount});
  for (int k = 0; k < PatternCount; ++k) {
    EXPECT_TRUE(own.measured[k]);
    EXPECT_EQ(own.sweeps[k], LinearSweep(16 * 1024, Patterns[k]));
    EXPECT_EQ(own.sweeps[k], sweeps[k]);
    EXPECT_EQ(own.rows[k], TTickSeries(SampleCount, 5));
  }
  const TResultStore initial = TResultStore::Initial();
  EXPECT_EQ(MemSize, 4096);
  EXPECT_EQ(Results, initial.rows);
  EXPECT_EQ(HasResults, initial.measured);
}

// Settling measures the patterns round robin, each round in a fresh order of the patterns that
// have not settled, until each has two passes that agree; the reports say which pass was a
// pattern's last, and every pass keeps its time.
TEST_F(MeasureRunTest, SettlingMeasuresRoundRobinUntilEachPatternSettles) {
  // Per pattern, how much slower each of its passes runs; pattern 1 is disturbed at first.
  const std::vector<std::vector<double>> slowdowns = {
      {1.0, 1.0}, {1.3, 1.0, 1.25, 1.0}, {1.0, 1.0}, {1.0, 1.0}, {1.0, 1.0}, {1.0, 1.0}};
  double clock = 0;
  TPassRule rule = TPassRule::Settling(16, 0);
  rule.now = [&] { return clock; };
  rule.wait = [&](double seconds) { ADD_FAILURE() << "waited " << seconds << " s unpaced"; };
  std::vector<TPassReport> reports;
  TResultStore own;
  MeasureRun(
      own, 4, rule, X86_64Kernels, [&](const TPassReport& report) { reports.push_back(report); },
      [&](const TKernelForm&, const TInstrPattern& pattern, const TSweep& sweep, TTickSeries& T) {
        int k = 0;
        while (Patterns[k].Code != pattern.Code) ++k;
        const double slowdown = slowdowns[k].at(own.passes[k].size());
        T.clear();
        for (std::size_t i = 0; i < sweep.size(); ++i) T.push_back(std::uint32_t(1000 * slowdown));
        clock += 1;
      });
  for (int k = 0; k < PatternCount; ++k) {
    EXPECT_EQ(own.passes[k].size(), slowdowns[k].size()) << k;
    EXPECT_EQ(own.rows[k], TTickSeries(SampleCount, 1000)) << k;
  }
  ASSERT_EQ(reports.size(), 14u);
  // Rounds: all six, all six, then pattern 1 alone twice.
  std::vector<int> firstRound, secondRound;
  for (int r = 0; r < 6; ++r) {
    firstRound.push_back(reports[r].pattern);
    secondRound.push_back(reports[6 + r].pattern);
    EXPECT_EQ(reports[r].pass, 1);
    EXPECT_EQ(reports[6 + r].pass, 2);
    EXPECT_EQ(reports[6 + r].last, reports[6 + r].pattern != 1);
  }
  EXPECT_TRUE(std::is_permutation(firstRound.begin(), firstRound.end(),
                                  std::vector<int>{0, 1, 2, 3, 4, 5}.begin()));
  EXPECT_TRUE(std::is_permutation(secondRound.begin(), secondRound.end(), firstRound.begin()));
  EXPECT_NE(firstRound, secondRound) << "each round draws a fresh order";
  EXPECT_EQ(reports[13].pattern, 1);
  EXPECT_EQ(reports[13].pass, 4);
  EXPECT_TRUE(reports[13].last) << "pattern 1 settles at its fourth pass";
  EXPECT_TRUE(reports[13].settling);
  EXPECT_EQ(reports[13].passes, 16);
  // The fake clock moves 1 s a pass: pattern 1's passes are its round's, then the last two.
  ASSERT_EQ(own.passTimes[1].size(), 4u);
  const int firstAt =
      static_cast<int>(std::find(firstRound.begin(), firstRound.end(), 1) - firstRound.begin());
  EXPECT_EQ(own.passTimes[1][0], (TPassTime{double(firstAt), firstAt + 1.0}));
  EXPECT_EQ(own.passTimes[1][2], (TPassTime{12, 13}));
  EXPECT_EQ(own.passTimes[1][3], (TPassTime{13, 14}));
}

// Over a minimum span, rounds of short passes are paced: each starts a tenth of the span after
// the one before, so that the passes reach the span and undisturbed passes lie apart.
TEST_F(MeasureRunTest, SettlingOverAMinimumSpanPacesTheRounds) {
  double clock = 0;
  TPassRule rule = TPassRule::Settling(16, 3);
  rule.now = [&] { return clock; };
  std::vector<double> waits;
  rule.wait = [&](double seconds) {
    waits.push_back(seconds);
    clock += std::max(seconds, 0.0);
  };
  TResultStore own;
  MeasureRun(own, 4, rule, X86_64Kernels, nullptr,
             [&](const TKernelForm&, const TInstrPattern&, const TSweep& sweep, TTickSeries& T) {
               T.assign(sweep.size(), 1000);
               clock += 0.01;
             });
  // Rounds of 60 ms start every 0.3 s; the span of a pattern's passes reaches 3 s in round 11,
  // or in round 12 where its pass came earlier in round 11 than in round 1.
  std::size_t rounds = 0;
  for (const auto& passes : own.passes) rounds = std::max(rounds, passes.size());
  EXPECT_TRUE(rounds == 11 || rounds == 12) << rounds;
  for (int k = 0; k < PatternCount; ++k) {
    ASSERT_GE(own.passes[k].size(), 11u) << k;
    const std::vector<TPassTime>& times = own.passTimes[k];
    for (std::size_t p = 1; p < times.size(); ++p) {
      EXPECT_NEAR(times[p].start - times[p - 1].start, 0.3, 0.06) << k << ", pass " << p;
    }
    EXPECT_GE(times.back().end - times.front().start, 3.0);
  }
  ASSERT_EQ(waits.size(), rounds - 1);
  for (const double seconds : waits) EXPECT_NEAR(seconds, 0.24, 1e-9);
}

TEST_F(MeasureRunTest, APassThatGivesTheWrongNumberOfCountsIsAnError) {
  TResultStore own;
  EXPECT_THROW(MeasureRun(own, 4, 1, X86_64Kernels, nullptr,
                          [](const TKernelForm&, const TInstrPattern&, const TSweep& sweep,
                             TTickSeries& T) { T.assign(sweep.size() - 1, 5); }),
               std::invalid_argument);
}

// Each pass of a sweep takes the sizes in a new order drawn from the seed; the row holds the
// counts in order of size, the least of the passes, and the same seed gives the same orders.
TEST(MeasureSweep, ShuffledPassesMergeInOrderOfSize) {
  TSweepPlan plan;
  plan.maxBytes = 64 * 1024;
  plan.perOctave = 4;
  plan.passes = 2;
  plan.patterns = {false, true, false, false, false, true};
  plan.seed = 12345;
  const auto run = [&](std::vector<TSweep>& seen) {
    TResultStore store;
    int pass = 0;
    MeasureSweep(
        store, plan, X86_64Kernels, nullptr,
        [&](const TKernelForm&, const TInstrPattern&, const TSweep& sweep, TTickSeries& T) {
          seen.push_back(sweep);
          // The body size as the count, less on the second pass of a pattern.
          T.clear();
          for (const TSweepSample& sample : sweep) {
            T.push_back(static_cast<std::uint32_t>(sample.bodyBytes + 100 - pass % 2));
          }
          ++pass;
        });
    return store;
  };
  std::vector<TSweep> seen, again;
  const TResultStore store = run(seen);
  run(again);
  EXPECT_EQ(seen, again);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_NE(seen[0], seen[1]) << "each pass draws a new order";
  EXPECT_NE(seen[0], store.sweeps[1]) << "the sizes are measured out of order";
  EXPECT_EQ(store.memSize, 64 * 1024);
  EXPECT_EQ(store.perOctave, 4);
  EXPECT_EQ(store.measured,
            (std::array<bool, PatternCount>{false, true, false, false, false, true}));
  for (int k : {1, 5}) {
    const TSweep expected = LogSweep(64 * 1024, 4, Patterns[k]);
    EXPECT_EQ(store.sweeps[k], expected);
    ASSERT_EQ(store.rows[k].size(), expected.size());
    ASSERT_EQ(store.passes[k].size(), 2u);
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(store.rows[k][i], static_cast<std::uint32_t>(expected[i].bodyBytes + 99));
      EXPECT_EQ(store.passes[k][0][i], static_cast<std::uint32_t>(expected[i].bodyBytes + 100));
      EXPECT_EQ(store.passes[k][1][i], static_cast<std::uint32_t>(expected[i].bodyBytes + 99));
    }
  }
}

// A jump run measures every chain over its counts, each pass shuffled, with the chain's own unit
// as the body's repeated bytes; the store says it holds jump chains and how far they reach.
TEST(MeasureJumps, MeasuresEveryChainOverItsCountsInOrderOfCount) {
  TJumpPlan plan;
  plan.maxJumps = 32768;
  plan.perOctave = 2;
  plan.passes = 2;
  plan.seed = 7;
  TResultStore store;
  std::vector<int> unitBytes;
  int pass = 0;
  MeasureJumps(
      store, plan, X86_64Kernels, nullptr,
      [&](const TKernelForm&, const TInstrPattern& chain, const TSweep& sweep, TTickSeries& T) {
        unitBytes.push_back(chain.Len);
        T.clear();
        for (const TSweepSample& sample : sweep) {
          T.push_back(static_cast<std::uint32_t>(sample.instructions * 10 + pass % 2));
        }
        ++pass;
      });
  EXPECT_EQ(store.kind, TRunKindId::Jumps);
  EXPECT_EQ(store.maxJumps, 32768);
  EXPECT_EQ(store.perOctave, 2);
  EXPECT_EQ(store.memSize, ChainBodyBytes(JumpSeriesTable[5], MaxPageJumps))
      << "the page chain, which stops at 64 MiB, is the longest";
  EXPECT_EQ(unitBytes, (std::vector<int>{4, 4, 8, 8, 16, 16, 32, 32, 64, 64, 262144, 262144}));
  for (int k = 0; k < PatternCount; ++k) {
    const TSweep expected = JumpSweep(JumpSeriesTable[k], plan.maxJumps, plan.perOctave);
    EXPECT_TRUE(store.measured[k]);
    EXPECT_EQ(store.sweeps[k], expected) << k;
    ASSERT_EQ(store.rows[k].size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(store.rows[k][i], static_cast<std::uint32_t>(expected[i].instructions * 10)) << k;
    }
  }
}

// Every order of the sizes is as likely as any other: of three sizes, each of the six orders comes
// a sixth of the time (within five standard deviations over 60000 draws, about 5 %).
TEST(ShuffledOrder, EveryOrderIsEquallyLikely) {
  std::mt19937_64 random(2026);
  std::map<std::vector<int>, int> seen;
  for (int draw = 0; draw < 60000; ++draw) ++seen[ShuffledOrder(3, random)];
  ASSERT_EQ(seen.size(), 6u);
  for (const auto& [order, count] : seen) {
    EXPECT_GT(count, 9500) << order[0] << order[1] << order[2];
    EXPECT_LT(count, 10500) << order[0] << order[1] << order[2];
  }
}

// A shuffled pass that gives one count too few is an error, not a row shifted by one.
TEST(MeasureSweep, APassThatGivesTooFewCountsIsAnError) {
  TSweepPlan plan;
  plan.maxBytes = 16 * 1024;
  plan.passes = 1;
  TResultStore store;
  EXPECT_THROW(MeasureSweep(store, plan, X86_64Kernels, nullptr,
                            [](const TKernelForm&, const TInstrPattern&, const TSweep& sweep,
                               TTickSeries& T) { T.assign(sweep.size() - 1, 5); }),
               std::invalid_argument);
}

}  // namespace
}  // namespace trellion
