#include <QTimer>
#include <exception>
#include <functional>
#include <iostream>

#include "measure/executable_memory.h"
#include "ui/application.h"
#include "ui/explorer_window.h"
#include "ui/main_window.h"
#include "ui/window_arguments.h"

namespace {

// Exit statuses besides the event loop's.
constexpr int ExitFailure = 1;
constexpr int ExitBadUsage = 2;

// Opens each file once the window shows, so that a message about one comes over the window;
// a file that cannot be shown leaves the others.
void OpenOnceShown(QWidget& window, const QStringList& files,
                   const std::function<void(const QString&)>& open) {
  window.show();
  QTimer::singleShot(0, &window, [files, open] {
    for (const QString& path : files) trellion::RunGuarded([&] { open(path); });
  });
}

}  // namespace

int main(int argc, char* argv[]) {
  trellion::RefuseWritableExecutableMemory();
  trellion::TApplication application(argc, argv);
  trellion::TWindowArguments arguments;
  try {
    arguments = trellion::ParseWindowArguments(QCoreApplication::arguments());
  } catch (const trellion::TWindowUsageError& error) {
    std::cerr << "trellion: " << error.what() << "\n" << trellion::WindowUsageText().toStdString();
    return ExitBadUsage;
  }
  if (arguments.help) {
    std::cout << trellion::WindowUsageText().toStdString();
    return 0;
  }
  try {
    trellion::TForm1 form;
    if (arguments.explore) {
      trellion::TExplorerWindow& explorer = *form.Explorer();
      OpenOnceShown(explorer, arguments.files,
                    [&](const QString& path) { explorer.OpenFile(path); });
    } else {
      OpenOnceShown(form, arguments.files,
                    [&](const QString& path) { form.OpenResultsFile(path); });
    }
    return application.exec();
  } catch (const std::exception& error) {
    // The application object shows what fails in a handler; only building the window ends here.
    application.ShowException(QString::fromLocal8Bit(error.what()));
    return ExitFailure;
  }
}
