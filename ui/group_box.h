#pragma once

#include <QGroupBox>

namespace trellion {

// A group box whose etched frame has its top edge at the middle of the caption, the caption
// breaking the line near the left end. Qt's styles put the caption above the frame instead,
// whose top line then runs through controls placed just below the caption.
class TGroupBox : public QGroupBox {
  Q_OBJECT

 public:
  explicit TGroupBox(const QString& title, QWidget* parent = nullptr);

  // Where the caption is drawn, in the box's coordinates.
  QRect CaptionRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace trellion
