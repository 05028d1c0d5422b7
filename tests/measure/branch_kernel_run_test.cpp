#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "measure/body_writer.h"
#include "measure/branch_kernels.h"
#include "measure/kernel.h"
#include "tests/measure/forms_here.h"

namespace trellion {
namespace {

// Every series to its most, in every form this machine runs, in passes that keep their memory,
// with passes of a pattern and a jump chain between: the data block grows for the indirect
// targets' tables, and a pattern's pass after a written body writes its own afresh. A wrong
// target would trap on INT3 and end the test.
TEST(BranchKernelRuns, EverySeriesRunsToItsMostBetweenPatternsAndChains) {
  const TKernelPasses passes;
  for (const TKernelForm* form : FormsThatRunHere()) {
    for (int k = 0; k < PatternCount; ++k) {
      const TBranchSeries& series = BranchSeriesTable[k];
      const int least = BranchLeastCount(series);
      const TSweep sweep = {BranchSample(series, least),
                            BranchSample(series, series.mostCount / 64 / least * least),
                            BranchSample(series, series.mostCount)};
      TTickSeries ticks;
      passes(*form, BranchPattern(series), sweep, ticks);
      ASSERT_EQ(ticks.size(), sweep.size());
      for (std::size_t i = 0; i < ticks.size(); ++i) {
        EXPECT_GT(ticks[i], 0u) << form->name << ", " << BranchSeriesName(series) << ", "
                                << sweep[i].instructions;
      }
      passes(*form, Patterns[k], LogSweep(8192, 2, Patterns[k]), ticks);
      EXPECT_GT(ticks.back(), 0u) << form->name << ", pattern " << k << " after a written body";
    }
  }
}

// Writes a series' body and data as its own writer does, then moves one target by `by`.
class TMisdirectedBody final : public TBodyWriter {
 public:
  TMisdirectedBody(const TBodyWriter& real, bool inData, int at, int by)
      : real_(real), inData_(inData), at_(at), by_(by) {}
  std::int32_t DataBytes(const TSweepSample& sample) const override {
    return real_.DataBytes(sample);
  }
  void Write(const TSweepSample& sample, std::uint32_t bodyAddress, std::span<std::uint8_t> body,
             std::span<std::uint8_t> data) const override {
    real_.Write(sample, bodyAddress, body, data);
    (inData_ ? data : body)[at_] = static_cast<std::uint8_t>((inData_ ? data : body)[at_] + by_);
  }

 private:
  const TBodyWriter& real_;
  bool inData_;
  int at_;
  int by_;
};

constexpr int TrappedExit = 42;

// Runs the kernel of one sample in this process, ending it with TrappedExit on a trap: on its
// own stack, as the trap may come on the IA-32 gate's, and without a core or a line in the log.
void RunUntilTrap(const TKernelForm& form, const TInstrPattern& pattern,
                  const TSweepSample& sample) {
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  static std::vector<std::uint8_t> trapStack(64 * 1024);
  stack_t alternate{};
  alternate.ss_sp = trapStack.data();
  alternate.ss_size = trapStack.size();
  sigaltstack(&alternate, nullptr);
  struct sigaction action {};
  action.sa_handler = [](int) { _exit(TrappedExit); };
  action.sa_flags = SA_ONSTACK;
  sigaction(SIGTRAP, &action, nullptr);
  TTickSeries ticks;
  MeasurePass(form, pattern, {sample}, ticks);
}

// A target one off, in the body or in the indirect targets' table, lands on INT3 and traps
// rather than running on; the same body with its right target runs.
TEST(BranchKernelRuns, AWrongTargetTraps) {
  const struct {
    const char* what;
    int series;
    int count;
    bool inData;
    int at;
    int by;
  } rows[] = {
      {"a call one byte short", 0, 3, false, 17, -1},
      {"a second target one byte short", 1, 4, true, 4, -1},
      {"a conditional branch one byte short", 3, 3, false, 9, -1},
      {"the jump over the period one byte short", 5, 4, false, 21, -1},
  };
  for (const TKernelForm* form : FormsThatRunHere()) {
    for (const auto& row : rows) {
      const TBranchSeries& series = BranchSeriesTable[row.series];
      const TSweepSample sample = BranchSample(series, row.count);
      // Moved by nothing, the target is right and the kernel returns.
      for (const int by : {0, row.by}) {
        TInstrPattern pattern = BranchPattern(series);
        const TMisdirectedBody misdirected(*pattern.Body, row.inData, row.at, by);
        pattern.Body = &misdirected;
        EXPECT_EXIT(
            {
              RunUntilTrap(*form, pattern, sample);
              _exit(0);
            },
            testing::ExitedWithCode(by == 0 ? 0 : TrappedExit), "")
            << form->name << ": " << row.what << (by == 0 ? ", put right" : "");
      }
    }
  }
}

// Needs a real time-stamp counter: under an emulator, ticks follow translation work, not code.
// The largest count of each series costs several times its least: ten iterations of 512 calls
// or of thousands of branches against ten of one.
TEST(BranchKernelRuns, CountsGrowWithTheCount) {
  for (const TKernelForm* form : FormsThatRunHere()) {
    for (const TBranchSeries& series : BranchSeriesTable) {
      const TSweep sweep = BranchSweep(series, std::min(series.mostCount, 4096), 1);
      TTickSeries least(sweep.size(), ~0u), ticks;
      // An interrupt only adds ticks: the least of a few passes.
      for (int pass = 0; pass < 3; ++pass) {
        MeasurePass(*form, BranchPattern(series), sweep, ticks);
        for (std::size_t i = 0; i < ticks.size(); ++i) least[i] = std::min(least[i], ticks[i]);
      }
      EXPECT_GT(least.back(), 4 * least.front()) << form->name << ", " << BranchSeriesName(series);
      EXPECT_GT(least.back(), least[least.size() / 2])
          << form->name << ", " << BranchSeriesName(series);
    }
  }
}

}  // namespace
}  // namespace trellion
