#include "ui/file_dialogs.h"

#include <QFileDialog>

namespace trellion {
namespace {

// "json" from "Run reports (*.json)"; empty for a filter with several patterns or none.
QString ExtensionOf(const QString& filter) {
  const qsizetype open = filter.lastIndexOf(QLatin1String("(*."));
  if (open < 0 || !filter.endsWith(QLatin1Char(')'))) return {};
  const QString extension = filter.mid(open + 3, filter.size() - open - 4);
  return extension.contains(QLatin1Char(' ')) ? QString() : extension;
}

QString AskForSaveName(QWidget* parent, const TFileRequest& request) {
  QFileDialog dialog(parent, request.caption, request.path, request.filters);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(ExtensionOf(dialog.selectedNameFilter()));
  QObject::connect(
      &dialog, &QFileDialog::filterSelected, &dialog,
      [&dialog](const QString& filter) { dialog.setDefaultSuffix(ExtensionOf(filter)); });
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().constFirst();
}

QString AskForOpenName(QWidget* parent, const TFileRequest& request) {
  return QFileDialog::getOpenFileName(parent, request.caption, request.path, request.filters);
}

}  // namespace

TFileDialogs StandardFileDialogs() {
  return {AskForSaveName, AskForOpenName};
}

}  // namespace trellion
