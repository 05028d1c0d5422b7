#include "ui/group_box.h"

#include <qdrawutil.h>
#include <QPainter>
#include <QStyle>

namespace trellion {
namespace {

// Pixels from the box's left edge to the caption, and free on either side of its text.
constexpr int CaptionIndent = 6;
constexpr int CaptionPadding = 2;

}  // namespace

TGroupBox::TGroupBox(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}

QRect TGroupBox::CaptionRect() const {
  const QFontMetrics metrics = fontMetrics();
  return {CaptionIndent, 0, metrics.horizontalAdvance(title()) + 2 * CaptionPadding,
          metrics.height()};
}

void TGroupBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect caption = CaptionRect();
  QRect frame = rect();
  frame.setTop(caption.center().y());
  painter.save();
  painter.setClipRegion(QRegion(rect()).subtracted(caption));
  qDrawShadeRect(&painter, frame, palette(), true);
  painter.restore();
  style()->drawItemText(&painter, caption, Qt::AlignCenter, palette(), isEnabled(), title(),
                        QPalette::WindowText);
}

}  // namespace trellion
