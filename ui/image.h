#pragma once

#include <QWidget>

#include "view/canvas.h"

namespace trellion {

// The image control: owns a canvas bitmap and shows it at its top-left corner, unscaled.
class TImage : public QWidget {
  Q_OBJECT

 public:
  explicit TImage(QWidget* parent = nullptr);

  TCanvas& Canvas() { return canvas_; }
  const TCanvas& Canvas() const { return canvas_; }

  // Shows the canvas as it is now, before returning.
  void Repaint();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TCanvas canvas_;
};

}  // namespace trellion
