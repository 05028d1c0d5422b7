#pragma once

// The kernels are timed in time-stamp counter ticks. The counter ticks at a fixed reference rate,
// not at the core clock, so a count of ticks says nothing about core cycles until the two rates
// are compared. Here the comparison is a chain of dependent one-cycle additions timed in ticks,
// and the counter's own rate comes from reading it against CLOCK_MONOTONIC_RAW.
//
// What the estimate means, and where it stops meaning it:
// - RDTSC is not serialising: it may read the counter before earlier instructions finish or after
//   later ones start. Every read here sits between LFENCEs, which wait for earlier instructions
//   and hold later ones back (RDTSCP would only fence one side and is missing on some virtual
//   processors).
// - The core clock is not fixed. Turbo and power limits move it with temperature and with how
//   many cores are busy, so a calibration tells the clock of the moment it ran; calibrations
//   spread over a run show how far the clock moved.
// - Other load on the core (another thread, an interrupt) only adds ticks; the best of several
//   tries keeps the one least disturbed.
// - In a virtual machine the counter may be scaled or offset by the hypervisor and the virtual
//   processor may be descheduled; the rate is then the one the guest sees.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace trellion {

// Additions in one timed chain; each waits for the one before, so it takes one core cycle.
constexpr int ClockChainAdds = 1 << 17;
// Timed chains per calibration; the fastest counts. Fewer let the clock's jitter and other load
// through: on a busy two-core machine the medians of ten calibrations moved half again as far
// from run to run with 8 tries as with 16.
constexpr int ClockTries = 16;

// Core cycles per time-stamp counter tick: times ClockTries chains of ClockChainAdds dependent
// additions and keeps the fastest. Costs ClockTries × ClockChainAdds core cycles, about 0.6 ms at
// 3.5 GHz.
double CoreCyclesPerTick();

// The time-stamp counter and CLOCK_MONOTONIC_RAW read at one moment.
struct TClockStamp {
  std::uint64_t ticks;       // time-stamp counter
  std::int64_t nanoseconds;  // CLOCK_MONOTONIC_RAW
};

// Where a stamp's reads come from: the fenced time-stamp counter and CLOCK_MONOTONIC_RAW, or
// stand-ins for tests.
struct TClockReads {
  std::uint64_t (*counter)();
  std::int64_t (*nanoseconds)();  // throws std::system_error if the clock cannot be read
};
extern const TClockReads MachineClockReads;

// Reads the clock between two counter reads, a few times, and keeps the pair read closest
// together, with the counter taken halfway between its two reads. Throws std::system_error if the
// clock cannot be read.
TClockStamp ReadClockStamp(const TClockReads& reads = MachineClockReads);

// Time-stamp counter ticks per nanosecond between two stamps. Throws std::invalid_argument unless
// both the counter and the clock moved forward from `start` to `end`.
double TscGHz(const TClockStamp& start, const TClockStamp& end);

// The clock rates of one run.
struct TClockSummary {
  double tscGHz;
  // Core clock over the calibrations of the run: cycles per tick × tscGHz.
  double coreGHzMin;
  double coreGHzMedian;  // of an even count, the mean of the middle two
  double coreGHzMax;
};

// Clock rates a processor can have; outside them, rates per cycle come out as nothing or
// infinite.
constexpr double MinClockGHz = 0.01;
constexpr double MaxClockGHz = 100;
// Whether every rate of `clock` lies within MinClockGHz to MaxClockGHz, with its core clock's
// minimum, median and maximum in order.
bool ClockIsPlausible(const TClockSummary& clock);

// Summarises the calibrations of a run, given as core cycles per tick, at the run's counter rate.
// Throws std::invalid_argument if there is no calibration, or a ratio or tscGHz is not positive and
// finite.
TClockSummary SummariseClock(std::span<const double> cyclesPerTick, double tscGHz);

// The clock estimate of one run: a calibration before its first pass and wherever the run asks
// for another, and the counter's rate from the first calibration to Summary.
class TRunClock {
 public:
  // Calibrates with `coreCyclesPerTick` and takes the starting stamp. Throws std::system_error.
  explicit TRunClock(std::function<double()> coreCyclesPerTick = CoreCyclesPerTick);

  void Calibrate();
  // The run's rates up to now. Throws as SummariseClock and TscGHz do.
  TClockSummary Summary() const;

 private:
  std::function<double()> coreCyclesPerTick_;
  std::vector<double> cyclesPerTick_;
  TClockStamp start_;
};

}  // namespace trellion
