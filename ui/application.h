#pragma once

#include <QApplication>
#include <QString>
#include <functional>
#include <stdexcept>

namespace trellion {

// What a handler declines to do, and why, such as saving before anything is measured: shown as a
// notice rather than as an error.
class TRefusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The application object. It shows the message of every exception that leaves an event handler;
// the event loop then goes on.
class TApplication : public QApplication {
  Q_OBJECT

 public:
  using TExceptionReporter = std::function<void(const QString& message)>;

  TApplication(int& argc, char** argv);

  // The last line of defence: an exception that reaches the dispatch of an event is stopped at
  // that event. Qt's own frames do not clean up while one passes through them, so handlers stop
  // their exceptions at their own edge (ShowHandlerFailure) and none should get this far.
  bool notify(QObject* receiver, QEvent* event) override;

  // Replaces the message box, for instance to collect the messages in a test. An empty reporter
  // brings the message box back.
  void SetExceptionReporter(TExceptionReporter reporter);

  // Shows the message of an exception that left a handler, as a notice where it is a refusal.
  void ShowException(const QString& message, bool refusal = false);

 private:
  TExceptionReporter reporter_;
};

// Shows the message of the exception being handled, from inside a catch block, the way the
// application object shows a failed handler's.
void ShowHandlerFailure();

// Runs a handler as Qt calls it. An exception stops here, before it can unwind through Qt's
// frames, which do not clean up after one, and its message is shown; the event loop goes on.
template <typename THandler>
void RunGuarded(const THandler& handler) {
  try {
    handler();
  } catch (...) {
    ShowHandlerFailure();
  }
}

}  // namespace trellion
