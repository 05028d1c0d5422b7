#pragma once

#include <QApplication>
#include <QString>
#include <functional>

namespace trellion {

// The application object. An exception that leaves an event handler is stopped here, at the
// event it came from, and its message shown; the event loop then goes on.
class TApplication : public QApplication {
 public:
  using TExceptionReporter = std::function<void(const QString& message)>;

  TApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;

  // Replaces the message box, for instance to collect the messages in a test. An empty reporter
  // brings the message box back.
  void SetExceptionReporter(TExceptionReporter reporter);

  // Shows the message of an exception that left a handler.
  void ShowException(const QString& message);

 private:
  TExceptionReporter reporter_;
};

}  // namespace trellion
