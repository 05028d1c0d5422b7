#include "ui/paced_draw.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace trellion {
namespace {

// A clock the test moves and a timer whose calls the test makes.
struct TFakeTimer {
  double now = 0;
  struct TCall {
    double after;
    std::function<void()> call;
  };
  std::deque<TCall> calls;    // not yet made
  std::vector<double> waits;  // of every call asked for, in seconds

  TDrawTimer Timer() {
    return {[this] { return now; },
            [this](double seconds, std::function<void()> call) {
              waits.push_back(seconds);
              calls.push_back({seconds, std::move(call)});
            }};
  }
};

// What the test does, in order: ask for a drawing, let the first waiting call of the timer be
// made, or reset; each at a time on the clock.
struct TStep {
  enum class TWhat { Ask, Fire, Reset } what;
  double at;
};
constexpr auto Ask = TStep::TWhat::Ask;
constexpr auto Fire = TStep::TWhat::Fire;
constexpr auto Reset = TStep::TWhat::Reset;

TEST(PacedDraw, DrawsAtOnceAndThenAtMostOncePerInterval) {
  struct TRow {
    std::string name;
    std::vector<TStep> steps;
    std::vector<double> drawnAt;
    std::vector<double> waits;  // every call asked of the timer, in seconds
  };
  const std::vector<TRow> rows = {
      {"the first drawing at once", {{Ask, 5}}, {5}, {}},
      {"asks within the interval: one drawing when it is over",
       {{Ask, 0}, {Ask, 0.25}, {Ask, 0.5}, {Ask, 0.75}, {Fire, 1}},
       {0, 1},
       {0.75}},
      {"an ask after the interval draws at once, and the call put off before does nothing",
       {{Ask, 0}, {Ask, 0.5}, {Ask, 1.5}, {Fire, 1.6}, {Ask, 2}},
       {0, 1.5},
       {0.5, 0.5}},
      {"a timer that calls early puts the drawing off again",
       {{Ask, 0}, {Ask, 0.5}, {Fire, 0.875}, {Fire, 1}},
       {0, 1},
       {0.5, 0.125}},
      {"after a reset the next ask draws at once, and the call put off does nothing",
       {{Ask, 0}, {Ask, 0.5}, {Reset, 0.5}, {Ask, 0.625}, {Fire, 1}},
       {0, 0.625},
       {0.5}},
  };
  for (const TRow& row : rows) {
    TFakeTimer timer;
    std::vector<double> drawnAt;
    TPacedDraw draw(timer.Timer(), 1, [&] { drawnAt.push_back(timer.now); });
    for (const TStep& step : row.steps) {
      timer.now = step.at;
      if (step.what == Ask) draw.Ask();
      if (step.what == Reset) draw.Reset();
      if (step.what == Fire) {
        ASSERT_FALSE(timer.calls.empty()) << row.name;
        const TFakeTimer::TCall call = timer.calls.front();
        timer.calls.pop_front();
        call.call();
      }
    }
    EXPECT_EQ(drawnAt, row.drawnAt) << row.name;
    EXPECT_EQ(timer.waits, row.waits) << row.name;
  }
}

// The timer's call may come after the drawing has gone, as a window closed during a run.
TEST(PacedDraw, ACallPutOffDoesNothingOnceTheDrawingIsGone) {
  TFakeTimer timer;
  int drawings = 0;
  auto draw = std::make_unique<TPacedDraw>(timer.Timer(), 1, [&] { ++drawings; });
  draw->Ask();
  timer.now = 0.5;
  draw->Ask();
  draw.reset();
  timer.now = 2;
  ASSERT_EQ(timer.calls.size(), 1u);
  timer.calls.front().call();
  EXPECT_EQ(drawings, 1);
}

}  // namespace
}  // namespace trellion
