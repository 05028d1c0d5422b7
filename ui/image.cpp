#include "ui/image.h"

#include <QPainter>

namespace trellion {

TImage::TImage(QWidget* parent) : QWidget(parent) {}

void TImage::Repaint() {
  repaint();
}

void TImage::paintEvent(QPaintEvent*) {
  if (canvas_.Image().isNull()) return;
  QPainter painter(this);
  painter.drawImage(0, 0, canvas_.Image());
}

}  // namespace trellion
