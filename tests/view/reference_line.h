#pragma once

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <set>
#include <vector>

#include "view/canvas.h"

namespace trellion {

struct TPoint {
  std::int64_t x, y;
  auto operator<=>(const TPoint&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const TPoint& p) {
  return out << "(" << p.x << ", " << p.y << ")";
}

// The textbook error-term Bresenham loop, kept separate from the canvas so tests can hold the
// canvas against it: the pixels from (x0, y0) towards (x1, y1), end pixel left out, in order.
// Walks every pixel, so only for short lines.
inline std::vector<TPoint> ReferenceLine(std::int64_t x0, std::int64_t y0, std::int64_t x1,
                                         std::int64_t y1) {
  const std::int64_t dx = std::llabs(x1 - x0);
  const std::int64_t dy = std::llabs(y1 - y0);
  // Walk the longer axis u one pixel per step; the shorter axis v steps when the error says so.
  const bool xMajor = dx >= dy;
  const std::int64_t du = xMajor ? dx : dy;
  const std::int64_t dv = xMajor ? dy : dx;
  const std::int64_t su = (xMajor ? x1 < x0 : y1 < y0) ? -1 : 1;
  const std::int64_t sv = (xMajor ? y1 < y0 : x1 < x0) ? -1 : 1;
  std::int64_t u = xMajor ? x0 : y0;
  std::int64_t v = xMajor ? y0 : x0;
  std::int64_t error = 2 * dv - du;
  std::vector<TPoint> points;
  for (std::int64_t i = 0; i < du; ++i) {
    points.push_back(xMajor ? TPoint{u, v} : TPoint{v, u});
    if (error > 0) {
      v += sv;
      error -= 2 * du;
    }
    error += 2 * dv;
    u += su;
  }
  return points;
}

// Every other point, starting with the first: what a dotted pen sets.
inline std::vector<TPoint> Dotted(const std::vector<TPoint>& points) {
  std::vector<TPoint> dots;
  for (std::size_t i = 0; i < points.size(); i += 2) dots.push_back(points[i]);
  return dots;
}

inline std::set<TPoint> InsideOf(const TCanvas& canvas, const std::vector<TPoint>& points) {
  std::set<TPoint> inside;
  for (const TPoint& p : points) {
    if (p.x >= 0 && p.x < canvas.Width() && p.y >= 0 && p.y < canvas.Height()) inside.insert(p);
  }
  return inside;
}

inline std::set<TPoint> PixelsOfColor(const TCanvas& canvas, TColor color) {
  std::set<TPoint> pixels;
  for (int y = 0; y < canvas.Height(); ++y) {
    for (int x = 0; x < canvas.Width(); ++x) {
      if (canvas.Pixel(x, y) == color) pixels.insert({x, y});
    }
  }
  return pixels;
}

}  // namespace trellion
