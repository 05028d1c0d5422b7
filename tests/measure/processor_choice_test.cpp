#include "measure/processor_choice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <vector>

namespace trellion {
namespace {

// Scripted probes: per processor, its ticks per jump in each round. The choice goes by the median
// of the rounds, so one round caught in a burst (or one lucky round) does not decide.
TEST(ProcessorChoice, ProbesRoundRobinAndChoosesTheLeastMedian) {
  struct TRow {
    const char* name;
    std::map<int, std::vector<double>> rounds;
    int chosen;
  };
  const std::vector<TRow> rows = {
      {"one processor busy throughout",
       {{0, {0.7, 0.7, 0.7, 0.7, 0.7}}, {1, {0.4, 0.41, 0.4, 0.4, 0.4}}},
       1},
      {"a burst on the faster one does not decide",
       {{0, {0.66, 0.66, 0.66, 0.66, 0.66}}, {1, {0.9, 0.9, 0.4, 0.41, 0.4}}},
       1},
      {"a single lucky round does not decide",
       {{2, {0.3, 0.7, 0.7, 0.7, 0.7}}, {5, {0.5, 0.5, 0.5, 0.5, 0.5}}},
       5},
      {"a tie goes to the first",
       {{3, {0.5, 0.5, 0.5, 0.5, 0.5}}, {4, {0.5, 0.5, 0.5, 0.5, 0.5}}},
       3},
      {"one processor", {{7, {0.8, 0.8, 0.8, 0.8, 0.8}}}, 7},
  };
  for (const TRow& row : rows) {
    std::vector<int> processors, probed;
    for (const auto& [processor, rounds] : row.rounds) processors.push_back(processor);
    std::map<int, int> made;
    double clock = 0;
    std::vector<double> waits;
    const TProcessorChoice choice = ChooseFastestProcessor(
        processors,
        [&](int processor) {
          probed.push_back(processor);
          clock += 0.001;
          return row.rounds.at(processor).at(made[processor]++);
        },
        [&] { return clock; },
        [&](double seconds) {
          waits.push_back(seconds);
          clock += seconds;
        });
    EXPECT_EQ(choice.chosen, row.chosen) << row.name;
    ASSERT_EQ(choice.probes.size(), processors.size()) << row.name;
    for (std::size_t p = 0; p < processors.size(); ++p) {
      EXPECT_EQ(choice.probes[p].processor, processors[p]) << row.name;
      std::vector<double> rounds = row.rounds.at(processors[p]);
      std::sort(rounds.begin(), rounds.end());
      EXPECT_EQ(choice.probes[p].ticksPerJump, rounds[2]) << row.name;
    }
    // A B A B: each round probes every processor in order.
    std::vector<int> expected;
    for (int round = 0; round < ProbeRounds; ++round) {
      expected.insert(expected.end(), processors.begin(), processors.end());
    }
    EXPECT_EQ(probed, expected) << row.name;
    // The rounds are paced, and the whole probe stays within 0.3 s.
    EXPECT_EQ(waits.size(), static_cast<std::size_t>(ProbeRounds - 1)) << row.name;
    EXPECT_LE(clock, 0.3) << row.name;
  }
  EXPECT_THROW(ChooseFastestProcessor({}, nullptr, nullptr, nullptr), std::invalid_argument);
}

// The probe measures one chain of ProbeJumps 4-byte jumps, several kernels of it, and reads the
// least count as ticks per jump of the timed iterations.
TEST(ProcessorChoice, TheProbeReadsItsLeastCountPerJump) {
  int passes = 0;
  const double ticks = ProbeTakenJumps(
      X86_64Kernels,
      [&](const TKernelForm&, const TInstrPattern& chain, const TSweep& sweep, TTickSeries& T) {
        ++passes;
        EXPECT_EQ(chain.Len, 4);
        ASSERT_EQ(sweep.size(), static_cast<std::size_t>(ProbeSamples));
        EXPECT_EQ(sweep.front().instructions, ProbeJumps);
        T.assign(sweep.size(), 9000);
        T[3] = 2048;  // the least: 2048 ticks over 10 iterations of 512 jumps
        T[4] = 0;     // a count of 0 is no reading
      });
  EXPECT_EQ(passes, 1);
  EXPECT_DOUBLE_EQ(ticks, 2048.0 / (512 * 10));
  EXPECT_THROW(ProbeTakenJumps(X86_64Kernels,
                               [](const TKernelForm&, const TInstrPattern&, const TSweep& sweep,
                                  TTickSeries& T) { T.assign(sweep.size(), 0); }),
               std::runtime_error);
}

// On this machine, or in an emulated one, the probe runs real kernels and reads a rate.
TEST(ProcessorChoice, TheProbeRunsHere) {
  const TKernelForm& form = ChooseKernelForm(AutoKernels);
  const double ticks = ProbeTakenJumps(form, MeasurePass);
  EXPECT_GT(ticks, 0);
  EXPECT_TRUE(std::isfinite(ticks));
}

}  // namespace
}  // namespace trellion
