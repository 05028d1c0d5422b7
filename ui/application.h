#pragma once

#include <QApplication>
#include <QString>
#include <functional>

namespace trellion {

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

  // Shows the message of an exception that left a handler.
  void ShowException(const QString& message);

 private:
  TExceptionReporter reporter_;
};

// Shows the message of the exception being handled, from inside a catch block, the way the
// application object shows a failed handler's.
void ShowHandlerFailure();

}  // namespace trellion
