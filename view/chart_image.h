#pragma once

#include <QImage>

namespace trellion {

// The image a chart is drawn into, `width` × `height` pixels, both at least 1. Throws
// std::runtime_error without a QGuiApplication, which the chart's text needs (Qt would stop the
// process at the first font), and where the image cannot be allocated.
QImage NewChartImage(int width, int height);

}  // namespace trellion
