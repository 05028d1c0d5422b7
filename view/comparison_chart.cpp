#include "view/comparison_chart.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "measure/patterns.h"
#include "view/chart_image.h"

namespace trellion {
namespace {

// Panels per row, at most.
constexpr int PanelColumns = 3;

constexpr QRgb Background = 0xFFFFFFFF;
constexpr QRgb AxisColor = 0xFF404040;
constexpr QRgb GridColor = 0xFFE6E6E6;
constexpr QRgb MarkColor = 0xFF8C8C8C;
constexpr QRgb MarkTextColor = 0xFF5A5A5A;
constexpr QRgb TextColor = 0xFF202020;
// What a dimmed legend entry keeps of its colours; the rest is the background's.
constexpr double DimmedShare = 0.3;

// Sizes in pixels at the default picture size; other sizes scale them by the smaller ratio of
// their sides to the default's, within these bounds.
constexpr double MinSizeScale = 0.75;
constexpr double MaxSizeScale = 4.0;
constexpr double TextPixels = 13;
constexpr double TitlePixels = 15;
constexpr double MarkTextPixels = 11;
// A run's line, and no thinner at smaller sizes: at 2 pixels some of its pixels always lie
// wholly inside it and show its colour unblended.
constexpr double LinePixels = 2;
constexpr double MarginPixels = 12;
constexpr double GapPixels = 6;
constexpr double TickPixels = 4;
constexpr double SwatchWidthPixels = 26;
constexpr double SwatchHeightPixels = 6;
constexpr double LegendSpacingPixels = 28;

// How much of its run's colour a spread band keeps, out of 255.
constexpr int BandAlpha = 56;
// Half the base of a tick's triangle.
constexpr double TickTrianglePixels = 4;
// The radius of a ring drawn for a point apart from its line.
constexpr double RingPixels = 2.5;
// Lines per polyline of a run's series; see DrawPanel.
constexpr std::size_t PolylinePiece = 16;
// About this many steps of the rate axis; each a whole 1, 2, 2.5 or 5 times a power of ten.
constexpr int RateSteps = 5;
// Room above the highest rate, as a share of it, so that no line runs along the top edge.
constexpr double RateHeadroom = 0.05;
// Size range for a chart without points.
constexpr double EmptyLowestSize = 4096;
constexpr double EmptyHighestSize = 262144;

TRateAxis RateAxisFor(double highest) {
  TRateAxis axis;
  if (!(highest > 0)) return axis;
  const double wanted = highest * (1 + RateHeadroom) / RateSteps;
  int exponent = static_cast<int>(std::floor(std::log10(wanted)));
  double multiple = 1;
  for (double candidate : {1.0, 2.0, 2.5, 5.0, 10.0}) {
    multiple = candidate;
    if (candidate * std::pow(10.0, exponent) >= wanted) break;
  }
  if (multiple == 10) {
    multiple = 1;
    ++exponent;
  }
  axis.step = multiple * std::pow(10.0, exponent);
  axis.top = std::ceil(highest * (1 + RateHeadroom) / axis.step) * axis.step;
  axis.decimals = std::max(0, -exponent + (multiple == 2.5 ? 1 : 0));
  return axis;
}

QRgb Dimmed(QRgb color) {
  const auto mix = [](int channel, int background) {
    return static_cast<int>(std::lround(DimmedShare * channel + (1 - DimmedShare) * background));
  };
  return qRgb(mix(qRed(color), qRed(Background)), mix(qGreen(color), qGreen(Background)),
              mix(qBlue(color), qBlue(Background)));
}

QRgb LineColor(const TChartRun& run, std::size_t r) {
  return run.color != 0 ? run.color : RunColors[r];
}

// "512" below 1024, "4K" in units of 1024, "1M" in units of 1024 squared: KiB and MiB of bytes,
// or of a count.
QString SizeLabel(double size) {
  if (size >= 1024.0 * 1024) return QString::number(size / (1024.0 * 1024)) + "M";
  if (size >= 1024) return QString::number(size / 1024) + "K";
  return QString::number(size);
}

void CheckRuns(const TComparisonChart& chart) {
  for (const TChartRun& run : chart.runs) {
    if (run.series.size() > chart.panels.size()) {
      throw std::invalid_argument("run \"" + run.label + "\" has " +
                                  std::to_string(run.series.size()) + " series for " +
                                  std::to_string(chart.panels.size()) + " panels");
    }
    for (const std::vector<TChartPoint>& series : run.series) {
      for (const TChartPoint& point : series) {
        if (!std::isfinite(point.size) || point.size <= 0 || !std::isfinite(point.rate) ||
            point.rate <= 0) {
          throw std::invalid_argument("a chart point needs a positive size and rate, not " +
                                      std::to_string(point.size) + " at " +
                                      std::to_string(point.rate));
        }
      }
    }
  }
}

class TChartPainter {
 public:
  TChartPainter(const TComparisonChart& chart, QImage& image)
      : chart_(chart),
        image_(image),
        painter_(&image),
        sizeScale_(std::clamp(std::min(image.width() / double(DefaultChartWidth),
                                       image.height() / double(DefaultChartHeight)),
                              MinSizeScale, MaxSizeScale)) {
    FindSizeRange();
  }

  TChartLayout Draw() {
    TChartLayout layout;
    layout.sizes = {log2Lowest_, log2Highest_};
    painter_.fillRect(image_.rect(), QColor::fromRgb(Background));
    const int margin = Pixels(MarginPixels);
    const int titleBottom = DrawTitle(margin);
    const int legendTop = DrawLegend(margin, layout);
    const QRect panels(margin, titleBottom + Pixels(GapPixels), image_.width() - 2 * margin,
                       legendTop - Pixels(GapPixels) - titleBottom - Pixels(GapPixels));
    // One width for the rate labels of every panel, so that the plots of a column line up.
    const QFontMetrics metrics(Font(TextPixels), &image_);
    const int panelCount = static_cast<int>(chart_.panels.size());
    std::vector<TRateAxis> axes(chart_.panels.size());
    int labelWidth = 0;
    for (int k = 0; k < panelCount; ++k) {
      axes[k] = RateAxisOf(chart_, k);
      for (const QString& label : axes[k].Labels()) {
        labelWidth = std::max(labelWidth, metrics.horizontalAdvance(label));
      }
    }
    const TSizeWindow common{log2Lowest_, log2Highest_};
    const int columns = std::min(PanelColumns, panelCount);
    const int rows = columns == 0 ? 0 : (panelCount + columns - 1) / columns;
    for (int k = 0; k < panelCount; ++k) {
      const int column = k % columns;
      const int row = k / columns;
      const int left = panels.left() + panels.width() * column / columns;
      const int right = panels.left() + panels.width() * (column + 1) / columns;
      const int top = panels.top() + panels.height() * row / rows;
      const int bottom = panels.top() + panels.height() * (row + 1) / rows;
      const TSizeWindow sizes = static_cast<std::size_t>(k) < chart_.panelSizeWindows.size()
                                    ? chart_.panelSizeWindows[k]
                                    : common;
      log2Lowest_ = sizes.log2Lowest;
      log2Highest_ = sizes.log2Highest;
      layout.plotSizes.push_back(sizes);
      layout.plots.push_back(DrawPanel(k, axes[k], labelWidth,
                                       QRect(QPoint(left, top), QPoint(right - 1, bottom - 1))));
      layout.markLabels.push_back(std::move(markLabels_));
      markLabels_.clear();
    }
    log2Lowest_ = common.log2Lowest;
    log2Highest_ = common.log2Highest;
    return layout;
  }

 private:
  int Pixels(double atDefaultSize) const {
    return std::max(1, static_cast<int>(std::lround(atDefaultSize * sizeScale_)));
  }

  QFont Font(double pixels, bool bold = false) const {
    QFont font(ChartFontFamily);
    font.setPixelSize(Pixels(pixels));
    font.setBold(bold);
    return font;
  }

  void FindSizeRange() {
    if (chart_.sizeWindow) {
      log2Lowest_ = chart_.sizeWindow->log2Lowest;
      log2Highest_ = chart_.sizeWindow->log2Highest;
      return;
    }
    double lowest = std::numeric_limits<double>::infinity(), highest = 0;
    for (const TChartRun& run : chart_.runs) {
      for (const std::vector<TChartPoint>& series : run.series) {
        for (const TChartPoint& point : series) {
          lowest = std::min(lowest, point.size);
          highest = std::max(highest, point.size);
        }
      }
    }
    if (highest == 0) {
      lowest = EmptyLowestSize;
      highest = EmptyHighestSize;
    }
    // A single size gets an octave on either side.
    if (lowest == highest) {
      lowest /= 2;
      highest *= 2;
    }
    log2Lowest_ = std::log2(lowest);
    log2Highest_ = std::log2(highest);
  }

  // The column of a size in `plot`: the smallest size at its left, the largest at its right.
  double SizeX(double size, const QRect& plot) const {
    return SizeColumn({log2Lowest_, log2Highest_}, plot, std::log2(size));
  }

  static double RateY(double rate, const TRateAxis& axis, const QRect& plot) {
    const double share =
        axis.logScale ? std::log2(std::max(rate, axis.bottom) / axis.bottom) /
                            std::log2(axis.top / axis.bottom)
                      : (std::max(rate, axis.bottom) - axis.bottom) / (axis.top - axis.bottom);
    return plot.bottom() - share * (plot.bottom() - plot.top());
  }

  // Where a point goes on an antialiased line. Antialiased coordinates count pixel edges; +0.5
  // puts the line on the pixel centres that the aliased axes and ticks use.
  // A rate above the axis' top goes on the top edge.
  QPointF PointAt(const TChartPoint& point, const TRateAxis& axis, const QRect& plot) const {
    return {SizeX(point.size, plot) + 0.5, RateY(std::min(point.rate, axis.top), axis, plot) + 0.5};
  }

  // The title line; returns its bottom.
  int DrawTitle(int top) {
    painter_.setFont(Font(TitlePixels, true));
    painter_.setPen(QColor::fromRgb(TextColor));
    const QRect area(0, top, image_.width(), painter_.fontMetrics().height());
    painter_.drawText(area, Qt::AlignHCenter | Qt::AlignTop,
                      QString::fromStdString(ComparisonChartTitle(chart_)));
    return area.bottom() + 1;
  }

  // The legend's entries: the chart's own, or one per run in its colour.
  std::vector<TChartLegendEntry> LegendEntries() const {
    if (chart_.legend) return *chart_.legend;
    std::vector<TChartLegendEntry> entries;
    for (std::size_t r = 0; r < chart_.runs.size(); ++r) {
      entries.push_back({chart_.runs[r].label, LineColor(chart_.runs[r], r), {}, false});
    }
    return entries;
  }

  // An entry's swatch: a bar of its colour, or a stretch of its dashed line.
  void DrawSwatch(const QRect& swatch, const TChartLegendEntry& entry) {
    const QColor color = QColor::fromRgb(entry.dimmed ? Dimmed(entry.color) : entry.color);
    if (entry.panel) {
      painter_.setPen(color);
      painter_.setBrush(Qt::NoBrush);
      const int side = std::min(swatch.width(), swatch.height() * 2);
      painter_.drawRect(QRect(swatch.left(), swatch.center().y() - side / 2, side, side));
      return;
    }
    if (entry.dashes.empty()) {
      painter_.fillRect(swatch, color);
      return;
    }
    QPen pen(color, std::max(LinePixels, LinePixels * sizeScale_));
    pen.setDashPattern(QList<qreal>(entry.dashes.begin(), entry.dashes.end()));
    pen.setCapStyle(Qt::FlatCap);
    painter_.setPen(pen);
    const int y = swatch.center().y();
    painter_.drawLine(swatch.left(), y, swatch.right(), y);
  }

  // The legend in centred rows at the bottom; returns its top.
  int DrawLegend(int margin, TChartLayout& layout) {
    const std::vector<TChartLegendEntry> legend = LegendEntries();
    painter_.setFont(Font(TextPixels));
    const QFontMetrics metrics = painter_.fontMetrics();
    const int available = image_.width() - 2 * margin;
    const int swatchWidth = Pixels(SwatchWidthPixels);
    const int gap = Pixels(GapPixels);
    const int spacing = Pixels(LegendSpacingPixels);

    struct TEntry {
      QString label;
      int width;
    };
    std::vector<std::vector<TEntry>> rows(1);
    int rowWidth = 0;
    for (const TChartLegendEntry& legendEntry : legend) {
      const QString label =
          metrics.elidedText(QString::fromStdString(legendEntry.label), Qt::ElideRight,
                             std::max(available - swatchWidth - gap, 1));
      const int width = swatchWidth + gap + metrics.horizontalAdvance(label);
      if (!rows.back().empty() && rowWidth + spacing + width > available) {
        rows.emplace_back();
        rowWidth = 0;
      }
      rowWidth += (rows.back().empty() ? 0 : spacing) + width;
      rows.back().push_back({label, width});
    }

    const int rowHeight = metrics.height();
    const int top =
        image_.height() - margin - rowHeight * static_cast<int>(legend.empty() ? 0 : rows.size());
    int y = top;
    std::size_t index = 0;
    for (const std::vector<TEntry>& row : rows) {
      int width = 0;
      for (const TEntry& entry : row) width += (width == 0 ? 0 : spacing) + entry.width;
      int x = margin + std::max(available - width, 0) / 2;
      for (const TEntry& entry : row) {
        const int swatchHeight = Pixels(SwatchHeightPixels);
        const QRect swatch(x, y + (rowHeight - swatchHeight) / 2, swatchWidth, swatchHeight);
        DrawSwatch(swatch, legend[index]);
        layout.legendSwatches.push_back(swatch);
        layout.legendEntries.push_back(QRect(x, y, entry.width, rowHeight));
        painter_.setPen(QColor::fromRgb(legend[index].dimmed ? MarkColor : TextColor));
        painter_.drawText(QRect(x + swatchWidth + gap, y, entry.width, rowHeight),
                          Qt::AlignLeft | Qt::AlignVCenter, entry.label);
        x += entry.width + spacing;
        ++index;
      }
      y += rowHeight;
    }
    return top;
  }

  // The highest rate of any run in panel k; 0 without any.
  double HighestRate(int k) const {
    double highest = 0;
    for (const TChartRun& run : chart_.runs) {
      if (static_cast<std::size_t>(k) >= run.series.size()) continue;
      for (const TChartPoint& point : run.series[k]) highest = std::max(highest, point.rate);
      if (static_cast<std::size_t>(k) >= run.apart.size()) continue;
      for (const TChartPoint& point : run.apart[k]) highest = std::max(highest, point.rate);
    }
    return highest;
  }

  // A tick of the size axis: its size and its number, the power of two or the multiple of the
  // step, by which every panel labels the same ticks.
  struct TSizeTick {
    double size;
    long long number;
  };
  struct TSizeTicks {
    std::vector<TSizeTick> ticks;
    bool powers = true;
  };

  // The powers of two within the size range; or, in a range too narrow to hold two, as a zoomed
  // window may be, the multiples of a power-of-two step that put four to eight ticks in it.
  TSizeTicks SizeTicks() const {
    TSizeTicks ticks;
    for (int power = static_cast<int>(std::ceil(log2Lowest_ - 1e-9));
         power <= static_cast<int>(std::floor(log2Highest_ + 1e-9)); ++power) {
      ticks.ticks.push_back({std::ldexp(1.0, power), power});
    }
    if (ticks.ticks.size() >= 2) return ticks;
    ticks.ticks.clear();
    ticks.powers = false;
    const double lowest = std::exp2(log2Lowest_), highest = std::exp2(log2Highest_);
    const double step = std::exp2(std::floor(std::log2((highest - lowest) / 4)));
    for (auto n = static_cast<long long>(std::ceil(lowest / step - 1e-9));
         n * step <= highest * (1 + 1e-12); ++n) {
      ticks.ticks.push_back({n * step, n});
    }
    return ticks;
  }

  // Panel k in `cell`, its rate labels `labelWidth` wide; returns its plotting area.
  QRect DrawPanel(int k, const TRateAxis& axis, int labelWidth, const QRect& cell) {
    const TSizeTicks sizeTicks = SizeTicks();
    const int sizeLabelWidth = SizeLabelWidth(sizeTicks);
    const QRect plot = PlotArea(cell, labelWidth, sizeLabelWidth);
    DrawPanelTitle(chart_.panels[k], cell, plot);
    painter_.setRenderHint(QPainter::Antialiasing, false);
    DrawRateGrid(axis, labelWidth, cell, plot);
    DrawSizeGrid(sizeTicks, sizeLabelWidth, plot);
    DrawMarks(k, axis, plot);
    if (chart_.referenceRate) DrawReference(*chart_.referenceRate, axis, plot);
    DrawFrame(plot);
    painter_.setRenderHint(QPainter::Antialiasing, true);
    if (HighestRate(k) == 0) DrawNoData(plot);
    DrawBands(k, axis, plot);
    DrawRunLines(k, axis, plot);
    DrawApart(k, axis, plot);
    DrawTicks(k, plot);
    return plot;
  }

  int SizeLabelWidth(const TSizeTicks& ticks) const {
    const QFontMetrics metrics(Font(TextPixels), &image_);
    int width = 0;
    for (const TSizeTick& tick : ticks.ticks) {
      width = std::max(width, metrics.horizontalAdvance(SizeLabel(tick.size)));
    }
    return width;
  }

  // The plotting area of a panel in `cell`: right of the rate labels, under the title and above
  // the ticks and size labels.
  QRect PlotArea(const QRect& cell, int labelWidth, int sizeLabelWidth) const {
    const QFontMetrics textMetrics(Font(TextPixels), &image_);
    const QFontMetrics titleMetrics(Font(TextPixels, true), &image_);
    const int gap = Pixels(GapPixels);
    // Half the widest size label, so that the last one stays inside the panel.
    const int rightPad = sizeLabelWidth / 2 + gap;
    const int left = cell.left() + labelWidth + gap;
    const int right = std::max(left + 1, cell.right() - rightPad);
    const int top = cell.top() + titleMetrics.height() + gap / 2;
    const int bottom =
        std::max(top + 1, cell.bottom() - gap - textMetrics.height() - Pixels(TickPixels));
    return QRect(QPoint(left, top), QPoint(right, bottom));
  }

  void DrawPanelTitle(const std::string& title, const QRect& cell, const QRect& plot) {
    const QFont font = Font(TextPixels, true);
    painter_.setFont(font);
    painter_.setPen(QColor::fromRgb(TextColor));
    painter_.drawText(
        QRect(plot.left(), cell.top(), plot.width(), QFontMetrics(font, &image_).height()),
        Qt::AlignHCenter | Qt::AlignTop, QString::fromStdString(title));
  }

  // A gridline and a label at every step of the rate axis.
  void DrawRateGrid(const TRateAxis& axis, int labelWidth, const QRect& cell, const QRect& plot) {
    const QFont text = Font(TextPixels);
    const QFontMetrics metrics(text, &image_);
    const std::vector<double> ticks = axis.Ticks();
    const std::vector<QString> labels = axis.Labels();
    painter_.setFont(text);
    for (std::size_t step = 0; step < labels.size(); ++step) {
      const int y = static_cast<int>(std::lround(RateY(ticks[step], axis, plot)));
      painter_.setPen(QColor::fromRgb(GridColor));
      painter_.drawLine(plot.left(), y, plot.right(), y);
      painter_.setPen(QColor::fromRgb(TextColor));
      painter_.drawText(QRect(cell.left(), y - metrics.height() / 2, labelWidth, metrics.height()),
                        Qt::AlignRight | Qt::AlignVCenter, labels[step]);
    }
  }

  // Size gridlines and ticks at SizeTicks; labels at every one, or where they would crowd at
  // every n-th, the ticks whose number n divides, alike in every panel.
  void DrawSizeGrid(const TSizeTicks& ticks, int sizeLabelWidth, const QRect& plot) {
    const QFontMetrics metrics(Font(TextPixels), &image_);
    const int gap = Pixels(GapPixels);
    const int tick = Pixels(TickPixels);
    // Ticks by a step lie closest at the top of the range.
    const double pixelsPerTick =
        ticks.powers || ticks.ticks.size() < 2
            ? (plot.right() - plot.left()) / (log2Highest_ - log2Lowest_)
            : SizeX(ticks.ticks.back().size, plot) - SizeX(ticks.ticks.end()[-2].size, plot);
    const int labelStride =
        std::max(1, static_cast<int>(std::ceil((sizeLabelWidth + 2 * gap) / pixelsPerTick)));
    for (const TSizeTick& sizeTick : ticks.ticks) {
      const double size = sizeTick.size;
      const int x = static_cast<int>(std::lround(SizeX(size, plot)));
      painter_.setPen(QColor::fromRgb(GridColor));
      painter_.drawLine(x, plot.top(), x, plot.bottom());
      painter_.setPen(QColor::fromRgb(AxisColor));
      painter_.drawLine(x, plot.bottom() + 1, x, plot.bottom() + tick);
      if (sizeTick.number % labelStride != 0) continue;
      const QString label = SizeLabel(size);
      const int width = metrics.horizontalAdvance(label);
      painter_.setPen(QColor::fromRgb(TextColor));
      painter_.drawText(QRect(x - width / 2, plot.bottom() + tick + 1, width, metrics.height()),
                        Qt::AlignHCenter | Qt::AlignTop, label);
    }
  }

  void DrawReference(double rate, const TRateAxis& axis, const QRect& plot) {
    if (rate < axis.bottom || rate > axis.top) return;
    const int y = static_cast<int>(std::lround(RateY(rate, axis, plot)));
    painter_.setPen(QColor::fromRgb(AxisColor));
    painter_.drawLine(plot.left(), y, plot.right(), y);
  }

  void DrawFrame(const QRect& plot) {
    painter_.setPen(QColor::fromRgb(AxisColor));
    painter_.setBrush(Qt::NoBrush);
    painter_.drawRect(
        QRect(plot.left(), plot.top(), plot.right() - plot.left(), plot.bottom() - plot.top()));
  }

  // In the marks' font, which DrawMarks leaves set.
  void DrawNoData(const QRect& plot) {
    painter_.setPen(QColor::fromRgb(MarkTextColor));
    painter_.drawText(plot, Qt::AlignCenter, "no data");
  }

  // Each run's band in panel k, under every line.
  void DrawBands(int k, const TRateAxis& axis, const QRect& plot) {
    painter_.setClipRect(plot);
    painter_.setPen(Qt::NoPen);
    for (std::size_t r = 0; r < chart_.runs.size(); ++r) {
      const TChartRun& run = chart_.runs[r];
      if (static_cast<std::size_t>(k) >= run.bands.size() || run.bands[k].size() < 2) continue;
      QColor color = QColor::fromRgb(LineColor(run, r));
      color.setAlpha(BandAlpha);
      QPolygonF band;
      for (const TChartSpan& span : run.bands[k]) {
        band << PointAt({span.size, span.from}, axis, plot);
      }
      for (auto span = run.bands[k].rbegin(); span != run.bands[k].rend(); ++span) {
        band << PointAt({span->size, span->to}, axis, plot);
      }
      painter_.setBrush(color);
      painter_.drawPolygon(band);
    }
    painter_.setBrush(Qt::NoBrush);
    painter_.setClipping(false);
  }

  // Each run's points apart from its line in panel k, as rings over every line.
  void DrawApart(int k, const TRateAxis& axis, const QRect& plot) {
    painter_.setClipRect(plot);
    const double radius = std::max(RingPixels, RingPixels * sizeScale_);
    for (std::size_t r = 0; r < chart_.runs.size(); ++r) {
      const TChartRun& run = chart_.runs[r];
      if (static_cast<std::size_t>(k) >= run.apart.size()) continue;
      painter_.setPen(QPen(QColor::fromRgb(LineColor(run, r)), 1.5));
      painter_.setBrush(QColor::fromRgb(Background));
      for (const TChartPoint& point : run.apart[k]) {
        painter_.drawEllipse(PointAt(point, axis, plot), radius, radius);
      }
    }
    painter_.setBrush(Qt::NoBrush);
    painter_.setClipping(false);
  }

  // Panel k's ticks within the size range: triangles pointing up from the foot of the plot.
  void DrawTicks(int k, const QRect& plot) {
    const double half = std::max(TickTrianglePixels, TickTrianglePixels * sizeScale_);
    painter_.setPen(Qt::NoPen);
    for (const TChartTick& tick : chart_.ticks) {
      if (tick.panel != static_cast<std::size_t>(k) || !(tick.size > 0)) continue;
      const double log2Size = std::log2(tick.size);
      if (log2Size < log2Lowest_ - 1e-9 || log2Size > log2Highest_ + 1e-9) continue;
      const double x = SizeX(tick.size, plot) + 0.5;
      const double foot = plot.bottom() + 0.5;
      painter_.setBrush(QColor::fromRgb(tick.color));
      painter_.drawPolygon(QPolygonF(
          {QPointF(x - half, foot), QPointF(x + half, foot), QPointF(x, foot - 1.6 * half)}));
    }
    painter_.setBrush(Qt::NoBrush);
  }

  // Each run's line in panel k, in its colour, clipped to the plot.
  void DrawRunLines(int k, const TRateAxis& axis, const QRect& plot) {
    painter_.setClipRect(plot);
    for (std::size_t r = 0; r < chart_.runs.size(); ++r) {
      if (static_cast<std::size_t>(k) >= chart_.runs[r].series.size()) continue;
      QPen pen(QColor::fromRgb(LineColor(chart_.runs[r], r)),
               std::max(LinePixels, LinePixels * sizeScale_));
      if (!chart_.runs[r].dashes.empty()) {
        pen.setDashPattern(
            QList<qreal>(chart_.runs[r].dashes.begin(), chart_.runs[r].dashes.end()));
      }
      pen.setCapStyle(Qt::FlatCap);
      pen.setJoinStyle(Qt::BevelJoin);
      painter_.setPen(pen);
      DrawRunLine(chart_.runs[r].series[k], axis, plot);
    }
    painter_.setClipping(false);
  }

  // Qt takes more than linear time to stroke a long polyline that keeps crossing itself, as a
  // noisy series does: 512 samples in one go take three times as long as in pieces of
  // PolylinePiece lines. Separate lines would be faster still, but where several fall in one
  // pixel, as at the large bodies, each would blend only its share of it and leave the line paler
  // there.
  void DrawRunLine(const std::vector<TChartPoint>& series, const TRateAxis& axis,
                   const QRect& plot) {
    QPolygonF piece;
    for (std::size_t start = 0; start + 1 < series.size(); start += PolylinePiece) {
      piece.clear();
      for (std::size_t i = start; i < std::min(series.size(), start + PolylinePiece + 1); ++i) {
        piece << PointAt(series[i], axis, plot);
      }
      painter_.drawPolyline(piece);
    }
  }

  // Panel k's marks within the size range, each label in the highest line where it overlaps no
  // other; and at the top right, the rate fit's note where the axis clips a rate.
  void DrawMarks(int k, const TRateAxis& axis, const QRect& plot) {
    const QFont font = Font(MarkTextPixels);
    const QFontMetrics metrics(font, &image_);
    painter_.setFont(font);
    std::vector<QRect> placed;
    if (axis.clipped && chart_.rateFit) {
      const QString note = QString::fromStdString(chart_.rateFit->note);
      const int width = metrics.horizontalAdvance(note);
      const QRect rect(plot.right() - 3 - width, plot.top() + 2, width, metrics.height());
      placed.push_back(rect);
      painter_.setPen(QColor::fromRgb(MarkTextColor));
      painter_.drawText(rect, Qt::AlignLeft | Qt::AlignTop, note);
    }
    std::vector<std::pair<int, const TChartMark*>> shown;
    for (const TChartMark& mark : chart_.marks) {
      if (!(mark.size > 0)) continue;
      if (mark.panel && *mark.panel != static_cast<std::size_t>(k)) continue;
      const double log2Size = std::log2(mark.size);
      if (log2Size < log2Lowest_ - 1e-9 || log2Size > log2Highest_ + 1e-9) continue;
      const int x = static_cast<int>(std::lround(SizeX(mark.size, plot)));
      shown.push_back({x, &mark});
      painter_.setPen(QColor::fromRgb(MarkColor));
      painter_.drawLine(x, plot.top() + 1, x, plot.bottom() - 1);
    }
    for (const auto& [x, mark] : shown) {
      const QString label = QString::fromStdString(mark->label);
      const int width = metrics.horizontalAdvance(label);
      placed.push_back(MarkLabelPlace(x, width, metrics.height(), plot, shown, placed));
      markLabels_.push_back(placed.back());
      painter_.setPen(QColor::fromRgb(MarkTextColor));
      painter_.drawText(placed.back(), Qt::AlignLeft | Qt::AlignTop, label);
    }
  }

  // Where a mark's label goes: in the highest line where, right of its mark or else left of it,
  // it overlaps no label placed before and crosses no other mark's line; where marks crowd too
  // closely for that, in the highest line where it overlaps no label.
  static QRect MarkLabelPlace(int x, int width, int height, const QRect& plot,
                              const std::vector<std::pair<int, const TChartMark*>>& marks,
                              const std::vector<QRect>& placed) {
    const auto clear = [&](const QRect& rect) {
      return std::none_of(placed.begin(), placed.end(),
                          [&](const QRect& other) { return other.intersects(rect); });
    };
    const auto uncrossed = [&](const QRect& rect) {
      return std::none_of(marks.begin(), marks.end(), [&](const auto& other) {
        return other.first != x && other.first >= rect.left() - 1 &&
               other.first <= rect.right() + 1;
      });
    };
    const int right = x + 3, left = x - 3 - width;
    // Right of a mark near the right edge does not fit.
    const bool rightFits = right + width <= plot.right();
    for (const bool crossing : {false, true}) {
      for (int top = plot.top() + 2; top + height <= plot.bottom(); top += height) {
        for (const QRect rect :
             {QRect(right, top, width, height), QRect(left, top, width, height)}) {
          const bool fits = rect.left() == right ? rightFits : left > plot.left();
          if (fits && clear(rect) && (crossing || uncrossed(rect))) return rect;
        }
      }
    }
    return QRect(rightFits ? right : left, plot.top() + 2, width, height);
  }

  const TComparisonChart& chart_;
  QImage& image_;
  QPainter painter_;
  double sizeScale_;
  double log2Lowest_ = 0;
  double log2Highest_ = 1;
  std::vector<QRect> markLabels_;  // the panel's being drawn
};

}  // namespace

std::vector<double> TRateAxis::Ticks() const {
  std::vector<double> ticks;
  if (logScale) {
    for (double rate = bottom; rate <= top * (1 + 1e-9); rate *= 2) ticks.push_back(rate);
    return ticks;
  }
  for (int n = 0; bottom + n * step <= top * (1 + 1e-9); ++n) ticks.push_back(bottom + n * step);
  return ticks;
}

std::vector<QString> TRateAxis::Labels() const {
  std::vector<QString> labels;
  for (const double tick : Ticks()) {
    labels.push_back(logScale ? QString::number(tick, 'g', 4)
                              : QString::number(tick, 'f', decimals));
  }
  return labels;
}

TRateAxis RateAxisOf(const TComparisonChart& chart, std::size_t panel) {
  // The rates of the sizes shown, where a window shows any; else every rate of the panel.
  const std::optional<TSizeWindow> window =
      panel < chart.panelSizeWindows.size() ? chart.panelSizeWindows[panel] : chart.sizeWindow;
  const auto shown = [&window](const TChartPoint& point) {
    const double log2Size = std::log2(point.size);
    return !window ||
           (log2Size >= window->log2Lowest - 1e-9 && log2Size <= window->log2Highest + 1e-9);
  };
  bool anyShown = false;
  for (const TChartRun& run : chart.runs) {
    if (panel >= run.series.size()) continue;
    anyShown = anyShown || std::any_of(run.series[panel].begin(), run.series[panel].end(), shown);
  }
  double highest = 0;
  double highestFitted = 0;
  double lowest = 0;  // of the rates above 0 that the axis holds
  for (const TChartRun& run : chart.runs) {
    if (panel >= run.series.size()) continue;
    for (const TChartPoint& point : run.series[panel]) {
      if (anyShown && !shown(point)) continue;
      highest = std::max(highest, point.rate);
      const bool fitted = chart.rateFit && point.size >= chart.rateFit->fromSize;
      if (fitted) highestFitted = std::max(highestFitted, point.rate);
      if (point.rate > 0 && (!chart.rateFit || fitted) && (lowest == 0 || point.rate < lowest)) {
        lowest = point.rate;
      }
    }
  }
  double held = highestFitted > 0 ? highestFitted : highest;
  TRateAxis axis = RateAxisFor(held);
  if (!chart.ratesFromZero && !chart.logRates && held > 0) {
    // The reference line stays in sight, so that the rates read against it.
    if (chart.referenceRate && *chart.referenceRate > 0) {
      held = std::max(held, *chart.referenceRate);
      lowest = std::min(lowest, *chart.referenceRate);
    }
    // Rates all alike still get a few steps around them.
    axis = RateAxisFor(std::max(held - lowest, held * RateHeadroom));
    axis.bottom = std::max(0.0, (std::floor(lowest / axis.step) - 1) * axis.step);
    axis.top = (std::floor(held / axis.step) + 1) * axis.step;
  }
  if (chart.logRates && held > 0) {
    axis.logScale = true;
    axis.top = std::exp2(std::ceil(std::log2(held * (1 + RateHeadroom))));
    axis.bottom = std::min(std::exp2(std::floor(std::log2(lowest))), axis.top / 2);
  }
  axis.clipped = highest > axis.top;
  return axis;
}

std::vector<std::string> PatternPanels() {
  std::vector<std::string> panels;
  for (const TPatternRow& row : PatternTable) panels.emplace_back(row.name);
  return panels;
}

std::string ComparisonChartTitle(const TComparisonChart& chart) {
  std::string rateName = chart.rateName;
  if (!rateName.empty()) rateName[0] = static_cast<char>(std::toupper(rateName[0]));
  const char* thousand = chart.sizeAxis == TSizeAxis::Bytes ? "KiB" : "1024";
  return rateName + " against " + chart.sizeName + " (log\u2082 scale; K = " + thousand + ")";
}

TChartPicture DrawComparisonChart(const TComparisonChart& chart, int width, int height) {
  // Lines of their own colour may be more: one per series of each run, told apart by dashes.
  const auto uncoloured = std::find_if(chart.runs.begin(), chart.runs.end(),
                                       [](const TChartRun& run) { return run.color == 0; });
  if (chart.runs.size() > RunColors.size() && uncoloured != chart.runs.end()) {
    throw std::invalid_argument("a chart draws at most " + std::to_string(RunColors.size()) +
                                " runs, not " + std::to_string(chart.runs.size()));
  }
  if (width < 1 || height < 1) {
    throw std::invalid_argument("a chart of " + std::to_string(width) + " x " +
                                std::to_string(height) + " pixels has no room");
  }
  CheckRuns(chart);
  TChartPicture picture;
  picture.image = NewChartImage(width, height);
  TChartPainter painter(chart, picture.image);
  picture.layout = painter.Draw();
  return picture;
}

}  // namespace trellion
