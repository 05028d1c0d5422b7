#pragma once

#include <QObject>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "machine/measured_runs.h"
#include "measure/stop_token.h"

namespace trellion {

// The machine a run measures on, stopped by the token it is given.
using TMachineMaker = std::function<TRunMachine(const TStopToken* stop)>;

// What a background run tells the window, each on the window's thread.
struct TBackgroundRunEvents {
  // After every pass: where the run stands and the run so far, to draw as it grows.
  std::function<void(const TPassReport& report, const TRunResults& soFar)> pass;
  std::function<void(const std::string& text)> note;
  // The runs, each with its context, once all are measured.
  std::function<void(std::vector<TRunResults> runs)> finished;
  // The run failed or was cancelled; nothing of it is kept.
  std::function<void(std::exception_ptr error)> failed;
};

// A run on a thread of its own, so that the window stays responsive and Cancel acts within one
// kernel. Every event is delivered on the thread that made this object, through its event loop;
// none arrives once the object is gone. After a pass the run waits until the window has taken it
// in (and drawn it, where a drawing is due): drawing on the core's other processor while kernels
// run would slow them.
class TBackgroundRun : public QObject {
  Q_OBJECT

 public:
  // The runs it makes go beside others in one chart, which has room for `room` more.
  TBackgroundRun(TRunRequest request, TRunPlan plan, const TMachineMaker& makeMachine,
                 std::size_t room, TBackgroundRunEvents events, QObject* parent = nullptr);
  // Cancels a run still going and waits for its thread: the kernels stop within one sample.
  ~TBackgroundRun() override;

  void Start();
  void Cancel();
  // Until its last event has been delivered.
  bool Going() const { return going_; }

 private:
  void Measure();
  // Hands the pass to the window and waits until it has been drawn, or the run is cancelled.
  void AfterPass(const TPassReport& report, const TRunResults& soFar);
  // Runs `event` on this object's thread.
  void Post(std::function<void()> event);

  TStopToken stop_;
  TRunRequest request_;
  TRunPlan plan_;
  TRunMachine machine_;
  std::size_t room_;
  TBackgroundRunEvents events_;
  // The pass the window has taken in, which the run waits for before it goes on.
  std::mutex passMutex_;
  std::condition_variable passTaken_;
  int passesPosted_ = 0;
  int passesTaken_ = 0;
  std::thread thread_;
  bool going_ = false;
};

}  // namespace trellion
