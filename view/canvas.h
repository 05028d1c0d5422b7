#pragma once

#include <QImage>
#include <cstdint>

#include "measure/patterns.h"

namespace trellion {

enum class TPenStyle { Solid, Dot };

// A bitmap with a small drawing canvas: fill rectangles and draw one-pixel lines with a pen.
// Coordinates may lie far outside the bitmap; drawing is clipped to it.
class TCanvas {
 public:
  TCanvas() = default;

  int Width() const { return image_.width(); }
  int Height() const { return image_.height(); }
  void SetHeight(int height);
  void SetWidth(int width);

  void SetBrushColor(TColor color);
  // Fills x1 <= x < x2, y1 <= y < y2 with the brush.
  void FillRect(int x1, int y1, int x2, int y2);

  void SetPenColor(TColor color);
  void SetPenStyle(TPenStyle style);
  void MoveTo(std::int64_t x, std::int64_t y);
  // Draws from the current position up to, but not including, (x, y), which becomes current.
  void LineTo(std::int64_t x, std::int64_t y);

  // Colour of one pixel as $00BBGGRR; (x, y) must lie inside the bitmap.
  TColor Pixel(int x, int y) const;
  const QImage& Image() const { return image_; }

 private:
  QImage image_;
  ...
};

}  // namespace trellion
