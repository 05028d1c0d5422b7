#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QString>
#include <cstdlib>
#include <string>

namespace trellion {

// Where the stored pictures live. Setting TRELLION_WRITE_PICTURES writes the pictures drawn now in
// their place, for a change that means to alter them; the text is drawn with the system's
// DejaVu Sans, so a different release of it or of Qt may move pixels too.
inline QString ReferencePicturePath(const std::string& name) {
  return QString(TRELLION_TEST_DATA) + "/pictures/" + QString::fromStdString(name) + ".png";
}

// Whether `image` matches the stored picture `name` pixel for pixel; on a mismatch, the picture
// drawn is left beside the build's working directory for a look.
inline testing::AssertionResult MatchesReferencePicture(const QImage& image,
                                                        const std::string& name) {
  const QString path = ReferencePicturePath(name);
  if (std::getenv("TRELLION_WRITE_PICTURES") != nullptr) {
    QDir().mkpath(QString(TRELLION_TEST_DATA) + "/pictures");
    if (!image.save(path, "PNG")) {
      return testing::AssertionFailure() << "cannot write " << path.toStdString();
    }
    return testing::AssertionSuccess();
  }
  const QImage stored(path);
  if (stored.isNull()) return testing::AssertionFailure() << "no picture at " << path.toStdString();
  const QImage drawn = image.convertToFormat(QImage::Format_RGB32);
  const QImage expected = stored.convertToFormat(QImage::Format_RGB32);
  const QString actualPath = QString::fromStdString(name) + ".actual.png";
  if (drawn.size() != expected.size()) {
    drawn.save(actualPath, "PNG");
    return testing::AssertionFailure()
           << name << " is " << drawn.width() << " x " << drawn.height() << ", stored "
           << expected.width() << " x " << expected.height();
  }
  int differing = 0;
  QPoint first(-1, -1);
  for (int y = 0; y < drawn.height(); ++y) {
    for (int x = 0; x < drawn.width(); ++x) {
      if (drawn.pixel(x, y) == expected.pixel(x, y)) continue;
      if (differing++ == 0) first = {x, y};
    }
  }
  if (differing == 0) return testing::AssertionSuccess();
  drawn.save(actualPath, "PNG");
  return testing::AssertionFailure()
         << name << ": " << differing << " pixels differ, the first at (" << first.x() << ", "
         << first.y() << ") is " << std::hex << drawn.pixel(first) << ", stored "
         << expected.pixel(first) << std::dec << "; drawn picture in " << actualPath.toStdString();
}

}  // namespace trellion
