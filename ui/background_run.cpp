#include "ui/background_run.h"

#include <QMetaObject>
#include <stdexcept>
#include <string>
#include <utility>

namespace trellion {

TBackgroundRun::TBackgroundRun(TRunRequest request, TRunPlan plan, const TMachineMaker& makeMachine,
                               std::size_t room, TBackgroundRunEvents events, QObject* parent)
    : QObject(parent),
      request_(std::move(request)),
      plan_(std::move(plan)),
      machine_(makeMachine(&stop_)),
      room_(room),
      events_(std::move(events)) {}

TBackgroundRun::~TBackgroundRun() {
  Cancel();
  if (thread_.joinable()) thread_.join();
}

void TBackgroundRun::Start() {
  going_ = true;
  thread_ = std::thread([this] { Measure(); });
}

void TBackgroundRun::Cancel() {
  stop_.Stop();
  const std::lock_guard lock(passMutex_);
  passTaken_.notify_all();
}

void TBackgroundRun::AfterPass(const TPassReport& report, const TRunResults& soFar) {
  std::unique_lock lock(passMutex_);
  const int pass = ++passesPosted_;
  Post([this, report, soFar, pass] {
    if (events_.pass) events_.pass(report, soFar);
    const std::lock_guard taken(passMutex_);
    passesTaken_ = pass;
    passTaken_.notify_all();
  });
  passTaken_.wait(lock, [&] { return passesTaken_ >= pass || stop_.Stopped(); });
}

void TBackgroundRun::Measure() {
  TRunEvents events;
  events.planned = [this](const std::vector<TPlannedRun>& runs) {
    if (runs.size() > room_) {
      throw std::runtime_error("a run on each kind of core makes " + std::to_string(runs.size()) +
                               " runs, and the chart has room for " + std::to_string(room_) +
                               " more: remove runs first.");
    }
  };
  events.note = [this](const std::string& text) {
    Post([this, text] {
      if (events_.note) events_.note(text);
    });
  };
  events.afterPass = [this](const TPassReport& report, const TRunResults& soFar) {
    AfterPass(report, soFar);
  };
  try {
    TMadeRuns made = MakeRuns(request_, plan_, machine_, events);
    Post([this, runs = std::move(made.runs)]() mutable {
      thread_.join();
      going_ = false;
      if (events_.finished) events_.finished(std::move(runs));
    });
  } catch (...) {
    Post([this, error = std::current_exception()] {
      thread_.join();
      going_ = false;
      if (events_.failed) events_.failed(error);
    });
  }
}

void TBackgroundRun::Post(std::function<void()> event) {
  QMetaObject::invokeMethod(this, std::move(event), Qt::QueuedConnection);
}

}  // namespace trellion
