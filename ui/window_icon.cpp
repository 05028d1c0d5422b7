#include "ui/window_icon.h"

#include <QPainter>
#include <QPixmap>
#include <QPolygonF>

namespace trellion {
namespace {

// Drawn on a 64 × 64 grid, like trellion.svg.
constexpr int DesignSize = 64;

struct TCurve {
  QColor color;
  QPolygonF points;
};

QPixmap PaintIcon(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(static_cast<double>(size) / DesignSize, static_cast<double>(size) / DesignSize);

  painter.setPen(QPen(QColor(0x60, 0x60, 0x60), 2));
  painter.setBrush(Qt::white);
  painter.drawRoundedRect(QRectF(3, 3, 58, 58), 4, 4);

  painter.setPen(QPen(Qt::red, 2));
  for (const double x : {18.0, 32.0, 46.0}) painter.drawLine(QPointF(x, 6), QPointF(x, 58));

  const TCurve curves[] = {
      {QColor(0x00, 0xFF, 0xFF), {{{8, 54}, {24, 48}, {28, 46}, {31, 30}, {56, 22}}}},
      {QColor(0x00, 0x00, 0xFF), {{{8, 54}, {20, 44}, {26, 40}, {29, 22}, {56, 12}}}},
      {QColor(0x00, 0x80, 0x00), {{{8, 54}, {34, 46}, {38, 44}, {41, 34}, {56, 30}}}},
  };
  painter.setBrush(Qt::NoBrush);
  for (const TCurve& curve : curves) {
    painter.setPen(QPen(curve.color, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(curve.points);
  }
  return pixmap;
}

}  // namespace

QIcon TrellionIcon() {
  QIcon icon;
  for (const int size : {16, 32, 64, 128}) icon.addPixmap(PaintIcon(size));
  return icon;
}

}  // namespace trellion
