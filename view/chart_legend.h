#pragma once

#include <QImage>
#include <QPainter>
#include <vector>

#include "view/chart_style.h"
#include "view/comparison_chart.h"

namespace trellion {

// The legend's entries: the chart's own, or one per run in its line's colour.
std::vector<TChartLegendEntry> LegendEntries(const TComparisonChart& chart);

// Draws `legend` with `painter` in centred rows at the foot of `image`, `margin` pixels from its
// edges: each entry a swatch (a bar of its colour, a stretch of its dashed line, or a panel's
// small frame) and its label, elided to fit. Adds each entry's swatch and area to `layout` and
// returns the legend's top.
int DrawLegend(QPainter& painter, const TChartScale& scale, const QImage& image, int margin,
               const std::vector<TChartLegendEntry>& legend, TChartLayout& layout);

}  // namespace trellion
