#include "tests/ui/form_test.h"

#include <QTest>
#include <QTimer>

namespace trellion {

TApplication& Application() {
  return *static_cast<TApplication*>(QCoreApplication::instance());
}

void FormTest::SetUp() {
  ResetResultStore();
  XScale = 1.0;
  YScale = 1.0;
  Application().SetExceptionReporter(
      [this](const QString& message) { messages_.push_back(message); });
  form_ = std::make_unique<TForm1>();
  form_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  form_->SetDrawGraphObserver([this] { ++draws_; });
  draws_ = 0;
}

void FormTest::TearDown() {
  form_.reset();
  Application().SetExceptionReporter({});
  ResetResultStore();
  XScale = 1.0;
  YScale = 1.0;
}

int FormTest::RunEventLoop() {
  QTimer lost;
  lost.setSingleShot(true);
  QObject::connect(&lost, &QTimer::timeout, [] { QCoreApplication::exit(2); });
  lost.start(60000);
  return QCoreApplication::exec();
}

void FillResults(int memoryKB) {
  MemSize = memoryKB * 1024;
  for (int k = 0; k < PatternCount; ++k) {
    for (int i = 0; i < SampleCount; ++i) {
      Results[k][i] = static_cast<std::uint32_t>(100 + i * (k + 1) * 10);
    }
    HasResults[k] = true;
  }
}

int CountPixels(const QImage& image, TColor color) {
  const QRgb wanted = qRgb(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  int count = 0;
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < rgb.width(); ++x) count += (line[x] | 0xFF000000) == wanted ? 1 : 0;
  }
  return count;
}

}  // namespace trellion
