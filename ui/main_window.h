#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "measure/run.h"
#include "results/run_results.h"
#include "ui/file_dialogs.h"

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;

namespace trellion {

class TAnchoring;
class TExplorerWindow;
class TGroupBox;
class TImage;
class TLabel;
class TScaleBar;
class TSpinEdit;

// Horizontal and vertical zoom of the graph, set from the scale bars; both 1.0 at start.
extern double XScale;
extern double YScale;

// The main window: the graph, the memory-size field, the buttons and the view options. The
// controls hold the view settings; every handler runs on the UI thread.
class TForm1 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  TImage* Image1;
  QLabel* Label3;
  TSpinEdit* SpinEdit1;
  QPushButton* btnGraph;
  QPushButton* btnCopy;
  QPushButton* btnExit;
  TGroupBox* GroupBox1;
  QCheckBox* cbxSpike;
  QCheckBox* cbxGlobalScale;
  QCheckBox* cbxInst;
  QCheckBox* cbxIPC;
  TLabel* Label1;
  TScaleBar* ScrollBar1;
  TLabel* Label2;
  TScaleBar* ScrollBar2;
  // The picture's context menu and its actions, whose keys work anywhere in the window.
  QMenu* PopupMenu1;
  QAction* actOpenResults;
  QAction* actSaveResults;
  QAction* actSavePicture;
  QAction* actExplore;

  void FormCreate();
  void FormResize();
  void btnGraphClick();
  void btnCopyClick();
  void btnExitClick();
  void cbxSpikeClick();
  void cbxGlobalScaleClick();
  void cbxInstClick();
  void cbxIPCClick();
  void ScrollBar1Change();
  void ScrollBar2Change();
  void Label1DblClick();
  void Label2DblClick();
  void actOpenResultsExecute();
  void actSaveResultsExecute();
  void actSavePictureExecute();
  void actExploreExecute();

  // The explorer window, made the first time it is asked for; it lives as long as this window.
  TExplorerWindow* Explorer();

  // Shows the run in the file at `path` as if it had just been measured, or in the explorer
  // where it holds a sweep, a jump run or several runs. Throws std::runtime_error, leaving the
  // shown runs as they were, where the file cannot be read or holds no run either can show.
  void OpenResultsFile(const QString& path);

  // Redraws the whole graph into Image1 from the result store, the zoom and the view options,
  // and shows it at once.
  void DrawGraph();

  // Measures with `measurePass` instead of the timing kernels, e.g. to feed known tick counts;
  // an empty function brings the kernels back.
  void SetPassFunction(TPassFunction measurePass);
  // Calls `observer` after every redraw.
  void SetDrawGraphObserver(std::function<void()> observer);
  // Asks `dialogs` for file names instead of the desktop's dialogs.
  void SetFileDialogs(TFileDialogs dialogs);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void CreateControls();
  void CreatePictureAndButtons();
  void CreateViewOptions();
  void AnchorControls();
  void OrderTabs();
  void ConnectControls();
  void GraphClicked();
  void CreateActions();
  void RefuseDuringRun(const char* what) const;
  QString FolderPath(const QString& fileName) const;

  TAnchoring* anchoring_;
  TPassFunction measurePass_;
  std::function<void()> drawGraphObserver_;
  int runsInProgress_ = 0;  // more than one while a run started during another runs
  bool exitRequested_ = false;
  TFileDialogs fileDialogs_;
  // The run shown, once complete, with what its run or file tells of its machine: what
  // "Save results" saves.
  std::optional<TRunResults> shownRun_;
  QString folder_;  // where the last file was saved or opened; the home folder at first
  // A window of its own rather than a child, so that it alone open keeps the program going.
  std::unique_ptr<TExplorerWindow> explorer_;
  bool shownRunExplored_ = false;  // the explorer has been given the run shown
};

// The main form: the first TForm1 created, for as long as it lives.
extern TForm1* Form1;

}  // namespace trellion
