#include "view/chart_legend.h"

#include <QFontMetrics>
#include <QPen>
#include <algorithm>
#include <cmath>

namespace trellion {
namespace {

// What a dimmed legend entry keeps of its colours; the rest is the background's.
constexpr double DimmedShare = 0.3;
constexpr double SwatchWidthPixels = 26;
constexpr double SwatchHeightPixels = 6;
constexpr double LegendSpacingPixels = 28;

QRgb Dimmed(QRgb color) {
  const auto mix = [](int channel, int background) {
    return static_cast<int>(std::lround(DimmedShare * channel + (1 - DimmedShare) * background));
  };
  return qRgb(mix(qRed(color), qRed(Background)), mix(qGreen(color), qGreen(Background)),
              mix(qBlue(color), qBlue(Background)));
}

// An entry's swatch: a bar of its colour, or a stretch of its dashed line.
void DrawSwatch(QPainter& painter, const TChartScale& scale, const QRect& swatch,
                const TChartLegendEntry& entry) {
  const QColor color = QColor::fromRgb(entry.dimmed ? Dimmed(entry.color) : entry.color);
  if (entry.panel) {
    painter.setPen(color);
    painter.setBrush(Qt::NoBrush);
    const int side = std::min(swatch.width(), swatch.height() * 2);
    painter.drawRect(QRect(swatch.left(), swatch.center().y() - side / 2, side, side));
    return;
  }
  if (entry.dashes.empty()) {
    painter.fillRect(swatch, color);
    return;
  }
  QPen pen(color, std::max(LinePixels, LinePixels * scale.factor));
  pen.setDashPattern(QList<qreal>(entry.dashes.begin(), entry.dashes.end()));
  pen.setCapStyle(Qt::FlatCap);
  painter.setPen(pen);
  const int y = swatch.center().y();
  painter.drawLine(swatch.left(), y, swatch.right(), y);
}

}  // namespace

std::vector<TChartLegendEntry> LegendEntries(const TComparisonChart& chart) {
  if (chart.legend) return *chart.legend;
  std::vector<TChartLegendEntry> entries;
  for (std::size_t r = 0; r < chart.runs.size(); ++r) {
    entries.push_back({chart.runs[r].label, LineColor(chart.runs[r], r), {}, false});
  }
  return entries;
}

int DrawLegend(QPainter& painter, const TChartScale& scale, const QImage& image, int margin,
               const std::vector<TChartLegendEntry>& legend, TChartLayout& layout) {
  painter.setFont(scale.Font(TextPixels));
  const QFontMetrics metrics = painter.fontMetrics();
  const int available = image.width() - 2 * margin;
  const int swatchWidth = scale.Pixels(SwatchWidthPixels);
  const int gap = scale.Pixels(GapPixels);
  const int spacing = scale.Pixels(LegendSpacingPixels);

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
      image.height() - margin - rowHeight * static_cast<int>(legend.empty() ? 0 : rows.size());
  int y = top;
  std::size_t index = 0;
  for (const std::vector<TEntry>& row : rows) {
    int width = 0;
    for (const TEntry& entry : row) width += (width == 0 ? 0 : spacing) + entry.width;
    int x = margin + std::max(available - width, 0) / 2;
    for (const TEntry& entry : row) {
      const int swatchHeight = scale.Pixels(SwatchHeightPixels);
      const QRect swatch(x, y + (rowHeight - swatchHeight) / 2, swatchWidth, swatchHeight);
      DrawSwatch(painter, scale, swatch, legend[index]);
      layout.legendSwatches.push_back(swatch);
      layout.legendEntries.push_back(QRect(x, y, entry.width, rowHeight));
      painter.setPen(QColor::fromRgb(legend[index].dimmed ? MarkColor : TextColor));
      painter.drawText(QRect(x + swatchWidth + gap, y, entry.width, rowHeight),
                       Qt::AlignLeft | Qt::AlignVCenter, entry.label);
      x += entry.width + spacing;
      ++index;
    }
    y += rowHeight;
  }
  return top;
}

}  // namespace trellion
