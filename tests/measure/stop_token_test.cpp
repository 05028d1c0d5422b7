#include "measure/stop_token.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "measure/kernel.h"

namespace trellion {
namespace {

// The form's own caller, counting the calls and setting `stop` at call number `stopAt`.
class StoppingCaller final : public TKernelCaller {
 public:
  StoppingCaller(const TKernelForm& form, TStopToken& stop, const int& stopAt, int& calls)
      : real_(form.newCaller()), stop_(stop), stopAt_(stopAt), calls_(calls) {}

  std::uint32_t Call(std::uint32_t entry) const override {
    const std::uint32_t result = real_->Call(entry);
    if (++calls_ == stopAt_) stop_.Stop();
    return result;
  }

 private:
  std::unique_ptr<TKernelCaller> real_;
  TStopToken& stop_;
  const int& stopAt_;
  int& calls_;
};

// Real x86-64 kernels: a pass stops at the first kernel after its token is set, whether that is
// before the pass or in the middle of it, and a later pass in the same memory measures whole.
TEST(StopToken, StopsARealPassBeforeItsNextKernel) {
  const TKernelForm& form = X86_64Kernels;
  ASSERT_TRUE(form.runsHere());
  const TInstrPattern& pattern = Patterns[0];
  const TSweep sweep = LinearSweep(16384, pattern);
  const struct {
    const char* name;
    int stopAfterCalls;  // 0: set before the pass
    int callsMade;       // three a kernel: two warm-up calls and the timed one
  } rows[] = {
      {"SetBeforeThePass", 0, 0},
      {"SetAtTheFirstTimedCall", 3, 3},
      {"SetAtAWarmUpCall", 7, 9},
      {"SetAtTheLastButOneKernel", 3 * (SampleCount - 1), 3 * (SampleCount - 1)},
  };
  for (const auto& row : rows) {
    TStopToken stop;
    int stopAt = row.stopAfterCalls;
    int calls = 0;
    const TKernelPasses passes(
        [&](const TKernelForm& f) {
          return std::make_unique<StoppingCaller>(f, stop, stopAt, calls);
        },
        &stop);
    if (row.stopAfterCalls == 0) stop.Stop();
    TTickSeries ticks;
    EXPECT_THROW(passes(form, pattern, sweep, ticks), TRunCancelled) << row.name;
    EXPECT_EQ(calls, row.callsMade) << row.name;

    stop.Reset();
    stopAt = 0;
    passes(form, pattern, sweep, ticks);
    ASSERT_EQ(ticks.size(), sweep.size()) << row.name;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
      EXPECT_GT(ticks[i], 0u) << row.name << " sample " << i;
    }
  }
}

TEST(StopToken, SaysTheRunWasCancelled) {
  TStopToken stop;
  EXPECT_NO_THROW(stop.ThrowIfStopped());
  stop.Stop();
  EXPECT_TRUE(stop.Stopped());
  try {
    stop.ThrowIfStopped();
    ADD_FAILURE() << "a stopped token let the run go on";
  } catch (const std::exception& error) {
    EXPECT_EQ(std::string(error.what()), "the run was cancelled");
  }
}

}  // namespace
}  // namespace trellion
