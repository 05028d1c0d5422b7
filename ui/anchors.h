#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <vector>

namespace trellion {

// Keeps child controls at fixed distances from chosen edges of their parent while the parent is
// resized, the way a form designer's anchors do. A control anchored to both opposite edges
// stretches; anchored to one, it keeps its size and follows that edge; anchored to neither, it
// stays put. Controls never shrink below zero size.
class TAnchoring : public QObject {
 public:
  // Watches `parent`'s resizes; the parent owns this object.
  explicit TAnchoring(QWidget* parent);

  // Anchors `child` (a child of the parent) with its present geometry and the parent's present
  // size as the design it keeps to.
  void Anchor(QWidget* child, Qt::Edges anchors);

  // Places every anchored control for the parent's present size.
  void Apply();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct TAnchored {
    QPointer<QWidget> child;
    Qt::Edges anchors;
    QRect designed;
    QSize designedParent;
  };

  QWidget* parent_;
  std::vector<TAnchored> anchored_;
};

}  // namespace trellion
