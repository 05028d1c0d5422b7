#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>
#include <optional>
#include <vector>

#include "view/explorer_chart.h"
#include "view/readout.h"
#include "view/size_window.h"

namespace trellion {

// The explorer's chart: shows the picture of the runs as the view asks, with the read-out of the
// sample under the pointer. A drag along a plot zooms to the dragged range, the wheel zooms
// around the pointer, a double-click shows every size again; the arrows pan, + and − zoom,
// Backspace goes back to the sizes shown before and Home resets. A frame shows when it has the
// keyboard's focus. A click on a legend entry hides or shows its run or series.
class TChartWidget : public QWidget {
  Q_OBJECT

 public:
  explicit TChartWidget(QWidget* parent = nullptr);

  // The runs to show, in legend order, and how; the view's hidden runs and baseline refer to
  // them.
  void Show(std::vector<TExplorerRun> runs, const TExplorerView& view);
  const std::vector<TExplorerRun>& Runs() const { return runs_; }

  const TExplorerView& View() const { return view_; }

  // Forgets what the view holds of run `index`, which is leaving: the runs after it move up. The
  // picture changes with the next Show.
  void ForgetRun(std::size_t index);

  // Shows every size again.
  void ResetZoom();
  // Shows the sizes shown before the last zoom or pan; false where there is none to go back to.
  bool ZoomBack();
  // Zooms to about an octave either side of a size.
  void ZoomTo(double log2Size);

  // The picture as shown, without the read-out; and one drawn at another size.
  const QImage& Picture() const { return picture_.image; }
  QImage PictureOfSize(int width, int height) const;
  const TExplorerPicture& Layout() const { return picture_; }
  // The read-out shown now, where the pointer rests on a plot.
  const std::optional<TReadout>& Readout() const { return readout_; }
  // The last read-out shown, as text, to copy; empty before any.
  const QString& LastReadoutText() const { return lastReadoutText_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void Redraw();
  void ChangeView(const TExplorerView& view);
  void ShowWindow(const TSizeWindow& window);
  void FollowPointer(QPoint pointer);

  std::vector<TExplorerRun> runs_;
  TExplorerView view_;
  TExplorerPicture picture_;
  std::optional<TReadout> readout_;
  QString lastReadoutText_;
  std::optional<QPoint> pointer_;
  // The size windows shown before, the latest last, for ZoomBack.
  std::vector<std::optional<TSizeWindow>> history_;
  // A drag along a plot: the plot and the column it started at, and where it is now.
  struct TDrag {
    std::size_t plot;
    int fromX;
    int toX;
  };
  std::optional<TDrag> drag_;
};

}  // namespace trellion
