#include "view/rate_axis.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "view/comparison_chart.h"

namespace trellion {
namespace {

// About this many steps of the rate axis; each a whole 1, 2, 2.5 or 5 times a power of ten.
constexpr int RateSteps = 5;
// Room above the highest rate, as a share of it, so that no line runs along the top edge.
constexpr double RateHeadroom = 0.05;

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

}  // namespace trellion
