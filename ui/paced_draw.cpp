#include "ui/paced_draw.h"

#include <QTimer>
#include <chrono>
#include <cmath>
#include <utility>

#include "measure/settle.h"

namespace trellion {

TDrawTimer StandardDrawTimer() {
  return {SteadySeconds, [](double seconds, std::function<void()> call) {
            const auto wait = std::chrono::milliseconds(std::lround(std::ceil(seconds * 1000)));
            QTimer::singleShot(wait, std::move(call));
          }};
}

TPacedDraw::TPacedDraw(TDrawTimer timer, double interval, std::function<void()> draw)
    : timer_(std::move(timer)), interval_(interval), draw_(std::move(draw)) {}

void TPacedDraw::Ask() {
  const double now = timer_.now();
  if (!last_ || now - *last_ >= interval_) {
    DrawNow(now);
    return;
  }
  if (putOff_->waiting) return;
  putOff_->waiting = true;
  const int number = putOff_->number;
  timer_.callAfter(*last_ + interval_ - now,
                   [this, putOff = std::weak_ptr<TPutOff>(putOff_), number] {
                     const std::shared_ptr<TPutOff> alive = putOff.lock();
                     if (!alive || !alive->waiting || alive->number != number) return;
                     alive->waiting = false;
                     Ask();
                   });
}

void TPacedDraw::Reset() {
  last_.reset();
  ++putOff_->number;
  putOff_->waiting = false;
}

void TPacedDraw::DrawNow(double now) {
  ++putOff_->number;
  putOff_->waiting = false;
  last_ = now;
  draw_();
}

}  // namespace trellion
