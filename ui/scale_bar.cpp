#include "ui/scale_bar.h"

#include <QStyleOptionFocusRect>
#include <QStylePainter>

#include "view/graph.h"

namespace trellion {

TScaleBar::TScaleBar(QWidget* parent) : QScrollBar(Qt::Horizontal, parent) {
  setRange(0, MaxScalePosition);
  setValue(0);
  setSingleStep(1);
  setPageStep(1);
  // Qt's scroll bars invert their keys by default, which would make Right move the thumb left.
  setInvertedControls(false);
  setFocusPolicy(Qt::StrongFocus);
}

void TScaleBar::paintEvent(QPaintEvent* event) {
  QScrollBar::paintEvent(event);
  if (!hasFocus()) return;
  QStylePainter painter(this);
  QStyleOptionFocusRect focus;
  focus.initFrom(this);
  // Some styles draw the frame only once the keyboard has moved the focus; the bar can have
  // the focus for no other reason than the keyboard.
  focus.state |= QStyle::State_KeyboardFocusChange;
  focus.backgroundColor = palette().color(QPalette::Window);
  painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
}

}  // namespace trellion
