#include "view/chart_style.h"

#include <algorithm>
#include <cmath>

namespace trellion {

TChartScale::TChartScale(const QImage& image)
    : factor(std::clamp(std::min(image.width() / double(DefaultChartWidth),
                                 image.height() / double(DefaultChartHeight)),
                        MinSizeScale, MaxSizeScale)) {}

int TChartScale::Pixels(double atDefaultSize) const {
  return std::max(1, static_cast<int>(std::lround(atDefaultSize * factor)));
}

QFont TChartScale::Font(double pixels, bool bold) const {
  QFont font(ChartFontFamily);
  font.setPixelSize(Pixels(pixels));
  font.setBold(bold);
  return font;
}

QRgb LineColor(const TChartRun& run, std::size_t r) {
  return run.color != 0 ? run.color : RunColors[r];
}

}  // namespace trellion
