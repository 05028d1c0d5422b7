#include "view/graph.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

#include "tests/view/reference_line.h"

namespace trellion {
namespace {

constexpr TColor White = 0xFFFFFF;
constexpr TColor Red = 0x0000FF;
constexpr TColor Lime = 0x00FF00;   // series 0
constexpr TColor Green = 0x008000;  // series 1
constexpr TColor Black = 0x000000;  // series 3
constexpr TColor Aqua = 0xFFFF00;   // series 5

// Round to nearest, ties to even, as the picture's coordinates are rounded.
std::int64_t Nearest(long double v) {
  EXPECT_EQ(FE_TONEAREST, std::fegetround());
  return static_cast<std::int64_t>(std::nearbyintl(v));
}

testing::AssertionResult PictureIs(const TCanvas& canvas, int fromX,
                                   const std::function<TColor(int x, int y)>& expected) {
  for (int y = 0; y < canvas.Height(); ++y) {
    for (int x = fromX; x < canvas.Width(); ++x) {
      if (canvas.Pixel(x, y) != expected(x, y)) {
        return testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << std::hex
                                           << canvas.Pixel(x, y) << ", expected " << expected(x, y);
      }
    }
  }
  return testing::AssertionSuccess();
}

bool RowHas(const TCanvas& canvas, int y, TColor color) {
  for (int x = 0; x < canvas.Width(); ++x) {
    if (canvas.Pixel(x, y) == color) return true;
  }
  return false;
}

int RightmostColumnWith(const TCanvas& canvas, TColor color) {
  for (int x = canvas.Width() - 1; x >= 0; --x) {
    for (int y = 0; y < canvas.Height(); ++y) {
      if (canvas.Pixel(x, y) == color) return x;
    }
  }
  return -1;
}

TTickSeries Flat(std::uint32_t value) {
  TTickSeries S(SampleCount);
  std::fill(S.begin(), S.end(), value);
  return S;
}

TTickSeries Rising(std::uint32_t first) {
  TTickSeries S(SampleCount);
  for (int i = 0; i < SampleCount; ++i) S[i] = first + i;
  return S;
}

// Every test starts and ends with an empty result store.
class DrawGraphTest : public testing::Test {
 protected:
  void SetUp() override { ResetResultStore(); }
  void TearDown() override { ResetResultStore(); }

  static void SetSeries(int k, const TTickSeries& S) {
    Results[k] = S;
    HasResults[k] = true;
  }

  TCanvas canvas;
};

TEST_F(DrawGraphTest, EmptyStoreGivesWhiteWithNineRedLines) {
  DrawGraph(canvas, {}, WindowResults);
  ASSERT_EQ(513, canvas.Width());
  ASSERT_EQ(201, canvas.Height());
  EXPECT_TRUE(PictureIs(canvas, 0, [](int x, int) { return x % 64 == 0 ? Red : White; }));
}

TEST_F(DrawGraphTest, XScaleFourKeepsOnlyTheFirstThreeGridLines) {
  TViewSettings view;
  view.XScale = 4;
  DrawGraph(canvas, view, WindowResults);
  EXPECT_TRUE(PictureIs(canvas, 0,
                        [](int x, int) { return x == 0 || x == 256 || x == 512 ? Red : White; }));
}

struct TVertexCase {
  std::string name;
  int k;
  int width, height;
  double xScale, yScale;
  bool instructions;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const TVertexCase& c, std::ostream* out) {
  *out << c.name;
}

class DrawGraphVertices : public DrawGraphTest, public testing::WithParamInterface<TVertexCase> {};

// Each vertex but the last is the first pixel of a segment, so it must carry the series colour
// wherever it falls inside the picture.
TEST_P(DrawGraphVertices, LandWhereTheFormulasPutThem) {
  const TVertexCase& c = GetParam();
  TTickSeries S(SampleCount);
  for (int i = 0; i < SampleCount; ++i) S[i] = 5000 + (i * 37 % 101) * 13;
  S[300] = 9000;
  SetSeries(c.k, S);
  TViewSettings view;
  view.Width = c.width;
  view.Height = c.height;
  view.XScale = c.xScale;
  view.YScale = c.yScale;
  view.Instructions = c.instructions;
  DrawGraph(canvas, view, WindowResults);

  const double xf = static_cast<double>(static_cast<long double>(c.width) * c.xScale / 513);
  const long double H = c.height;
  int inside = 0;
  for (int i = 0; i < SampleCount - 1; ++i) {
    const long double samples =
        c.instructions ? static_cast<long double>(i) / Patterns[c.k].InstrLen : i;
    const std::int64_t x = Nearest(samples * xf);
    const std::int64_t y = Nearest(H - static_cast<long double>(S[i]) / 9000 * H * c.yScale);
    if (x < 0 || x >= c.width || y < 0 || y >= c.height) continue;
    ++inside;
    EXPECT_EQ(SeriesColors[c.k], canvas.Pixel(x, y)) << "sample " << i << " at " << x << ", " << y;
  }
  EXPECT_GT(inside, 50);
  if (c.yScale == 1) {
    EXPECT_TRUE(RowHas(canvas, 0, SeriesColors[c.k]));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DrawGraphVertices,
    testing::Values(TVertexCase{"Bytes", 2, 513, 201, 1, 1, false},
                    TVertexCase{"ZoomedRunsOffTopAndRight", 2, 513, 201, 1.5, 1.25, false},
                    TVertexCase{"InstructionsOfTwoBytes", 1, 400, 150, 1, 1, true},
                    TVertexCase{"InstructionsOfSixBytesZoomed", 5, 300, 120,
                                std::pow(2.0, 37 / 50.0), std::pow(2.0, 13 / 50.0), true}),
    [](const testing::TestParamInfo<TVertexCase>& info) { return info.param.name; });

// Series 1 (two-byte instructions) alternates between its maximum (odd samples) and half of it
// (even samples). With X = instructions, odd sample i sits at i / 2 = 0.5, 1.5, 2.5, ... which
// rounds to 0, 2, 2, 4, 4, ...; half the maximum sits at 101 − 50.5 = 50.5, which rounds to 50.
TEST_F(DrawGraphTest, CoordinatesRoundHalfToEven) {
  TTickSeries S(SampleCount);
  for (int i = 0; i < SampleCount; ++i) S[i] = i % 2 == 1 ? 1000 : 500;
  SetSeries(1, S);
  TViewSettings view;
  view.Height = 101;
  view.Instructions = true;
  DrawGraph(canvas, view, WindowResults);
  // Only the downward segments start on the top row, one at each odd sample.
  for (int x = 0; x <= 256; ++x) {
    EXPECT_EQ(x % 2 == 0, canvas.Pixel(x, 0) == Green) << "x = " << x;
  }
  EXPECT_EQ(256, RightmostColumnWith(canvas, Green));
  EXPECT_TRUE(RowHas(canvas, 50, Green));
  EXPECT_FALSE(RowHas(canvas, 51, Green));
}

// Both heights are exactly k + 0.5 in real numbers, but their quotients are inexact, so the
// rounding of the arithmetic decides: in 64-bit-mantissa arithmetic and the order
// ((S / M) × H) × yf, 31/63 at H = 21 comes to 5.4999… and 13/22 at H = 22 to 2.5000…1. Doubles,
// or H × yf taken first, give 6 and 2 instead.
TEST_F(DrawGraphTest, HeightsUseExtendedPrecisionInTheWrittenOrder) {
  struct TCase {
    int height;
    std::uint32_t sample, maximum;
    int row;
  };
  for (const TCase& c : {TCase{21, 31, 63, 5}, TCase{22, 13, 22, 3}}) {
    TTickSeries S = Flat(c.sample);
    S[300] = c.maximum;
    SetSeries(0, S);
    TViewSettings view;
    view.Height = c.height;
    view.YScale = 1.5;
    DrawGraph(canvas, view, WindowResults);
    EXPECT_EQ(Lime, canvas.Pixel(100, c.row)) << c.sample << "/" << c.maximum;
    EXPECT_EQ(White, canvas.Pixel(100, c.row + 1)) << c.sample << "/" << c.maximum;
    EXPECT_EQ(White, canvas.Pixel(100, c.row - 1)) << c.sample << "/" << c.maximum;
  }
}

TEST_F(DrawGraphTest, GlobalScaleLetsOnlyTheLargestSeriesReachTheTop) {
  TTickSeries low = Flat(100);
  low[200] = 400;
  TTickSeries high = Flat(100);
  high[100] = 1000;
  SetSeries(0, high);
  SetSeries(3, low);
  TViewSettings view;

  DrawGraph(canvas, view, WindowResults);
  EXPECT_EQ(Lime, canvas.Pixel(100, 0));
  EXPECT_EQ(Black, canvas.Pixel(200, 0));

  view.GlobalScale = true;
  DrawGraph(canvas, view, WindowResults);
  EXPECT_EQ(Lime, canvas.Pixel(100, 0));
  EXPECT_FALSE(RowHas(canvas, 0, Black));
  EXPECT_EQ(Black, canvas.Pixel(200, 121));  // 201 − 0.4 × 201 = 120.6
}

TEST_F(DrawGraphTest, InstructionsSqueezeLongerInstructionsLeft) {
  SetSeries(0, Rising(1000));  // one-byte instructions
  SetSeries(5, Rising(1000));  // six-byte instructions
  TViewSettings view;
  DrawGraph(canvas, view, WindowResults);
  EXPECT_EQ(511, RightmostColumnWith(canvas, Aqua));

  view.Instructions = true;
  DrawGraph(canvas, view, WindowResults);
  EXPECT_EQ(511, RightmostColumnWith(canvas, Lime));
  EXPECT_EQ(85, RightmostColumnWith(canvas, Aqua));  // 511 / 6 = 85.17
}

TEST_F(DrawGraphTest, DeSpikeFiltersWorkingCopiesOnly) {
  TTickSeries S = Flat(1000);
  S[100] = 1500;
  for (int i = 400; i < SampleCount; ++i) S[i] = 2000;
  SetSeries(3, S);
  const auto stored = Results;
  TViewSettings view;

  DrawGraph(canvas, view, WindowResults);
  EXPECT_EQ(Black, canvas.Pixel(100, 50));  // 201 − 0.75 × 201 = 50.25

  view.DeSpike = true;
  DrawGraph(canvas, view, WindowResults);
  EXPECT_EQ(White, canvas.Pixel(100, 50));
  EXPECT_EQ(Black, canvas.Pixel(100, 100));  // 201 − 0.5 × 201 = 100.5
  EXPECT_EQ(stored, Results);
}

TEST_F(DrawGraphTest, GlobalMaximumIsTakenAfterDeSpike) {
  TTickSeries spiky = Flat(1000);
  spiky[50] = 5000;
  TTickSeries plateau = Flat(1000);
  for (int i = 400; i < SampleCount; ++i) plateau[i] = 2000;
  SetSeries(0, spiky);
  SetSeries(3, plateau);
  TViewSettings view;
  view.GlobalScale = true;

  DrawGraph(canvas, view, WindowResults);
  EXPECT_EQ(Black, canvas.Pixel(450, 121));  // 201 − 0.4 × 201 = 120.6
  EXPECT_FALSE(RowHas(canvas, 0, Black));

  view.DeSpike = true;
  DrawGraph(canvas, view, WindowResults);
  EXPECT_EQ(Black, canvas.Pixel(450, 0));
}

// One series whose only visible part is its first segment, in columns 0 and 1; its maximum
// makes the four reference lines end at hand-worked heights.
class DrawGraphIpc : public DrawGraphTest {
 protected:
  void SetUp() override {
    DrawGraphTest::SetUp();
    TTickSeries S = Flat(1);
    S[0] = 27306;
    SetSeries(0, S);
    view.Height = 103;
    view.GlobalScale = true;
    view.Instructions = true;
    view.IpcTicked = true;
    view.IpcEnabled = true;
  }

  TViewSettings view;
};

TEST_F(DrawGraphIpc, FourDottedLinesFromBottomLeftToTheRightEdge) {
  ASSERT_EQ(4096, MemSize);
  DrawGraph(canvas, view, WindowResults);
  // c = 40960 / q, rounded: 40960, 20480, 13653, 10240. The right-hand ends, 103 − c / 27306 ×
  // 103: −51.504 → −52, 25.748 → 26, 51.5 → 52 (a tie, to even; an unrounded c would give 51),
  // 64.374 → 64.
  std::set<TPoint> dots;
  for (std::int64_t end : {-52, 26, 52, 64}) {
    const std::set<TPoint> line = InsideOf(canvas, Dotted(ReferenceLine(0, 103, 513, end)));
    dots.insert(line.begin(), line.end());
  }
  EXPECT_TRUE(PictureIs(canvas, 2, [&](int x, int y) {
    return x % 64 == 0 || dots.count({x, y}) != 0 ? Red : White;
  }));
}

TEST_F(DrawGraphIpc, LinesNeedTheBoxTickedAndEnabledAndData) {
  DrawGraph(canvas, view, WindowResults);
  const QImage withLines = canvas.Image().copy();

  view.IpcTicked = false;
  DrawGraph(canvas, view, WindowResults);
  const QImage withoutLines = canvas.Image().copy();
  EXPECT_NE(withLines, withoutLines);

  view.IpcTicked = true;
  view.IpcEnabled = false;
  DrawGraph(canvas, view, WindowResults);
  EXPECT_EQ(withoutLines, canvas.Image());

  ResetResultStore();
  view.IpcEnabled = true;
  DrawGraph(canvas, view, WindowResults);
  EXPECT_TRUE(PictureIs(canvas, 0, [](int x, int) { return x % 64 == 0 ? Red : White; }));
}

TEST_F(DrawGraphTest, ZeroRowDoesNotStopThePicture) {
  HasResults[0] = true;  // measured once, then cleared by a failed pass
  SetSeries(3, Rising(1000));
  TViewSettings view;
  std::feclearexcept(FE_ALL_EXCEPT);
  DrawGraph(canvas, view, WindowResults);
  EXPECT_FALSE(std::fetestexcept(FE_INVALID | FE_DIVBYZERO));
  EXPECT_TRUE(PixelsOfColor(canvas, Lime).empty());  // along the bottom edge, out of sight
  EXPECT_EQ(Black, canvas.Pixel(511, 0));

  ResetResultStore();
  HasResults[0] = HasResults[1] = true;
  view.GlobalScale = true;
  view.Instructions = true;
  view.IpcTicked = view.IpcEnabled = true;
  std::feclearexcept(FE_ALL_EXCEPT);
  DrawGraph(canvas, view, WindowResults);
  EXPECT_FALSE(std::fetestexcept(FE_INVALID | FE_DIVBYZERO));
  EXPECT_TRUE(PictureIs(canvas, 0, [](int x, int) { return x % 64 == 0 ? Red : White; }));
}

TEST_F(DrawGraphTest, EmptyBitmapDrawsNothing) {
  SetSeries(2, Rising(1000));
  TViewSettings view;
  view.GlobalScale = view.Instructions = view.IpcTicked = view.IpcEnabled = true;
  view.Width = 0;
  EXPECT_NO_THROW(DrawGraph(canvas, view, WindowResults));
  EXPECT_EQ(0, canvas.Width());
  EXPECT_EQ(201, canvas.Height());
  view.Width = 513;
  view.Height = 0;
  EXPECT_NO_THROW(DrawGraph(canvas, view, WindowResults));
  EXPECT_EQ(513, canvas.Width());
  EXPECT_TRUE(canvas.Image().isNull());
}

TEST_F(DrawGraphTest, RefusesBadScalesAndSizes) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  for (double scale : {0.0, -1.0, nan, infinity}) {
    TViewSettings view;
    view.XScale = scale;
    EXPECT_THROW(DrawGraph(canvas, view, WindowResults), std::invalid_argument)
        << "XScale " << scale;
    view.XScale = 1;
    view.YScale = scale;
    EXPECT_THROW(DrawGraph(canvas, view, WindowResults), std::invalid_argument)
        << "YScale " << scale;
  }
  TViewSettings view;
  view.Width = 1000;
  view.XScale = 1.7e308;  // finite, but its pixels per sample are not
  EXPECT_THROW(DrawGraph(canvas, view, WindowResults), std::invalid_argument);
  view.XScale = 1;
  view.Height = -1;
  EXPECT_THROW(DrawGraph(canvas, view, WindowResults), std::invalid_argument);
}

// Points beyond the canvas's range only set the direction of a clipped line.
TEST_F(DrawGraphTest, HugeZoomStillDraws) {
  SetSeries(2, Rising(1000));
  TViewSettings view;
  view.XScale = 1e300;
  view.YScale = 1e300;
  EXPECT_NO_THROW(DrawGraph(canvas, view, WindowResults));
  EXPECT_EQ(Red, canvas.Pixel(0, 0));
  EXPECT_EQ(Red, canvas.Pixel(0, 200));
}

TEST(ScaleFromPosition, FiftyStepsDoubleTheZoom) {
  EXPECT_EQ(ScaleFromPosition(0), 1.0);
  EXPECT_EQ(ScaleFromPosition(50), 2.0);
  EXPECT_EQ(ScaleFromPosition(100), 4.0);
  EXPECT_DOUBLE_EQ(ScaleFromPosition(1), std::pow(2.0, 0.02));
}

}  // namespace
}  // namespace trellion
