#include "cli/png_export.h"

#include <QBuffer>
#include <stdexcept>

#include "view/canvas.h"

namespace trellion {

QByteArray GraphPng(const TViewSettings& view, const TSavedResults& results) {
  TCanvas canvas;
  DrawGraph(canvas, view, results.rows, results.measured, results.memSize);
  QByteArray png;
  QBuffer buffer(&png);
  if (!buffer.open(QIODevice::WriteOnly) || !canvas.Image().save(&buffer, "PNG")) {
    throw std::runtime_error("cannot encode the graph as PNG");
  }
  return png;
}

}  // namespace trellion
