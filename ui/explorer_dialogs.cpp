#include "ui/explorer_dialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>

#include "view/chart_image.h"

namespace trellion {

std::optional<QSize> AskPictureSize(QWidget* parent, QSize shown) {
  QDialog dialog(parent);
  dialog.setWindowTitle(QStringLiteral("Picture size"));
  auto* width = new QSpinBox(&dialog);
  auto* height = new QSpinBox(&dialog);
  for (QSpinBox* side : {width, height}) {
    side->setRange(MinPictureSide, MaxPictureSide);
    side->setSuffix(QStringLiteral(" px"));
  }
  width->setValue(shown.width());
  height->setValue(shown.height());
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  auto* form = new QFormLayout(&dialog);
  form->addRow(QStringLiteral("Width:"), width);
  form->addRow(QStringLiteral("Height:"), height);
  form->addRow(buttons);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return QSize(width->value(), height->value());
}

bool AskToStopRun(QWidget* parent) {
  QMessageBox box(QMessageBox::Question, QGuiApplication::applicationDisplayName(),
                  QStringLiteral("A run is going. Stop it and close the window? Nothing of the "
                                 "run is kept."),
                  QMessageBox::NoButton, parent);
  QPushButton* stop =
      box.addButton(QStringLiteral("&Stop and close"), QMessageBox::DestructiveRole);
  box.setDefaultButton(box.addButton(QStringLiteral("&Keep measuring"), QMessageBox::RejectRole));
  box.exec();
  return box.clickedButton() == stop;
}

std::optional<QString> AskRunLabel(QWidget* parent, const QString& current) {
  bool accepted = false;
  const QString label = QInputDialog::getText(parent, QStringLiteral("Label run"),
                                              QStringLiteral("Label (empty for the run's own):"),
                                              QLineEdit::Normal, current, &accepted);
  if (!accepted) return std::nullopt;
  return label;
}

}  // namespace trellion
