#include "view/canvas.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>

namespace trellion {
namespace {

constexpr QRgb OpaqueWhite = 0xFFFFFFFF;

// End points within this bound keep every product of the clipping arithmetic inside 64 bits;
// beyond it the arithmetic runs in 128 bits.
constexpr std::int64_t NarrowCoordinateLimit = std::int64_t{1} << 29;

QRgb ToRgb(TColor color) {
  if (color > 0xFFFFFF) {
    char text[16];
    std::snprintf(text, sizeof text, "$%08X", static_cast<unsigned>(color));
    throw std::invalid_argument(std::string("colour ") + text + " is not of the form $00BBGGRR");
  }
  const unsigned red = color & 0xFF;
  const unsigned green = (color >> 8) & 0xFF;
  const unsigned blue = (color >> 16) & 0xFF;
  return qRgb(red, green, blue);
}

TColor FromRgb(QRgb rgb) {
  return TColor(qRed(rgb)) | TColor(qGreen(rgb)) << 8 | TColor(qBlue(rgb)) << 16;
}

[[noreturn]] void ThrowOutOfRange(std::int64_t x, std::int64_t y) {
  throw std::out_of_range("canvas point (" + std::to_string(x) + ", " + std::to_string(y) +
                          ") lies beyond the drawable range of +-2^60");
}

inline void CheckCoordinates(std::int64_t x, std::int64_t y) {
  auto outside = [](std::int64_t v) {
    return v > TCanvas::CoordinateLimit || v < -TCanvas::CoordinateLimit;
  };
  if (outside(x) || outside(y)) [[unlikely]] {
    ThrowOutOfRange(x, y);
  }
}

// A line walked along its longer axis u for `major` steps, moving on the shorter axis v by
// `minor` in total. Pixel k (0 <= k < major) sits at u0 + uStep·k and v0 + vStep·m(k) with
// m(k) = floor((2·k·minor + major − 1) / (2·major)), which is k·minor/major rounded to nearest
// with halves toward the start: the classic error-term loop in closed form.
struct TLine {
  std::int64_t major, minor;
  std::int64_t u0, v0;
  int uStep, vStep;   // +1 or -1
  std::int64_t uEnd;  // pixels on the u axis of the bitmap: 0 <= u < uEnd
  std::int64_t vEnd;
  bool xMajor;  // u is the x axis
};

// The visible pixels k = first..last, with m(first) and the remainder of its division.
struct TSpan {
  std::int64_t first, last;
  std::int64_t minorAtFirst;
  std::int64_t remainderAtFirst;
};

template <typename Int>
Int CeilDivide(Int numerator, Int denominator) {  // both positive
  return (numerator + denominator - 1) / denominator;
}

// The visible pixels form one run of k, since u and m(k) are both monotonic in k. Finds it
// exactly, without visiting a pixel: k bounds from the u range directly, and from the v range by
// inverting m(k).
template <typename Int>
std::optional<TSpan> ClipSpan(const TLine& line) {
  const Int a = line.major;
  const Int b = line.minor;
  Int first = 0;
  Int last = a - 1;
  if (line.uStep > 0) {
    first = std::max<Int>(first, -Int{line.u0});
    last = std::min<Int>(last, Int{line.uEnd} - 1 - line.u0);
  } else {
    first = std::max<Int>(first, Int{line.u0} - (line.uEnd - 1));
    last = std::min<Int>(last, line.u0);
  }
  // Range of m(k) that stays inside on the v axis; m(k) itself runs from 0 to at most b.
  const Int lowest = line.vStep > 0 ? -Int{line.v0} : Int{line.v0} - (line.vEnd - 1);
  const Int highest = line.vStep > 0 ? Int{line.vEnd} - 1 - line.v0 : Int{line.v0};
  if (highest < 0 || lowest > b) return std::nullopt;
  if (lowest > 0) {  // m(k) >= lowest  <=>  2·k·b >= 2·a·lowest − a + 1
    first = std::max<Int>(first, CeilDivide<Int>(2 * a * lowest - a + 1, 2 * b));
  }
  if (highest < b) {  // m(k) <= highest  <=>  2·k·b <= 2·a·(highest + 1) − a
    last = std::min<Int>(last, (2 * a * (highest + 1) - a) / (2 * b));
  }
  if (first > last) return std::nullopt;
  const Int numerator = 2 * first * b + a - 1;
  return TSpan{static_cast<std::int64_t>(first), static_cast<std::int64_t>(last),
               static_cast<std::int64_t>(numerator / (2 * a)),
               static_cast<std::int64_t>(numerator % (2 * a))};
}

bool Inside(std::int64_t x, std::int64_t y, int width, int height) {
  return x >= 0 && x < width && y >= 0 && y < height;
}

struct TSegment {
  std::int64_t x0, y0, x1, y1;
};

// Every pixel of a line lies in the box spanned by its end points.
bool BoxMissesBitmap(const TSegment& s, int width, int height) {
  return (s.x0 < 0 && s.x1 < 0) || (s.x0 >= width && s.x1 >= width) || (s.y0 < 0 && s.y1 < 0) ||
         (s.y0 >= height && s.y1 >= height);
}

// The segment walked along its longer axis; nothing where its end points are one point.
std::optional<TLine> LineAlong(const TSegment& s, int width, int height) {
  const std::int64_t dx = s.x1 - s.x0;
  const std::int64_t dy = s.y1 - s.y0;
  const bool xMajor = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
  const std::int64_t du = xMajor ? dx : dy;
  const std::int64_t dv = xMajor ? dy : dx;
  if (du == 0) return std::nullopt;
  return TLine{du < 0 ? -du : du,       dv < 0 ? -dv : dv,       xMajor ? s.x0 : s.y0,
               xMajor ? s.y0 : s.x0,    du < 0 ? -1 : 1,         dv < 0 ? -1 : 1,
               xMajor ? width : height, xMajor ? height : width, xMajor};
}

std::optional<TSpan> VisibleSpan(const TLine& line, const TSegment& s, int width, int height) {
  if (Inside(s.x0, s.y0, width, height) && Inside(s.x1, s.y1, width, height)) {
    return TSpan{0, line.major - 1, 0, line.major - 1};
  }
  auto narrow = [](std::int64_t v) {
    return v <= NarrowCoordinateLimit && v >= -NarrowCoordinateLimit;
  };
  if (narrow(s.x0) && narrow(s.y0) && narrow(s.x1) && narrow(s.y1)) {
    return ClipSpan<std::int64_t>(line);
  }
  return ClipSpan<__int128>(line);
}

// Sets the span's pixels in `bits`, rows of `width` pixels packed one after another; a dotted
// pen sets every other one, counted from the start of the line.
void PlotSpan(const TLine& line, const TSpan& span, QRgb* bits, std::ptrdiff_t width, QRgb color,
              bool solid) {
  const std::int64_t u = line.u0 + line.uStep * span.first;
  const std::int64_t v = line.v0 + line.vStep * span.minorAtFirst;
  const std::ptrdiff_t uOffset = line.xMajor ? line.uStep : line.uStep * width;
  const std::ptrdiff_t vOffset = line.xMajor ? line.vStep * width : line.vStep;
  std::ptrdiff_t at = line.xMajor ? v * width + u : u * width + v;
  // Twice the lengths, as in the error-term loop; at most 2^62 each, so their sum fits.
  const std::int64_t twiceMajor = 2 * line.major;
  const std::int64_t twiceMinor = 2 * line.minor;
  std::int64_t remainder = span.remainderAtFirst;
  bool on = (span.first & 1) == 0;
  for (std::int64_t k = span.first; k <= span.last; ++k) {
    if (solid || on) bits[at] = color;
    on = !on;
    at += uOffset;
    remainder += twiceMinor;
    if (remainder >= twiceMajor) {
      remainder -= twiceMajor;
      at += vOffset;
    }
  }
}

}  // namespace

void TCanvas::SetHeight(int height) {
  Resize(height_, height, "height");
}

void TCanvas::SetWidth(int width) {
  Resize(width_, width, "width");
}

void TCanvas::Resize(int& side, int length, const char* name) {
  if (length < 0) {
    throw std::invalid_argument(std::string("bitmap ") + name + " " + std::to_string(length) +
                                " is negative");
  }
  if (length == side) return;
  side = length;
  Reallocate();
}

void TCanvas::Reallocate() {
  if (width_ == 0 || height_ == 0) {
    image_ = QImage();
    return;
  }
  QImage image(width_, height_, QImage::Format_RGB32);
  if (image.isNull()) {
    throw std::runtime_error("cannot make a bitmap of " + std::to_string(width_) + " x " +
                             std::to_string(height_) + " pixels");
  }
  if (image.bytesPerLine() != std::int64_t{width_} * std::int64_t{sizeof(QRgb)}) {
    throw std::logic_error("bitmap rows are not packed; line drawing relies on that");
  }
  image.fill(OpaqueWhite);
  image_ = std::move(image);
}

void TCanvas::SetBrushColor(TColor color) {
  brushColor_ = ToRgb(color);
}

void TCanvas::FillRect(int x1, int y1, int x2, int y2) {
  if (brushStyle_ == TBrushStyle::Clear) return;
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, width_);
  y2 = std::min(y2, height_);
  if (x1 >= x2 || y1 >= y2) return;
  if (x1 == 0 && y1 == 0 && x2 == width_ && y2 == height_) {
    image_.fill(brushColor_);
    return;
  }
  for (int y = y1; y < y2; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image_.scanLine(y));
    std::fill(row + x1, row + x2, brushColor_);
  }
}

void TCanvas::SetPenColor(TColor color) {
  penColor_ = ToRgb(color);
}

void TCanvas::MoveTo(std::int64_t x, std::int64_t y) {
  CheckCoordinates(x, y);
  penX_ = x;
  penY_ = y;
}

void TCanvas::LineTo(std::int64_t x, std::int64_t y) {
  CheckCoordinates(x, y);
  const std::int64_t x0 = penX_;
  const std::int64_t y0 = penY_;
  penX_ = x;
  penY_ = y;
  DrawLine(x0, y0, x, y);
}

void TCanvas::DrawLine(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
  if (width_ == 0 || height_ == 0) return;
  const TSegment segment{x0, y0, x1, y1};
  if (BoxMissesBitmap(segment, width_, height_)) return;
  const std::optional<TLine> line = LineAlong(segment, width_, height_);
  if (!line) return;  // a line to the current position sets nothing
  const std::optional<TSpan> span = VisibleSpan(*line, segment, width_, height_);
  if (!span) return;
  PlotSpan(*line, *span, reinterpret_cast<QRgb*>(image_.bits()), width_, penColor_,
           penStyle_ == TPenStyle::Solid);
}

TColor TCanvas::Pixel(int x, int y) const {
  if (!Inside(x, y, width_, height_)) {
    throw std::out_of_range("pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                            ") lies outside the " + std::to_string(width_) + " x " +
                            std::to_string(height_) + " bitmap");
  }
  return FromRgb(image_.pixel(x, y));
}

}  // namespace trellion
