#include "ui/chart_widget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStringList>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "ui/application.h"

namespace trellion {
namespace {

// The share of the shown sizes a wheel notch or a + or − keeps: a few notches make an octave
// out of a whole 64 MiB sweep, and one is still a visible step.
constexpr double ZoomStep = 0.8;
// The share of the shown sizes an arrow key moves them by.
constexpr double PanShare = 0.125;
// A press and release closer than this many pixels is a click, not a drag.
constexpr int DragPixels = 4;
constexpr QRgb DragBandColor = 0x40405AE0;  // translucent, so the lines show through
// The frame that shows the chart has the keyboard's focus, in the margin around the picture.
constexpr int FocusFramePixels = 2;

}  // namespace

TChartWidget::TChartWidget(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("explorerChart"));
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setMinimumSize(320, 240);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TChartWidget::Show(std::vector<TExplorerRun> runs, const TExplorerView& view) {
  runs_ = std::move(runs);
  view_ = view;
  Redraw();
}

void TChartWidget::ForgetRun(std::size_t index) {
  auto& hidden = view_.runsHidden;
  if (index < hidden.size()) {
    std::move(hidden.begin() + static_cast<std::ptrdiff_t>(index) + 1, hidden.end(),
              hidden.begin() + static_cast<std::ptrdiff_t>(index));
    hidden.back() = false;
  }
  if (view_.baseline == index) view_.baseline.reset();
  if (view_.baseline && *view_.baseline > index) --*view_.baseline;
}

void TChartWidget::ResetZoom() {
  if (view_.window) history_.push_back(view_.window);
  TExplorerView view = view_;
  view.window.reset();
  ChangeView(view);
}

bool TChartWidget::ZoomBack() {
  if (history_.empty()) return false;
  TExplorerView view = view_;
  view.window = history_.back();
  history_.pop_back();
  ChangeView(view);
  return true;
}

void TChartWidget::ZoomTo(double log2Size) {
  ShowWindow(WindowAround(picture_.whole, log2Size));
}

QImage TChartWidget::PictureOfSize(int width, int height) const {
  return DrawExplorer(runs_, view_, width, height).image;
}

void TChartWidget::Redraw() {
  picture_ = DrawExplorer(runs_, view_, std::max(width(), 1), std::max(height(), 1));
  readout_.reset();
  if (pointer_) FollowPointer(*pointer_);
  update();
}

void TChartWidget::ChangeView(const TExplorerView& view) {
  view_ = view;
  Redraw();
}

void TChartWidget::ShowWindow(const TSizeWindow& window) {
  history_.push_back(view_.window);
  TExplorerView view = view_;
  view.window = window;
  ChangeView(view);
}

void TChartWidget::FollowPointer(QPoint pointer) {
  pointer_ = pointer;
  readout_ = ReadoutAt(runs_, view_, picture_, pointer);
  if (readout_) {
    QStringList lines;
    for (const std::string& line : ReadoutLines(*readout_)) lines << QString::fromStdString(line);
    lastReadoutText_ = lines.join(QLatin1Char('\n'));
  }
  setCursor(PlotAt(picture_, pointer) ? Qt::CrossCursor : Qt::ArrowCursor);
}

void TChartWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (readout_ && pointer_ && !drag_) {
    QImage frame = picture_.image;
    DrawReadout(frame, picture_, *readout_, *pointer_);
    painter.drawImage(0, 0, frame);
  } else {
    painter.drawImage(0, 0, picture_.image);
  }
  if (hasFocus()) {
    painter.setPen(QPen(palette().color(QPalette::Highlight), FocusFramePixels));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(1, 1, -1, -1));
  }
  if (drag_) {
    const QRect& plot = picture_.plots[drag_->plot];
    const int left = std::clamp(std::min(drag_->fromX, drag_->toX), plot.left(), plot.right());
    const int right = std::clamp(std::max(drag_->fromX, drag_->toX), plot.left(), plot.right());
    painter.fillRect(QRect(QPoint(left, plot.top()), QPoint(right, plot.bottom())),
                     QColor::fromRgba(DragBandColor));
  }
}

void TChartWidget::resizeEvent(QResizeEvent*) {
  RunGuarded([this] { Redraw(); });
}

void TChartWidget::mouseMoveEvent(QMouseEvent* event) {
  RunGuarded([this, event] {
    const QPoint pointer = event->position().toPoint();
    if (drag_) drag_->toX = pointer.x();
    FollowPointer(pointer);
    update();
  });
}

void TChartWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint pointer = event->position().toPoint();
  if (const auto plot = PlotAt(picture_, pointer)) drag_ = TDrag{*plot, pointer.x(), pointer.x()};
}

// A short press is a click: on a legend entry it hides or shows what the entry names.
void TChartWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  RunGuarded([this, event] {
    const QPoint pointer = event->position().toPoint();
    const std::optional<TDrag> drag = std::exchange(drag_, std::nullopt);
    if (drag && std::abs(pointer.x() - drag->fromX) >= DragPixels) {
      ShowWindow(WindowBetween(picture_, drag->plot, drag->fromX, pointer.x()));
      return;
    }
    if (const auto key = LegendAt(picture_, pointer)) {
      TExplorerView view = view_;
      Toggle(view, *key);
      ChangeView(view);
      return;
    }
    update();
  });
}

void TChartWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  drag_.reset();
  RunGuarded([this] { ResetZoom(); });
}

void TChartWidget::wheelEvent(QWheelEvent* event) {
  const QPoint pointer = event->position().toPoint();
  const auto plot = PlotAt(picture_, pointer);
  const int notches = event->angleDelta().y() / QWheelEvent::DefaultDeltasPerStep;
  if (!plot || notches == 0) {
    event->ignore();
    return;
  }
  RunGuarded([&] {
    const double centre = Log2SizeAt(picture_, *plot, pointer.x());
    ShowWindow(ZoomAround(picture_.shown, picture_.whole, centre, std::pow(ZoomStep, notches)));
  });
}

void TChartWidget::keyPressEvent(QKeyEvent* event) {
  const TSizeWindow shown = picture_.shown;
  const double span = shown.log2Highest - shown.log2Lowest;
  const double centre = (shown.log2Lowest + shown.log2Highest) / 2;
  std::optional<TSizeWindow> window;
  switch (event->key()) {
    case Qt::Key_Left:
      window = Pan(shown, picture_.whole, -span * PanShare);
      break;
    case Qt::Key_Right:
      window = Pan(shown, picture_.whole, span * PanShare);
      break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      window = ZoomAround(shown, picture_.whole, centre, ZoomStep);
      break;
    case Qt::Key_Minus:
      window = ZoomAround(shown, picture_.whole, centre, 1 / ZoomStep);
      break;
    case Qt::Key_Home:
      RunGuarded([this] { ResetZoom(); });
      return;
    case Qt::Key_Backspace:
      RunGuarded([this] { ZoomBack(); });
      return;
    default:
      QWidget::keyPressEvent(event);
      return;
  }
  RunGuarded([&] { ShowWindow(*window); });
}

void TChartWidget::leaveEvent(QEvent*) {
  pointer_.reset();
  readout_.reset();
  update();
}

}  // namespace trellion
