#include "ui/anchors.h"

#include <QEvent>
#include <algorithm>
#include <stdexcept>

namespace trellion {
namespace {

// One axis of an anchored control: where it starts and how long it is for a parent of `length`.
struct TSpan {
  int start;
  int length;
};

TSpan Place(int designedStart, int designedLength, int designedParent, int parent, bool nearEdge,
            bool farEdge) {
  const int farDistance = designedParent - (designedStart + designedLength);
  if (nearEdge && farEdge) {
    return {designedStart, std::max(0, parent - farDistance - designedStart)};
  }
  if (farEdge) return {parent - farDistance - designedLength, designedLength};
  return {designedStart, designedLength};
}

}  // namespace

TAnchoring::TAnchoring(QWidget* parent) : QObject(parent), parent_(parent) {
  parent_->installEventFilter(this);
}

void TAnchoring::Anchor(QWidget* child, Qt::Edges anchors) {
  if (child == nullptr || child->parentWidget() != parent_) {
    throw std::invalid_argument("only a child of the watched widget can be anchored to it");
  }
  anchored_.push_back({child, anchors, child->geometry(), parent_->size()});
}

void TAnchoring::Apply() {
  const QSize size = parent_->size();
  for (const TAnchored& control : anchored_) {
    if (control.child.isNull()) continue;
    const TSpan x =
        Place(control.designed.x(), control.designed.width(), control.designedParent.width(),
              size.width(), control.anchors.testFlag(Qt::LeftEdge),
              control.anchors.testFlag(Qt::RightEdge));
    const TSpan y =
        Place(control.designed.y(), control.designed.height(), control.designedParent.height(),
              size.height(), control.anchors.testFlag(Qt::TopEdge),
              control.anchors.testFlag(Qt::BottomEdge));
    control.child->setGeometry(x.start, y.start, x.length, y.length);
  }
}

// Runs before the parent's own resize handler, so that handler already sees the new layout.
bool TAnchoring::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parent_ && event->type() == QEvent::Resize) Apply();
  return QObject::eventFilter(watched, event);
}

}  // namespace trellion
