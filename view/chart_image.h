#pragma once

#include <QImage>

namespace trellion {

// The sides of a picture the window or the command line draws, in pixels: a chart draws at any
// size down to one pixel, and a 16384-pixel square is already a gigabyte of image.
inline constexpr int MinPictureSide = 1;
inline constexpr int MaxPictureSide = 16384;

// The image a chart is drawn into, `width` × `height` pixels, both at least 1. Throws
// std::runtime_error without a QGuiApplication, which the chart's text needs (Qt would stop the
// process at the first font), and where the image cannot be allocated.
QImage NewChartImage(int width, int height);

}  // namespace trellion
