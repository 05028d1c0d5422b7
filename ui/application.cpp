#include "ui/application.h"

#include <QMessageBox>
#include <exception>

#include "ui/window_icon.h"

namespace trellion {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("Trellion"));
  setDesktopFileName(QStringLiteral("trellion"));
  setWindowIcon(TrellionIcon());
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    ShowException(QString::fromLocal8Bit(error.what()));
  } catch (...) {
    ShowException(QStringLiteral("An unknown error occurred."));
  }
  // The handler ran, even though it failed; the event is not passed on to anyone else.
  return true;
}

void TApplication::SetExceptionReporter(TExceptionReporter reporter) {
  reporter_ = std::move(reporter);
}

void TApplication::ShowException(const QString& message) {
  if (reporter_) {
    reporter_(message);
    return;
  }
  QMessageBox box(QMessageBox::Critical, applicationDisplayName(), message, QMessageBox::Ok,
                  activeWindow());
  box.exec();
}

}  // namespace trellion
