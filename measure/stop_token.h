#pragma once

#include <atomic>
#include <stdexcept>

namespace trellion {

// A run that was stopped before it ended; it hands back nothing it measured.
class TRunCancelled : public std::runtime_error {
 public:
  TRunCancelled() : std::runtime_error("the run was cancelled") {}
};

// Asks a run on another thread to stop. The run reads it before every kernel, so a relaxed load
// is all it costs: the run only needs to see it soon, not in order with anything else.
class TStopToken {
 public:
  void Stop() { stopped_.store(true, std::memory_order_relaxed); }
  // For the next run of whoever owns it.
  void Reset() { stopped_.store(false, std::memory_order_relaxed); }
  bool Stopped() const { return stopped_.load(std::memory_order_relaxed); }
  // Throws TRunCancelled where the run was asked to stop.
  void ThrowIfStopped() const {
    if (Stopped()) throw TRunCancelled();
  }

 private:
  std::atomic<bool> stopped_{false};
};

}  // namespace trellion
