#pragma once

#include <QScrollBar>

namespace trellion {

// A horizontal zoom bar: positions 0 to MaxScalePosition, one step per key press or click, the
// Right key moving the thumb right. It shows a focus frame while it has the keyboard focus,
// which Qt's styles leave out on scroll bars although the keys act on them.
class TScaleBar : public QScrollBar {
  Q_OBJECT

 public:
  explicit TScaleBar(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace trellion
