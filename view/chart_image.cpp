#include "view/chart_image.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <stdexcept>
#include <string>

namespace trellion {

QImage NewChartImage(int width, int height) {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
    throw std::runtime_error("drawing a chart's text needs a QGuiApplication");
  }
  QImage image(width, height, QImage::Format_RGB32);
  if (image.isNull()) {
    throw std::runtime_error("cannot allocate a picture of " + std::to_string(width) + " x " +
                             std::to_string(height) + " pixels");
  }
  return image;
}

}  // namespace trellion
