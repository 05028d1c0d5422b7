#include "view/graph.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "measure/kernel.h"
#include "view/despike.h"

namespace trellion {
namespace {

constexpr TColor White = 0xFFFFFF;
constexpr TColor Red = 0x0000FF;
constexpr int GridLines = 9;  // at samples 0, 64, ..., 512
constexpr int SamplesPerGridLine = 64;
constexpr int IpcLines = 4;  // 1 to 4 instructions per tick

// Nearest integer, ties to even (the default rounding mode). Points further out than the canvas
// accepts are pulled in to its limit; that far out they only set the direction of a clipped line.
std::int64_t Round(long double v) {
  constexpr auto limit = static_cast<long double>(TCanvas::CoordinateLimit);
  return std::llrintl(std::clamp(v, -limit, limit));
}

void CheckScale(const char* name, double scale) {
  if (!std::isfinite(scale) || scale <= 0) {
    throw std::invalid_argument(std::string(name) + " " + std::to_string(scale) +
                                " is not a positive finite zoom factor");
  }
}

// Pixels per sample: computed in extended precision, held as a double.
double PixelsPerSample(const TViewSettings& view) {
  CheckScale("XScale", view.XScale);
  CheckScale("YScale", view.YScale);
  const double xf =
      static_cast<double>(static_cast<long double>(view.Width) * view.XScale / SampleCount);
  if (!std::isfinite(xf)) {
    throw std::invalid_argument("XScale " + std::to_string(view.XScale) +
                                " makes a sample wider than a double can hold");
  }
  return xf;
}

void ClearCanvas(TCanvas& canvas, const TViewSettings& view) {
  canvas.SetHeight(view.Height);
  canvas.SetWidth(view.Width);
  canvas.SetBrushColor(White);
  canvas.SetBrushStyle(TBrushStyle::Solid);
  canvas.FillRect(0, 0, view.Width, view.Height);
}

void DrawGridLines(TCanvas& canvas, const TViewSettings& view, double xf) {
  canvas.SetPenColor(Red);
  canvas.SetPenStyle(TPenStyle::Solid);
  for (int n = 0; n < GridLines; ++n) {
    const std::int64_t x = Round(static_cast<long double>(SamplesPerGridLine * n) * xf);
    canvas.MoveTo(x, 0);
    canvas.LineTo(x, view.Height);
  }
}

using TWorkingSeries = std::array<TTickSeries, PatternCount>;

// Working copies, de-spiked once; the global maximum and the drawing both use them.
TWorkingSeries WorkingSeries(const TViewSettings& view, const TResultStore& results) {
  TWorkingSeries series;
  for (int k = 0; k < PatternCount; ++k) {
    if (!results.measured[k]) continue;
    series[k] = results.rows[k];
    if (view.DeSpike) DeSpike(series[k]);
  }
  return series;
}

std::uint32_t Maximum(const TTickSeries& series) {
  return series.empty() ? 0 : *std::max_element(series.begin(), series.end());
}

std::uint32_t GlobalMaximum(const TWorkingSeries& series, const TResultStore& results) {
  std::uint32_t M = 0;
  for (int k = 0; k < PatternCount; ++k) {
    if (results.measured[k]) M = std::max(M, Maximum(series[k]));
  }
  return M;
}

// Pattern k's series, scaled so that M reaches the top at YScale 1.
void DrawSeries(TCanvas& canvas, const TViewSettings& view, double xf, int k, const TTickSeries& S,
                std::uint32_t M) {
  canvas.SetPenColor(SeriesColors[k]);
  // All coordinates first, then all lines: the divisions of one series then overlap in the
  // processor instead of waiting on the drawing in between.
  const std::size_t count = S.size();
  std::vector<std::int64_t> x(count), y(count);
  const long double H = view.Height;
  const double yf = view.YScale;
  const long double instrLen = Patterns[k].InstrLen;
  for (std::size_t i = 0; i < count; ++i) {
    // With M = 0 every sample is 0 too; it stays at height 0 rather than dividing 0 by 0.
    const long double share = M == 0 ? 0.0L : static_cast<long double>(S[i]) / M;
    // ((S / M) × H) × yf in extended precision, in this order: near a tie both decide the pixel.
    y[i] = Round(H - share * H * yf);
    const long double position = view.Instructions ? i / instrLen : i;
    x[i] = Round(position * xf);
  }
  if (count == 0) return;
  canvas.MoveTo(x[0], y[0]);
  for (std::size_t i = 1; i < count; ++i) canvas.LineTo(x[i], y[i]);
}

// Dotted lines from the bottom left corner, at 1 to IpcLines instructions per tick, scaled to M
// as the series are.
void DrawIpcLines(TCanvas& canvas, const TViewSettings& view, std::int32_t memSize,
                  std::uint32_t M) {
  const long double H = view.Height;
  const double yf = view.YScale;
  canvas.SetPenColor(Red);
  canvas.SetPenStyle(TPenStyle::Dot);
  for (int q = 1; q <= IpcLines; ++q) {
    canvas.MoveTo(0, view.Height);
    // The timed iterations at q instructions per tick, for the instruction count at the right
    // edge.
    const std::int64_t c =
        Round(static_cast<long double>(memSize) / view.XScale / q * TimedIterations);
    const std::int64_t y = Round(H - static_cast<long double>(c) / M * H * yf);
    canvas.LineTo(view.Width, y);
  }
  canvas.SetPenStyle(TPenStyle::Solid);
}

}  // namespace

double ScaleFromPosition(int position) {
  return std::pow(2.0, position / 50.0);
}

void DrawGraph(TCanvas& canvas, const TViewSettings& view, const TResultStore& results) {
  const double xf = PixelsPerSample(view);
  ClearCanvas(canvas, view);
  DrawGridLines(canvas, view, xf);
  const TWorkingSeries series = WorkingSeries(view, results);
  std::uint32_t M = view.GlobalScale ? GlobalMaximum(series, results) : 0;
  for (int k = 0; k < PatternCount; ++k) {
    if (!results.measured[k]) continue;
    if (!view.GlobalScale) M = Maximum(series[k]);
    DrawSeries(canvas, view, xf, k, series[k], M);
  }
  // The window enables the box only with Global scale and X = instructions both ticked, so M is
  // then the global maximum.
  if (view.IpcTicked && view.IpcEnabled && M > 0) DrawIpcLines(canvas, view, results.memSize, M);
}

}  // namespace trellion
