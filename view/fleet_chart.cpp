#include "view/fleet_chart.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "view/chart_image.h"
#include "view/comparison_chart.h"

namespace trellion {
namespace {

constexpr QRgb Background = 0xFFFFFFFF;
constexpr QRgb AxisColor = 0xFF404040;
constexpr QRgb BoxColor = 0xFFD8E2F0;
constexpr QRgb TextColor = 0xFF202020;
constexpr QRgb DotColor = RunColors[0];
constexpr QRgb OutlierColor = 0xFFC81E1E;

constexpr int TextPixels = 12;
constexpr int TitlePixels = 14;
constexpr int MarginPixels = 12;
constexpr int GapPixels = 6;
constexpr int DotRadius = 3;
// Under the strips: their scope, once for the strips of one scope; each strip's label and median.
constexpr int LabelLines = 3;
// Room beyond the furthest run, as a share of it, so that no dot sits on the panel's edge.
constexpr double OffsetHeadroom = 0.1;

class TFleetPainter {
 public:
  TFleetPainter(const TFleetChart& chart, QImage& image)
      : chart_(chart), image_(image), painter_(&image) {}

  void Draw(TFleetChartPicture& picture) {
    painter_.fillRect(image_.rect(), QColor::fromRgb(Background));
    painter_.setPen(QColor::fromRgb(TextColor));
    painter_.setFont(Font(TitlePixels, true));
    const int titleHeight = painter_.fontMetrics().height();
    painter_.drawText(QRect(0, MarginPixels, image_.width(), titleHeight), Qt::AlignHCenter,
                      "Each run's figures against its group's median (red: flagged; box: 10th "
                      "to 90th percentile; dashed: \u00b1" +
                          QString::number(100 * chart_.outlierFraction, 'g', 4) + " %)");
    const int top = MarginPixels + titleHeight + GapPixels;
    const int all = static_cast<int>(chart_.groups.size());
    int bottom = image_.height() - MarginPixels;
    int groups = all;
    if (all > 0 && (bottom - top) / all < MinFleetPanelPixels) {
      bottom -= titleHeight + GapPixels;
      groups = std::max(0, (bottom - top) / MinFleetPanelPixels);
      picture.groupsLeftOut = all - groups;
      painter_.setFont(Font(TextPixels));
      painter_.drawText(QRect(0, bottom + GapPixels, image_.width(), titleHeight), Qt::AlignHCenter,
                        QString("%1 more groups do not fit; a height of %2 pixels shows every one")
                            .arg(picture.groupsLeftOut)
                            .arg(top + all * MinFleetPanelPixels + MarginPixels));
    }
    for (int g = 0; g < groups; ++g) {
      const int panelTop = top + (bottom - top) * g / groups;
      const int panelBottom = top + (bottom - top) * (g + 1) / groups;
      picture.plots.push_back(DrawGroup(
          chart_.groups[g], QRect(QPoint(MarginPixels, panelTop),
                                  QPoint(image_.width() - MarginPixels - 1, panelBottom - 1))));
    }
  }

 private:
  QFont Font(int pixels, bool bold = false) const {
    QFont font(ChartFontFamily);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
  }

  // The axis' reach either side of the median: past the furthest run and the limit.
  double Reach(const TFleetChartGroup& group) const {
    double furthest = chart_.outlierFraction;
    for (const TFleetStrip& strip : group.strips) {
      for (const double offset : strip.offsets) furthest = std::max(furthest, std::abs(offset));
    }
    return furthest * (1 + OffsetHeadroom);
  }

  static int OffsetY(double offset, double reach, const QRect& plot) {
    const double middle = (plot.top() + plot.bottom()) / 2.0;
    return static_cast<int>(std::lround(middle - offset / reach * (plot.height() - 1) / 2.0));
  }

  // A group's title, axis and strips in `cell`; returns its plot.
  QRect DrawGroup(const TFleetChartGroup& group, const QRect& cell) {
    painter_.setFont(Font(TextPixels, true));
    const QFontMetrics metrics = painter_.fontMetrics();
    painter_.setPen(QColor::fromRgb(TextColor));
    painter_.drawText(QRect(cell.left(), cell.top(), cell.width(), metrics.height()), Qt::AlignLeft,
                      QString::fromStdString(group.title));
    painter_.setFont(Font(TextPixels));
    const double reach = Reach(group);
    const QString widest = "-" + QString::number(100 * reach, 'f', 1) + " %";
    const int labelWidth = painter_.fontMetrics().horizontalAdvance(widest) + GapPixels;
    const int labelRows = LabelLines * painter_.fontMetrics().height();
    const QRect plot(QPoint(cell.left() + labelWidth, cell.top() + metrics.height() + GapPixels),
                     QPoint(cell.right(), cell.bottom() - labelRows - GapPixels));
    if (plot.height() < 3 || plot.width() < 3) return plot;
    DrawAxis(reach, plot);
    const int count = static_cast<int>(group.strips.size());
    const auto columnLeft = [&](int s) {
      return plot.left() + plot.width() * s / std::max(1, count);
    };
    for (int s = 0; s < count; ++s) {
      DrawStrip(group.strips[s], reach, plot, columnLeft(s), columnLeft(s + 1));
    }
    // Each scope once, across its strips, which come together; a line between two scopes.
    for (int first = 0, last = 0; first < count; first = last) {
      while (last < count && group.strips[last].scope == group.strips[first].scope) ++last;
      DrawScope(group.strips[first].scope, plot, columnLeft(first), columnLeft(last));
    }
    return plot;
  }

  void DrawScope(const std::string& scope, const QRect& plot, int left, int right) {
    painter_.setPen(QColor::fromRgb(AxisColor));
    if (left > plot.left()) painter_.drawLine(left, plot.top(), left, plot.bottom());
    painter_.setPen(QColor::fromRgb(TextColor));
    const QFontMetrics metrics = painter_.fontMetrics();
    painter_.drawText(
        QRect(left, plot.bottom() + GapPixels, right - left, metrics.height()),
        Qt::AlignHCenter | Qt::AlignTop,
        metrics.elidedText(QString::fromStdString(scope), Qt::ElideMiddle, right - left - 2));
  }

  void DrawAxis(double reach, const QRect& plot) {
    painter_.setPen(QColor::fromRgb(AxisColor));
    painter_.drawRect(plot.adjusted(0, 0, -1, -1));
    painter_.drawLine(plot.left(), OffsetY(0, reach, plot), plot.right(), OffsetY(0, reach, plot));
    QPen dashed(QColor::fromRgb(AxisColor));
    dashed.setStyle(Qt::DashLine);
    const int textHeight = painter_.fontMetrics().height();
    for (const double offset :
         {-reach, -chart_.outlierFraction, 0.0, chart_.outlierFraction, reach}) {
      const int y = OffsetY(offset, reach, plot);
      if (offset != 0 && std::abs(offset) != reach) {
        painter_.setPen(dashed);
        painter_.drawLine(plot.left(), y, plot.right(), y);
      }
      painter_.setPen(QColor::fromRgb(TextColor));
      painter_.drawText(QRect(0, y - textHeight / 2, plot.left() - GapPixels / 2, textHeight),
                        Qt::AlignRight | Qt::AlignVCenter,
                        (offset > 0 ? "+" : "") + QString::number(100 * offset, 'f', 1) + " %");
    }
  }

  void DrawStrip(const TFleetStrip& strip, double reach, const QRect& plot, int left, int right) {
    const int middle = (left + right) / 2;
    const int half = std::max(2, (right - left) / 4);
    if (!strip.offsets.empty()) {
      const int boxTop = OffsetY(strip.boxHigh, reach, plot);
      const int boxBottom = OffsetY(strip.boxLow, reach, plot);
      painter_.fillRect(QRect(QPoint(middle - half, boxTop), QPoint(middle + half, boxBottom)),
                        QColor::fromRgb(BoxColor));
    }
    painter_.setRenderHint(QPainter::Antialiasing, true);
    painter_.setPen(Qt::NoPen);
    // Flagged runs last, so that no plain dot hides one.
    for (const bool flagged : {false, true}) {
      painter_.setBrush(QColor::fromRgb(flagged ? OutlierColor : DotColor));
      for (std::size_t i = 0; i < strip.offsets.size(); ++i) {
        if (strip.flagged[i] != flagged) continue;
        painter_.drawEllipse(QPoint(middle, OffsetY(strip.offsets[i], reach, plot)), DotRadius,
                             DotRadius);
      }
    }
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.setBrush(Qt::NoBrush);
    painter_.setPen(QColor::fromRgb(TextColor));
    const int textHeight = painter_.fontMetrics().height();
    // Below the line its scope takes.
    const QRect labels(left, plot.bottom() + GapPixels + textHeight, right - left,
                       (LabelLines - 1) * textHeight);
    const QFontMetrics metrics = painter_.fontMetrics();
    const auto fit = [&](const std::string& text) {
      return metrics.elidedText(QString::fromStdString(text), Qt::ElideMiddle, right - left - 2);
    };
    painter_.drawText(labels, Qt::AlignHCenter | Qt::AlignTop,
                      fit(strip.label) + "\n" + fit(strip.medianText));
  }

  const TFleetChart& chart_;
  QImage& image_;
  QPainter painter_;
};

void CheckChart(const TFleetChart& chart, int width, int height) {
  if (width < 1 || height < 1) {
    throw std::invalid_argument("a chart of " + std::to_string(width) + " x " +
                                std::to_string(height) + " pixels has no room");
  }
  if (!(chart.outlierFraction > 0 && std::isfinite(chart.outlierFraction))) {
    throw std::invalid_argument("the fleet chart's limit must be positive and finite");
  }
  for (const TFleetChartGroup& group : chart.groups) {
    for (const TFleetStrip& strip : group.strips) {
      if (strip.flagged.size() != strip.offsets.size()) {
        throw std::invalid_argument("the strip of " + strip.label + " has " +
                                    std::to_string(strip.flagged.size()) + " flags for " +
                                    std::to_string(strip.offsets.size()) + " runs");
      }
      for (const double offset : strip.offsets) {
        if (!std::isfinite(offset) || !std::isfinite(strip.boxLow) ||
            !std::isfinite(strip.boxHigh)) {
          throw std::invalid_argument("the offset of " + strip.label + " is not finite");
        }
      }
    }
  }
}

}  // namespace

TFleetChartPicture DrawFleetChart(const TFleetChart& chart, int width, int height) {
  CheckChart(chart, width, height);
  TFleetChartPicture picture;
  picture.image = NewChartImage(width, height);
  TFleetPainter painter(chart, picture.image);
  painter.Draw(picture);
  return picture;
}

}  // namespace trellion
