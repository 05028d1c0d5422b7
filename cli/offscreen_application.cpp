#include "cli/offscreen_application.h"

#include <cstdio>

namespace trellion {
namespace {

// Starting the platform, Qt notes on standard error when the session has no runtime folder, as
// in containers and CI jobs; that is no news to a user of this program. Other messages pass.
void DropRuntimeFolderNote(QtMsgType type, const QMessageLogContext& context,
                           const QString& message) {
  if (type == QtWarningMsg && message.contains("XDG_RUNTIME_DIR not set")) return;
  std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

}  // namespace

std::unique_ptr<QGuiApplication> StartOffscreenApplication(int& argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  const QtMessageHandler handler = qInstallMessageHandler(DropRuntimeFolderNote);
  auto application = std::make_unique<QGuiApplication>(argc, argv);
  qInstallMessageHandler(handler);
  return application;
}

}  // namespace trellion
