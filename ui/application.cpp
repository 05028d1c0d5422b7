#include "ui/application.h"

#include <QMessageBox>
#include <exception>

#include "ui/window_icon.h"

namespace trellion {
namespace {

QString MessageOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& exception) {
    return QString::fromLocal8Bit(exception.what());
  } catch (...) {
    return QStringLiteral("An unknown error occurred.");
  }
}

bool IsRefusal(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const TRefusal&) {
    return true;
  } catch (...) {
    return false;
  }
}

void ShowMessageBox(const QString& message, bool refusal) {
  QMessageBox box(refusal ? QMessageBox::Information : QMessageBox::Critical,
                  QGuiApplication::applicationDisplayName(), message, QMessageBox::Ok,
                  QApplication::activeWindow());
  box.exec();
}

}  // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("Trellion"));
  setDesktopFileName(QStringLiteral("trellion"));
  setWindowIcon(TrellionIcon());
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ShowException(MessageOf(std::current_exception()), IsRefusal(std::current_exception()));
  }
  // The handler ran, even though it failed; the event goes to no one else.
  return true;
}

void TApplication::SetExceptionReporter(TExceptionReporter reporter) {
  reporter_ = std::move(reporter);
}

void TApplication::ShowException(const QString& message, bool refusal) {
  if (reporter_) {
    reporter_(message);
  } else {
    ShowMessageBox(message, refusal);
  }
}

void ShowHandlerFailure() {
  const QString message = MessageOf(std::current_exception());
  const bool refusal = IsRefusal(std::current_exception());
  if (auto* application = qobject_cast<TApplication*>(QCoreApplication::instance())) {
    application->ShowException(message, refusal);
  } else {
    ShowMessageBox(message, refusal);
  }
}

}  // namespace trellion
