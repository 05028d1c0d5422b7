#pragma once

#include <QLabel>

namespace trellion {

// A caption that reports double-clicks.
class TLabel : public QLabel {
  Q_OBJECT

 public:
  explicit TLabel(const QString& text, QWidget* parent = nullptr);

 signals:
  void doubleClicked();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};

}  // namespace trellion
