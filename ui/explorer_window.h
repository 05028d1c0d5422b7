#pragma once

#include <QMainWindow>
#include <QSize>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine/measured_runs.h"
#include "measure/time_left.h"
#include "reports/compare.h"
#include "ui/background_run.h"
#include "ui/explorer_dialogs.h"
#include "ui/file_dialogs.h"
#include "ui/paced_draw.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QLayout;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace trellion {

class TChartWidget;

// What the explorer measures with and asks its questions through; tests put in their own.
struct TExplorerSetup {
  TMachineMaker machine = [](const TStopToken* stop) { return TRunMachine(stop); };
  // The passes of a run: the command line's default, settling over time.
  TPassRule passes = TPassRule::Settling();
  TFileDialogs dialogs = StandardFileDialogs();
  // Whether another window of this program is measuring now: two runs at once would disturb
  // each other's timings.
  std::function<bool()> otherRunGoing;
  // Asks the size to save a picture at, starting from the chart's; empty where the user cancels.
  std::function<std::optional<QSize>(QWidget* parent, QSize shown)> pictureSize = AskPictureSize;
  // Asked before a window closes on a run going.
  std::function<bool(QWidget* parent)> stopRunToClose = AskToStopRun;
  // Asked for a run's label; an empty label gives the run its own again.
  std::function<std::optional<QString>(QWidget* parent, const QString& current)> runLabel =
      AskRunLabel;
  // What holds the chart's drawing during a run to once a second.
  TDrawTimer chartTimer = StandardDrawTimer();
};

// What the explorer's next run measures, as its controls set it.
struct TExplorerRunSettings {
  // Of a kind with a choiceName; a sweep at first.
  TRunSettings run = [] {
    TRunSettings sweep;
    sweep.kind = TRunKindId::LogSweep;
    return sweep;
  }();
  // Where it runs: on the processor a probe finds fastest where empty and not eachKind.
  std::optional<int> processor;
  bool eachKind = false;
};

// The explorer: sweeps, jump runs and saved runs of every kind as charts, up to RunColors.size()
// runs at once, with a read-out under the pointer, zoom, a baseline to divide by and the
// summary of each run beside the chart. It measures on a thread of its own; Cancel stops at once
// and keeps nothing of the run.
class TExplorerWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit TExplorerWindow(TExplorerSetup setup = {}, QWidget* parent = nullptr);
  ~TExplorerWindow() override;

  // Adds the runs in the file at `path`. Throws std::runtime_error naming the file and the
  // reason where it holds no run, too many to show with those shown or runs of another form;
  // what is shown stays as it was.
  void OpenFile(const QString& path);
  // Adds runs read from `source`, as OpenFile does.
  void AddRuns(std::vector<TRunResults> runs, const std::string& source);

  // Starts a run as the controls set it; refused while a run goes or the chart is full.
  void StartRun();
  void CancelRun();
  bool RunGoing() const;
  TExplorerRunSettings RunSettings() const;

  const std::vector<TComparedRun>& Runs() const { return runs_; }
  // Takes run `index` out of the chart and the lists.
  void RemoveRun(std::size_t index);
  TChartWidget* Chart() const { return chart_; }
  // Saves the run chosen in the run list, as JSON or as CSV by the name's ending.
  void SaveRunAs(const QString& path) const;
  // Writes the values the chart shows, within the sizes shown, as CSV (ShownDataCsv).
  void ExportShownAs(const QString& path) const;
  // Labels run `index` in the legend, the lists and the read-out; empty gives it its own label.
  void LabelRun(std::size_t index, const std::string& label);
  void SavePictureAs(const QString& path, int width, int height) const;

 signals:
  // A run ended: finished, failed or cancelled.
  void runEnded();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void CreateMenus();
  QWidget* CreateRunPanel();
  void CreateRunChoices();
  QLayout* CreatePatternBoxes();
  void CreateRunButtons();
  QWidget* CreateSidePanel();
  void ConnectControls();
  void ShowKindControls();

  void OpenExecute();
  void SaveRunExecute();
  void SavePictureExecute();
  void CopyExecute();
  void CopyReadout();
  void ExportShownExecute();
  void LabelRunExecute();
  void RemoveRunExecute();
  void ViewOptionsChanged();

  std::size_t RunsOfSettings(const TExplorerRunSettings& settings) const;
  TBackgroundRunEvents RunEvents();
  void PassDone(const TPassReport& report, const TRunResults& soFar);
  void RunFinished(std::vector<TRunResults> runs);
  void RunFailed(std::exception_ptr error);
  void EndRun();
  void ShowRunGoing(bool going);

  // Labels the runs, then shows them with the partial run of a run going, and their summaries.
  void ShowRuns();
  void ShowRunList();
  void ShowKindChoices();
  void ShowChart();
  void ShowSummary();
  void ShowCaption();
  // The run chosen in the run list; refused where none is.
  const TComparedRun& ChosenRun() const;
  void RequireRoomFor(std::size_t more, const std::string& source) const;
  QString FolderPath(const QString& fileName) const;

  TExplorerSetup setup_;
  // The chart of a run going, drawn as its passes land but at most once a second.
  TPacedDraw runChart_;
  std::vector<TComparedRun> runs_;
  std::vector<std::string> givenLabels_;  // each run's label given by hand; empty: its own
  // The run going, as its passes so far draw it; not a run to keep.
  std::optional<TRunResults> partial_;
  std::unique_ptr<TBackgroundRun> run_;
  double runStart_ = 0;
  std::optional<TTimeLeft> timeLeft_;
  std::size_t runsComing_ = 0;
  TRunKindId runGoingKind_ =
      TRunKindId::LogSweep;  // the runs the run going makes, which the chart keeps room for
  QString folder_;
  bool perCycleWanted_ = true;          // rates per cycle where every run has a clock estimate
  std::optional<bool> logRatesChosen_;  // the rate axis chosen by hand; else as the runs' kind

  TChartWidget* chart_;
  QListWidget* runList_;
  QComboBox* baselineBox_;
  QPlainTextEdit* summary_;
  QListWidget* stepList_;
  QComboBox* kindBox_;
  QComboBox* largestBox_;
  QComboBox* mostJumpsBox_;
  QSpinBox* perDoublingBox_;
  std::vector<QCheckBox*> patternBoxes_;
  QComboBox* whereBox_;
  QFormLayout* runForm_;
  QLayout* patternGrid_;
  QPushButton* runButton_;
  QPushButton* cancelButton_;
  QProgressBar* progress_;
  QLabel* progressText_;
  QAction* actOpen_;
  QAction* actSaveRun_;
  QAction* actSavePicture_;
  QAction* actCopy_;
  QAction* actResetZoom_;
  QAction* actAllInOne_;
  QAction* actPerCycle_;
  QAction* actSpreadBand_;
  QAction* actLogRates_;
  QAction* actZoomBack_;
  QAction* actCopyReadout_;
  QAction* actExportShown_;
  QAction* actLabelRun_;
  QAction* actRun_;
  QAction* actCancel_;
};

}  // namespace trellion
