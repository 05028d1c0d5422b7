#pragma once

#include <functional>
#include <memory>
#include <optional>

namespace trellion {

// The clock and the timer a paced drawing goes by; tests give their own.
struct TDrawTimer {
  std::function<double()> now;  // seconds on a steady clock
  // Calls `call` on this thread, through its event loop, once `seconds` have passed.
  std::function<void(double seconds, std::function<void()> call)> callAfter;
};
// The steady clock and Qt's timers.
TDrawTimer StandardDrawTimer();

// A drawing held to at most one per `interval` seconds: asked sooner, it is put off until the
// interval is over and then done once, however often it was asked in between.
class TPacedDraw {
 public:
  TPacedDraw(TDrawTimer timer, double interval, std::function<void()> draw);

  void Ask();
  // Forgets a drawing put off and when the last was done: the next Ask draws at once.
  void Reset();

 private:
  void DrawNow(double now);

  TDrawTimer timer_;
  double interval_;
  std::function<void()> draw_;
  std::optional<double> last_;
  // The drawing put off, by its number; a timer's call for any other is stale and does nothing.
  // Shared with those calls, so that none acts once this object is gone.
  struct TPutOff {
    int number = 0;
    bool waiting = false;
  };
  std::shared_ptr<TPutOff> putOff_ = std::make_shared<TPutOff>();
};

}  // namespace trellion
