#pragma once

#include <QImage>
#include <cstdint>

#include "measure/patterns.h"

namespace trellion {

enum class TPenStyle { Solid, Dot };
enum class TBrushStyle { Solid, Clear };

// A bitmap with a small drawing canvas: fill rectangles and draw one-pixel lines with a pen.
// Coordinates may lie far outside the bitmap; drawing is clipped to it. Colours are $00BBGGRR
// at this interface and stored as the image's own 0xFFRRGGBB.
class TCanvas {
 public:
  // Line end points beyond this many pixels from the origin are refused. It leaves room for the
  // exact clipping arithmetic and is far beyond anything a picture needs.
  static constexpr std::int64_t CoordinateLimit = std::int64_t{1} << 60;

  TCanvas() = default;

  int Width() const { return width_; }
  int Height() const { return height_; }
  // A change of size leaves a white bitmap; either side may be 0, which makes an empty bitmap.
  void SetHeight(int height);
  void SetWidth(int width);

  void SetBrushColor(TColor color);
  void SetBrushStyle(TBrushStyle style) { brushStyle_ = style; }
  // Fills x1 <= x < x2, y1 <= y < y2 with the brush; a clear brush fills nothing.
  void FillRect(int x1, int y1, int x2, int y2);

  void SetPenColor(TColor color);
  void SetPenStyle(TPenStyle style) { penStyle_ = style; }
  void MoveTo(std::int64_t x, std::int64_t y);
  // Draws from the current position up to, but not including, (x, y), which becomes current.
  // The pixels are those of a Bresenham line between the two integer points (a step along the
  // shorter axis happens only past the halfway mark); a dotted pen sets every other pixel,
  // counted from the start of the line.
  void LineTo(std::int64_t x, std::int64_t y);

  // Colour of one pixel as $00BBGGRR; (x, y) must lie inside the bitmap.
  TColor Pixel(int x, int y) const;
  const QImage& Image() const { return image_; }

 private:
  void Resize(int& side, int length, const char* name);
  void Reallocate();
  void DrawLine(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1);

  QImage image_;
  int width_ = 0;
  int height_ = 0;
  QRgb brushColor_ = 0xFFFFFFFF;
  TBrushStyle brushStyle_ = TBrushStyle::Solid;
  QRgb penColor_ = 0xFF000000;
  TPenStyle penStyle_ = TPenStyle::Solid;
  std::int64_t penX_ = 0;
  std::int64_t penY_ = 0;
};

}  // namespace trellion
