#include "measure/core_clock.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include "measure/system_error.h"

namespace trellion {
namespace {

// Additions per loop iteration, written out so that the loop's own DEC/JNZ runs beside the chain
// instead of in it. 256 three-byte additions keep the loop well inside the decoded-op cache.
constexpr int AddsPerLoop = 256;
static_assert(ClockChainAdds % AddsPerLoop == 0);

// Clock reads per stamp; the pair read closest together counts.
constexpr int StampTries = 5;

// RDTSC leaves the counter's high half in EDX and its low half in EAX.
std::uint64_t counterValue(std::uint32_t high, std::uint32_t low) {
  return (std::uint64_t{high} << 32) | low;
}

// The counter read once everything before it has finished and before anything after it starts.
std::uint64_t fencedTsc() {
  std::uint32_t low, high;
  asm volatile("lfence\n\trdtsc\n\tlfence" : "=a"(low), "=d"(high) : : "memory");
  return counterValue(high, low);
}

// Ticks for one chain of ClockChainAdds additions. The two registers add into each other in
// turn, so every addition waits for the one before; adding registers, not constants, leaves no
// immediate for a renamer to fold. All of it is one asm statement, so the compiler can neither
// drop the chain nor move it out from between the counter reads.
std::uint64_t chainTicks() {
  std::uint64_t x = 1;
  std::uint64_t y = 2;
  std::uint32_t loops = ClockChainAdds / AddsPerLoop;
  std::uint32_t startLow, startHigh, endLow, endHigh;
  asm volatile(
      "lfence\n\t"
      "rdtsc\n\t"
      "lfence\n\t"
      "mov %%eax, %[startLow]\n\t"
      "mov %%edx, %[startHigh]\n\t"
      ".p2align 4\n"
      "1:\n\t"
      ".rept %c[pairs]\n\t"
      "add %[y], %[x]\n\t"
      "add %[x], %[y]\n\t"
      ".endr\n\t"
      "dec %[loops]\n\t"
      "jnz 1b\n\t"
      "lfence\n\t"
      "rdtsc"
      : [startLow] "=&r"(startLow), [startHigh] "=&r"(startHigh), "=&a"(endLow),
        "=&d"(endHigh), [x] "+r"(x), [y] "+r"(y), [loops] "+r"(loops)
      : [pairs] "i"(AddsPerLoop / 2)
      : "cc");
  return counterValue(endHigh, endLow) - counterValue(startHigh, startLow);
}

std::int64_t monotonicRawNanoseconds() {
  timespec now;
  if (clock_gettime(CLOCK_MONOTONIC_RAW, &now) != 0) {
    ThrowSystemError(errno, "cannot read CLOCK_MONOTONIC_RAW");
  }
  return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

bool positiveAndFinite(double value) {
  return value > 0 && std::isfinite(value);
}

}  // namespace

double CoreCyclesPerTick() {
  std::uint64_t fastest = std::numeric_limits<std::uint64_t>::max();
  for (int i = 0; i < ClockTries; ++i) fastest = std::min(fastest, chainTicks());
  return static_cast<double>(ClockChainAdds) / static_cast<double>(fastest);
}

const TClockReads MachineClockReads{fencedTsc, monotonicRawNanoseconds};

TClockStamp ReadClockStamp(const TClockReads& reads) {
  TClockStamp stamp{};
  std::uint64_t narrowest = std::numeric_limits<std::uint64_t>::max();
  for (int i = 0; i < StampTries; ++i) {
    const std::uint64_t before = reads.counter();
    const std::int64_t nanoseconds = reads.nanoseconds();
    const std::uint64_t after = reads.counter();
    if (after - before < narrowest) {
      narrowest = after - before;
      stamp = {before + narrowest / 2, nanoseconds};
    }
  }
  return stamp;
}

double TscGHz(const TClockStamp& start, const TClockStamp& end) {
  if (end.ticks <= start.ticks || end.nanoseconds <= start.nanoseconds) {
    throw std::invalid_argument(
        "cannot rate the time-stamp counter: the interval between the clock stamps is empty or "
        "runs backwards");
  }
  return static_cast<double>(end.ticks - start.ticks) /
         static_cast<double>(end.nanoseconds - start.nanoseconds);
}

bool ClockIsPlausible(const TClockSummary& clock) {
  const auto plausible = [](double ghz) { return ghz >= MinClockGHz && ghz <= MaxClockGHz; };
  return plausible(clock.tscGHz) && plausible(clock.coreGHzMin) && plausible(clock.coreGHzMedian) &&
         plausible(clock.coreGHzMax) && clock.coreGHzMin <= clock.coreGHzMedian &&
         clock.coreGHzMedian <= clock.coreGHzMax;
}

TClockSummary SummariseClock(std::span<const double> cyclesPerTick, double tscGHz) {
  if (cyclesPerTick.empty()) {
    throw std::invalid_argument("no core clock calibration to summarise");
  }
  if (!positiveAndFinite(tscGHz)) {
    throw std::invalid_argument("the time-stamp counter rate must be positive and finite");
  }
  for (double ratio : cyclesPerTick) {
    if (!positiveAndFinite(ratio)) {
      throw std::invalid_argument("core cycles per tick must be positive and finite");
    }
  }
  std::vector<double> sorted(cyclesPerTick.begin(), cyclesPerTick.end());
  std::sort(sorted.begin(), sorted.end());
  const std::size_t middle = sorted.size() / 2;
  const double median =
      sorted.size() % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
  return {tscGHz, sorted.front() * tscGHz, median * tscGHz, sorted.back() * tscGHz};
}

TRunClock::TRunClock(std::function<double()> coreCyclesPerTick)
    : coreCyclesPerTick_(std::move(coreCyclesPerTick)),
      cyclesPerTick_{coreCyclesPerTick_()},
      start_(ReadClockStamp()) {}

void TRunClock::Calibrate() {
  cyclesPerTick_.push_back(coreCyclesPerTick_());
}

TClockSummary TRunClock::Summary() const {
  return SummariseClock(cyclesPerTick_, TscGHz(start_, ReadClockStamp()));
}

}  // namespace trellion
