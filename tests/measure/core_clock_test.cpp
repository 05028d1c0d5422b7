#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <thread>
#include <vector>

#include "measure/core_clock.h"

namespace trellion {
namespace {

constexpr std::uint64_t MaxTicks = std::numeric_limits<std::uint64_t>::max();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();

TEST(TscGHz, DividesTicksByNanosecondsAtAnyCounterValue) {
  struct Row {
    const char* name;
    TClockStamp start;
    TClockStamp end;
    double gigahertz;
  };
  const Row rows[] = {
      {"2.1 GHz over a second", {1'000'000, 0}, {2'101'000'000, 1'000'000'000}, 2.1},
      {"counter from zero", {0, 40}, {3, 41}, 3.0},
      {"counter past 2^63, clock past 2^32 ns",
       {0x8000'0000'0000'0000u, 5'000'000'000'000},
       {0x8000'0000'B2D0'5E00u, 5'001'000'000'000},
       3.0},
      {"counter ending at 2^64 - 1", {MaxTicks - 2'000'000'000, 7}, {MaxTicks, 4'000'000'007}, 0.5},
      {"slower than one tick per nanosecond", {10, 100}, {11, 104}, 0.25},
  };
  for (const Row& row : rows) {
    EXPECT_DOUBLE_EQ(TscGHz(row.start, row.end), row.gigahertz) << row.name;
  }
}

TEST(TscGHz, RefusesAnEmptyOrBackwardInterval) {
  struct Row {
    const char* name;
    TClockStamp start;
    TClockStamp end;
  };
  const Row rows[] = {
      {"same stamp", {500, 800}, {500, 800}},
      {"counter stood still", {500, 800}, {500, 900}},
      {"clock stood still", {500, 800}, {600, 800}},
      {"counter ran backwards", {500, 800}, {499, 900}},
      {"clock ran backwards", {500, 800}, {600, 799}},
      {"counter wrapped past 2^64", {MaxTicks - 5, 800}, {5, 900}},
  };
  for (const Row& row : rows) {
    EXPECT_THROW(TscGHz(row.start, row.end), std::invalid_argument) << row.name;
  }
}

TEST(SummariseClock, GivesCoreGHzAsCyclesPerTickTimesTheCounterRate) {
  struct Row {
    const char* name;
    std::vector<double> cyclesPerTick;
    double tscGHz;
    double min, median, max;
  };
  const Row rows[] = {
      {"one calibration", {1.8}, 2.0, 3.6, 3.6, 3.6},
      {"odd count out of order", {1.9, 1.7, 1.8}, 2.0, 3.4, 3.6, 3.8},
      {"even count: mean of the middle two", {2.0, 1.0, 1.75, 1.5}, 2.0, 2.0, 3.25, 4.0},
      {"two calibrations", {3.0, 1.0}, 2.1, 2.1, 4.2, 6.3},
      {"repeated middle value", {1.5, 2.5, 1.5, 1.0, 1.5}, 4.0, 4.0, 6.0, 10.0},
      {"core slower than the counter", {0.5, 0.25}, 8.0, 2.0, 3.0, 4.0},
  };
  for (const Row& row : rows) {
    const TClockSummary summary = SummariseClock(row.cyclesPerTick, row.tscGHz);
    EXPECT_DOUBLE_EQ(summary.tscGHz, row.tscGHz) << row.name;
    EXPECT_DOUBLE_EQ(summary.coreGHzMin, row.min) << row.name;
    EXPECT_DOUBLE_EQ(summary.coreGHzMedian, row.median) << row.name;
    EXPECT_DOUBLE_EQ(summary.coreGHzMax, row.max) << row.name;
  }
}

TEST(SummariseClock, RefusesWhatCannotBeARate) {
  struct Row {
    const char* name;
    std::vector<double> cyclesPerTick;
    double tscGHz;
  };
  const Row rows[] = {
      {"no calibration", {}, 2.0},
      {"counter rate zero", {1.8}, 0.0},
      {"counter rate negative", {1.8}, -2.0},
      {"counter rate not a number", {1.8}, NaN},
      {"counter rate infinite", {1.8}, Infinity},
      {"a ratio of zero", {1.8, 0.0}, 2.0},
      {"a negative ratio", {-1.8}, 2.0},
      {"a ratio that is not a number", {1.7, NaN, 1.8}, 2.0},
      {"an infinite ratio", {Infinity}, 2.0},
  };
  for (const Row& row : rows) {
    EXPECT_THROW(SummariseClock(row.cyclesPerTick, row.tscGHz), std::invalid_argument) << row.name;
  }
}

// Scripted reads for ReadClockStamp: try i brackets the clock's read of 100 (i + 1) ns between
// counter reads 1000 (i + 1) apart by 40 + i ticks, except the third try, bracketed by 10.
struct TScriptedClock {
  static inline int counterReads = 0;
  static inline int clockReads = 0;

  static std::uint64_t Counter() {
    const int attempt = counterReads / 2;
    const bool after = counterReads++ % 2 == 1;
    const std::uint64_t before = 1000 * static_cast<std::uint64_t>(attempt + 1);
    return after ? before + (attempt == 2 ? 10 : 40 + attempt) : before;
  }
  static std::int64_t Nanoseconds() { return 100 * ++clockReads; }
};

TEST(ReadClockStamp, TakesTheNarrowestBracketAtItsMidpoint) {
  const TClockStamp stamp = ReadClockStamp({TScriptedClock::Counter, TScriptedClock::Nanoseconds});
  EXPECT_EQ(TScriptedClock::counterReads, 2 * TScriptedClock::clockReads);
  ASSERT_GE(TScriptedClock::clockReads, 3);
  EXPECT_EQ(stamp.ticks, 3005u);
  EXPECT_EQ(stamp.nanoseconds, 300);
}

// Needs a real time-stamp counter: under an emulator, ticks follow translation work, not code.
TEST(RealClock, CalibrationGivesAPlausibleRatio) {
  const double cyclesPerTick = CoreCyclesPerTick();
  EXPECT_GE(cyclesPerTick, 0.25);
  EXPECT_LE(cyclesPerTick, 8.0);
}

TEST(RealClock, StampsGiveAPlausibleCounterRate) {
  const TClockStamp start = ReadClockStamp();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const TClockStamp end = ReadClockStamp();
  const double gigahertz = TscGHz(start, end);
  EXPECT_GE(gigahertz, 0.5);
  EXPECT_LE(gigahertz, 10.0);
}

// The calibrations are the one at the start and those asked for; the counter's rate runs from the
// start to each summary.
TEST(RealClock, ARunClockSummarisesItsCalibrationsAtTheCounterRate) {
  std::vector<double> ratios{2.0, 1.0, 1.5};
  std::size_t calls = 0;
  TRunClock clock([&] { return ratios.at(calls++); });
  EXPECT_EQ(calls, 1u);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const TClockSummary once = clock.Summary();
  EXPECT_GE(once.tscGHz, 0.5);
  EXPECT_LE(once.tscGHz, 10.0);
  EXPECT_DOUBLE_EQ(once.coreGHzMin, 2.0 * once.tscGHz);
  EXPECT_DOUBLE_EQ(once.coreGHzMax, 2.0 * once.tscGHz);

  clock.Calibrate();
  clock.Calibrate();
  const TClockSummary three = clock.Summary();
  EXPECT_EQ(calls, 3u);
  EXPECT_DOUBLE_EQ(three.coreGHzMin, 1.0 * three.tscGHz);
  EXPECT_DOUBLE_EQ(three.coreGHzMedian, 1.5 * three.tscGHz);
  EXPECT_DOUBLE_EQ(three.coreGHzMax, 2.0 * three.tscGHz);
}

}  // namespace
}  // namespace trellion
