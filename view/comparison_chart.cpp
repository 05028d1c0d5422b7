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
#include "measure/run.h"
#include "view/chart_image.h"
#include "view/chart_legend.h"
#include "view/chart_style.h"

namespace trellion {
namespace {

// Panels per row, at most.
constexpr int PanelColumns = 3;

// How much of its run's colour a spread band keeps, out of 255.
constexpr int BandAlpha = 56;
// Half the base of a tick's triangle.
constexpr double TickTrianglePixels = 4;
// The radius of a ring drawn for a point apart from its line.
constexpr double RingPixels = 2.5;
// Lines per polyline of a run's series; see DrawPanel.
constexpr std::size_t PolylinePiece = 16;
// Size range for a chart without points.
constexpr double EmptyLowestSize = MinMemoryKB * 1024.0;
constexpr double EmptyHighestSize = MaxMemoryKB * 1024.0;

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
      : chart_(chart), image_(image), painter_(&image), scale_(image) {
    FindSizeRange();
  }

  TChartLayout Draw() {
    TChartLayout layout;
    layout.sizes = {log2Lowest_, log2Highest_};
    painter_.fillRect(image_.rect(), QColor::fromRgb(Background));
    const int margin = Pixels(MarginPixels);
    const int titleBottom = DrawTitle(margin);
    const int legendTop =
        DrawLegend(painter_, scale_, image_, margin, LegendEntries(chart_), layout);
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
  int Pixels(double atDefaultSize) const { return scale_.Pixels(atDefaultSize); }
  QFont Font(double pixels, bool bold = false) const { return scale_.Font(pixels, bold); }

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
    if (chart_.axisTitles) DrawAxisTitles(k, cell, plot);
    painter_.setRenderHint(QPainter::Antialiasing, false);
    DrawRateGrid(axis, labelWidth, plot);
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

  // The plotting area of a panel in `cell`: right of the rate labels (and the rate axis' title),
  // under the title and above the ticks and size labels (and the size axis' title).
  QRect PlotArea(const QRect& cell, int labelWidth, int sizeLabelWidth) const {
    const QFontMetrics textMetrics(Font(TextPixels), &image_);
    const QFontMetrics titleMetrics(Font(TextPixels, true), &image_);
    const int gap = Pixels(GapPixels);
    const int axisTitle = chart_.axisTitles ? AxisTitleMetrics().height() : 0;
    // Half the widest size label, so that the last one stays inside the panel.
    const int rightPad = sizeLabelWidth / 2 + gap;
    const int left = cell.left() + axisTitle + labelWidth + gap;
    const int right = std::max(left + 1, cell.right() - rightPad);
    const int top = cell.top() + titleMetrics.height() + gap / 2;
    const int bottom = std::max(
        top + 1, cell.bottom() - gap - textMetrics.height() - Pixels(TickPixels) - axisTitle);
    return QRect(QPoint(left, top), QPoint(right, bottom));
  }

  QFontMetrics AxisTitleMetrics() const { return QFontMetrics(Font(MarkTextPixels), &image_); }

  // What the panel's axes count: the rates up its left edge, the sizes under its size labels.
  void DrawAxisTitles(int k, const QRect& cell, const QRect& plot) {
    const std::string& sizeName = k < static_cast<int>(chart_.panelSizeNames.size())
                                      ? chart_.panelSizeNames[k]
                                      : chart_.sizeName;
    const QFontMetrics metrics = AxisTitleMetrics();
    painter_.setFont(Font(MarkTextPixels));
    painter_.setPen(QColor::fromRgb(MarkTextColor));
    painter_.drawText(
        QRect(plot.left(), cell.bottom() - metrics.height() + 1, plot.width(), metrics.height()),
        Qt::AlignHCenter | Qt::AlignBottom, QString::fromStdString(sizeName));
    painter_.save();
    painter_.translate(cell.left(), plot.bottom());
    painter_.rotate(-90);
    painter_.drawText(QRect(0, 0, plot.height(), metrics.height()), Qt::AlignHCenter | Qt::AlignTop,
                      QString::fromStdString(chart_.rateName));
    painter_.restore();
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
  void DrawRateGrid(const TRateAxis& axis, int labelWidth, const QRect& plot) {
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
      painter_.drawText(QRect(plot.left() - Pixels(GapPixels) - labelWidth,
                              y - metrics.height() / 2, labelWidth, metrics.height()),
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
    const double radius = std::max(RingPixels, RingPixels * scale_.factor);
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
    const double half = std::max(TickTrianglePixels, TickTrianglePixels * scale_.factor);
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
               std::max(LinePixels, LinePixels * scale_.factor));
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
      const std::vector<std::string>& notes = chart_.rateFit->panelNotes;
      const QString note = QString::fromStdString(
          k < static_cast<int>(notes.size()) ? notes[k] : chart_.rateFit->note);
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
  TChartScale scale_;
  double log2Lowest_ = 0;
  double log2Highest_ = 1;
  std::vector<QRect> markLabels_;  // the panel's being drawn
};

}  // namespace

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
