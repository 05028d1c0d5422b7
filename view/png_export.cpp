#include "view/png_export.h"

#include <QBuffer>
#include <stdexcept>

#include "view/canvas.h"

namespace trellion {

QByteArray EncodePng(const QImage& image) {
  QByteArray png;
  QBuffer buffer(&png);
  if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
    throw std::runtime_error("cannot encode the picture as PNG");
  }
  return png;
}

QByteArray GraphPng(const TViewSettings& view, const TResultStore& results) {
  TCanvas canvas;
  DrawGraph(canvas, view, results);
  return EncodePng(canvas.Image());
}

}  // namespace trellion
