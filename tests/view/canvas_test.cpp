#include "view/canvas.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>

#include "tests/view/reference_line.h"

namespace trellion {
namespace {

constexpr TColor White = 0xFFFFFF;
constexpr TColor Ink = 0x123456;  // blue 0x12, green 0x34, red 0x56

TCanvas WhiteCanvas(int width, int height) {
  TCanvas canvas;
  canvas.SetHeight(height);
  canvas.SetWidth(width);
  canvas.SetPenColor(Ink);
  return canvas;
}

void Clear(TCanvas& canvas) {
  canvas.SetBrushColor(White);
  canvas.FillRect(0, 0, canvas.Width(), canvas.Height());
}

struct TLineCase {
  std::string name;
  TPoint from, to;
  TPenStyle style;
  std::set<TPoint> expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const TLineCase& c, std::ostream* out) {
  *out << c.name;
}

class LineTable : public testing::TestWithParam<TLineCase> {};

TEST_P(LineTable, SetsExactlyThesePixels) {
  const TLineCase& c = GetParam();
  TCanvas canvas = WhiteCanvas(8, 8);
  canvas.SetPenStyle(c.style);
  canvas.MoveTo(c.from.x, c.from.y);
  canvas.LineTo(c.to.x, c.to.y);
  EXPECT_EQ(c.expected, PixelsOfColor(canvas, Ink));
  EXPECT_EQ(c.expected.size() + PixelsOfColor(canvas, White).size(), 64u)
      << "a pixel was set in some other colour";
}

constexpr auto Solid = TPenStyle::Solid;
constexpr auto Dot = TPenStyle::Dot;

INSTANTIATE_TEST_SUITE_P(
    Cases, LineTable,
    testing::Values(
        TLineCase{"HorizontalRight", {1, 2}, {5, 2}, Solid, {{1, 2}, {2, 2}, {3, 2}, {4, 2}}},
        TLineCase{"HorizontalLeft", {5, 2}, {1, 2}, Solid, {{5, 2}, {4, 2}, {3, 2}, {2, 2}}},
        TLineCase{"VerticalDown", {3, 1}, {3, 4}, Solid, {{3, 1}, {3, 2}, {3, 3}}},
        TLineCase{"VerticalUp", {3, 4}, {3, 1}, Solid, {{3, 4}, {3, 3}, {3, 2}}},
        TLineCase{"Diagonal", {0, 0}, {4, 4}, Solid, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        TLineCase{"DiagonalUpLeft", {5, 5}, {2, 2}, Solid, {{5, 5}, {4, 4}, {3, 3}}},
        TLineCase{"Shallow", {0, 0}, {4, 2}, Solid, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        TLineCase{"Steep", {1, 0}, {3, 5}, Solid, {{1, 0}, {1, 1}, {2, 2}, {2, 3}, {3, 4}}},
        TLineCase{"HalfwayStaysOnStartRow", {0, 0}, {2, 1}, Solid, {{0, 0}, {1, 0}}},
        TLineCase{"HalfwayStaysOnStartRowBackwards", {2, 1}, {0, 0}, Solid, {{2, 1}, {1, 1}}},
        TLineCase{"SingleStep", {2, 2}, {3, 2}, Solid, {{2, 2}}},
        TLineCase{"ZeroLengthSetsNothing", {2, 2}, {2, 2}, Solid, {}},
        TLineCase{"EndJustOutside", {6, 6}, {8, 8}, Solid, {{6, 6}, {7, 7}}},
        TLineCase{"DottedHorizontal", {0, 3}, {8, 3}, Dot, {{0, 3}, {2, 3}, {4, 3}, {6, 3}}},
        TLineCase{
            "DottedKeepsPhaseWhenClipped", {-3, 3}, {8, 3}, Dot, {{1, 3}, {3, 3}, {5, 3}, {7, 3}}},
        TLineCase{"DottedSteep", {1, 0}, {3, 5}, Dot, {{1, 0}, {2, 2}, {3, 4}}}),
    [](const testing::TestParamInfo<TLineCase>& info) { return info.param.name; });

TEST(Canvas, LineToContinuesFromTheLastEndPoint) {
  TCanvas canvas = WhiteCanvas(8, 8);
  canvas.MoveTo(1, 1);
  canvas.LineTo(5, 1);
  canvas.LineTo(5, 4);
  const std::set<TPoint> expected{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {5, 2}, {5, 3}};
  EXPECT_EQ(expected, PixelsOfColor(canvas, Ink));
}

// Lines with end points around and well outside small bitmaps, solid and dotted, against the
// reference loop cut to the bitmap. Catches any off-by-one in where a clipped line enters.
TEST(Canvas, ClippedLinesSetTheSamePixelsAsUnclipped) {
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> coordinate(-40, 60);
  for (const auto& [width, height] : {std::pair{20, 15}, {1, 1}, {3, 30}, {30, 2}}) {
    TCanvas canvas = WhiteCanvas(width, height);
    for (int line = 0; line < 600; ++line) {
      const TPoint from{coordinate(random), coordinate(random)};
      const TPoint to{coordinate(random), coordinate(random)};
      for (TPenStyle style : {Solid, Dot}) {
        Clear(canvas);
        canvas.SetPenStyle(style);
        canvas.MoveTo(from.x, from.y);
        canvas.LineTo(to.x, to.y);
        std::vector<TPoint> expected = ReferenceLine(from.x, from.y, to.x, to.y);
        if (style == Dot) expected = Dotted(expected);
        ASSERT_EQ(InsideOf(canvas, expected), PixelsOfColor(canvas, Ink))
            << width << " x " << height << " bitmap, line " << from << " to " << to
            << (style == Dot ? ", dotted" : ", solid");
      }
    }
  }
}

// The visible pixels of a line of any length, found by exact rational rounding at each column
// (row, for a steep line) of the bitmap: k·minor/major to the nearest, halves toward the start.
std::set<TPoint> FarLineInside(const TCanvas& canvas, TPoint from, TPoint to, bool dotted) {
  using Int = __int128;
  const Int dx = Int{to.x} - from.x;
  const Int dy = Int{to.y} - from.y;
  const Int adx = dx < 0 ? -dx : dx;
  const Int ady = dy < 0 ? -dy : dy;
  const bool xMajor = adx >= ady;
  const Int major = xMajor ? adx : ady;
  const Int minor = xMajor ? ady : adx;
  const Int uStep = (xMajor ? dx : dy) < 0 ? -1 : 1;
  const Int vStep = (xMajor ? dy : dx) < 0 ? -1 : 1;
  const Int u0 = xMajor ? from.x : from.y;
  const Int v0 = xMajor ? from.y : from.x;
  std::set<TPoint> pixels;
  for (int u = 0; u < (xMajor ? canvas.Width() : canvas.Height()); ++u) {
    const Int k = (u - u0) * uStep;
    if (k < 0 || k >= major || (dotted && k % 2 != 0)) continue;
    Int m = k * minor / major;
    if (2 * (k * minor % major) > major) ++m;
    const Int v = v0 + vStep * m;
    const TPoint p =
        xMajor ? TPoint{u, static_cast<std::int64_t>(v)} : TPoint{static_cast<std::int64_t>(v), u};
    if (p.x >= 0 && p.x < canvas.Width() && p.y >= 0 && p.y < canvas.Height()) pixels.insert(p);
  }
  return pixels;
}

TEST(Canvas, FarEndPointsAreClippedExactly) {
  constexpr std::int64_t G = 1'000'000'000;
  constexpr std::int64_t Limit = TCanvas::CoordinateLimit;
  const std::vector<std::pair<TPoint, TPoint>> lines{
      {{-G, 20}, {G, 30}},
      {{-G, -G}, {G, G + 5}},
      {{G, -G}, {-G + 3, G}},
      {{0, 2160}, {3840, -100 * G}},  // a reference line at a tiny maximum
      {{0, 40}, {100 * G, 10}},
      {{-30 * G, 7 * G}, {50 * G, -9 * G}},
      {{5, -G}, {6, G}},
      {{-G, -5}, {G, -3}},  // passes above the bitmap
      {{-Limit, -Limit}, {Limit, Limit}},
      {{Limit, 3}, {-Limit, 40}},
  };
  TCanvas canvas = WhiteCanvas(64, 48);
  for (const auto& [from, to] : lines) {
    for (TPenStyle style : {Solid, Dot}) {
      Clear(canvas);
      canvas.SetPenStyle(style);
      canvas.MoveTo(from.x, from.y);
      canvas.LineTo(to.x, to.y);
      EXPECT_EQ(FarLineInside(canvas, from, to, style == Dot), PixelsOfColor(canvas, Ink))
          << "line " << from << " to " << to << (style == Dot ? ", dotted" : ", solid");
    }
  }
  // The diagonal through the origin sets exactly the pixels on it.
  Clear(canvas);
  canvas.SetPenStyle(Solid);
  canvas.MoveTo(-Limit, -Limit);
  canvas.LineTo(Limit, Limit);
  std::set<TPoint> diagonal;
  for (int i = 0; i < 48; ++i) diagonal.insert({i, i});
  EXPECT_EQ(diagonal, PixelsOfColor(canvas, Ink));
}

TEST(Canvas, ColoursAreBBGGRROutsideAndRgbInside) {
  TCanvas canvas = WhiteCanvas(6, 4);
  EXPECT_EQ(QImage::Format_RGB32, canvas.Image().format());
  canvas.MoveTo(0, 0);
  canvas.LineTo(1, 0);
  EXPECT_EQ(qRgb(0x56, 0x34, 0x12), canvas.Image().pixel(0, 0));
  EXPECT_EQ(Ink, canvas.Pixel(0, 0));
  canvas.SetBrushColor(0x0000FF);  // red
  canvas.FillRect(2, 1, 5, 3);
  EXPECT_EQ(qRgb(255, 0, 0), canvas.Image().pixel(2, 1));
  EXPECT_THROW(canvas.SetPenColor(0x01000000), std::invalid_argument);
  EXPECT_THROW(canvas.SetBrushColor(0xFF000005), std::invalid_argument);
}

TEST(Canvas, FillRectIsClippedAndHonoursTheBrushStyle) {
  TCanvas canvas = WhiteCanvas(6, 4);
  canvas.SetBrushColor(Ink);
  canvas.FillRect(2, 1, 5, 3);
  std::set<TPoint> expected;
  for (int y = 1; y < 3; ++y) {
    for (int x = 2; x < 5; ++x) expected.insert({x, y});
  }
  EXPECT_EQ(expected, PixelsOfColor(canvas, Ink));

  Clear(canvas);
  canvas.SetBrushColor(Ink);
  canvas.FillRect(4, -100, 1000, 1);  // runs off the top and the right
  EXPECT_EQ((std::set<TPoint>{{4, 0}, {5, 0}}), PixelsOfColor(canvas, Ink));

  Clear(canvas);
  canvas.SetBrushColor(Ink);
  canvas.FillRect(5, 3, 2, 1);  // corners swapped: empty
  canvas.SetBrushStyle(TBrushStyle::Clear);
  canvas.FillRect(0, 0, 6, 4);
  EXPECT_TRUE(PixelsOfColor(canvas, Ink).empty());
}

TEST(Canvas, ResizingLeavesAWhiteBitmapOfTheNewSize) {
  TCanvas canvas = WhiteCanvas(6, 4);
  canvas.SetBrushColor(Ink);
  canvas.FillRect(0, 0, 6, 4);
  canvas.SetWidth(9);
  EXPECT_EQ(9, canvas.Width());
  EXPECT_EQ(4, canvas.Height());
  EXPECT_EQ(9, canvas.Image().width());
  EXPECT_EQ(36u, PixelsOfColor(canvas, White).size());
}

TEST(Canvas, EmptyBitmapDrawsNothingAndFailsNothing) {
  TCanvas canvas;
  canvas.SetHeight(10);
  EXPECT_EQ(10, canvas.Height());
  EXPECT_EQ(0, canvas.Width());
  EXPECT_TRUE(canvas.Image().isNull());
  canvas.FillRect(0, 0, 10, 10);
  canvas.MoveTo(-5, -5);
  canvas.LineTo(5, 5);
  canvas.SetWidth(3);
  canvas.SetHeight(0);
  canvas.LineTo(0, 0);
  EXPECT_TRUE(canvas.Image().isNull());
  EXPECT_THROW(canvas.Pixel(0, 0), std::out_of_range);
}

TEST(Canvas, RefusesBadSizesPointsAndPixels) {
  TCanvas canvas = WhiteCanvas(4, 4);
  EXPECT_THROW(canvas.SetWidth(-1), std::invalid_argument);
  EXPECT_THROW(canvas.SetHeight(-1), std::invalid_argument);
  EXPECT_THROW(canvas.MoveTo(TCanvas::CoordinateLimit + 1, 0), std::out_of_range);
  EXPECT_THROW(canvas.LineTo(0, -TCanvas::CoordinateLimit - 1), std::out_of_range);
  EXPECT_THROW(canvas.Pixel(4, 0), std::out_of_range);
  EXPECT_THROW(canvas.Pixel(0, -1), std::out_of_range);
  EXPECT_EQ(4, canvas.Width());
}

}  // namespace
}  // namespace trellion
