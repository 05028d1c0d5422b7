#include "ui/explorer_window.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <iostream>
#include <stdexcept>
#include <utility>

#include "measure/core_clock.h"
#include "measure/patterns.h"
#include "reports/report_text.h"
#include "reports/summary.h"
#include "results/input_file.h"
#include "results/output_file.h"
#include "results/quoted.h"
#include "results/run_kind.h"
#include "ui/application.h"
#include "ui/chart_widget.h"
#include "ui/run_files.h"
#include "view/explorer_chart.h"
#include "view/explorer_export.h"

namespace trellion {
namespace {

constexpr int MostRuns = static_cast<int>(RunColors.size());
// The window's size when it opens: room for six panels, the read-out and the side panel.
constexpr int StartWidth = 1400;
constexpr int StartHeight = 860;
// The side panel at the start: wide enough for summary lines of this many characters, such as a
// step's, within this share of the window, in percent; longer lines wrap.
constexpr int SidePanelCharacters = 72;
constexpr int MostSidePanelShare = 36;
constexpr int MinSidePanelWidth = 280;
// The list entries' data: where a step lies on the size axis, as log₂ of its size.
constexpr int StepSizeRole = Qt::UserRole;
// A run's chart is drawn again at most this often, in seconds: each drawing keeps the kernels
// waiting, and takes the core's other processor while they run.
constexpr double SecondsBetweenDraws = 1;
// What the run being measured is called until it has ended.
constexpr const char* MeasuringLabel = "measuring\u2026";
QAction* Action(QWidget* owner, const char* name, const QString& text, const QKeySequence& keys) {
  auto* action = new QAction(text, owner);
  action->setObjectName(QLatin1String(name));
  action->setShortcut(keys);
  return action;
}

}  // namespace

TExplorerWindow::TExplorerWindow(TExplorerSetup setup, QWidget* parent)
    : QMainWindow(parent),
      setup_(std::move(setup)),
      runChart_(setup_.chartTimer, SecondsBetweenDraws, [this] {
        if (partial_) ShowChart();
      }) {
  setObjectName(QStringLiteral("explorer"));
  setWindowTitle(QStringLiteral("Trellion explorer"));
  setAcceptDrops(true);
  chart_ = new TChartWidget;
  // The side panel scrolls where the window is too low for it, rather than holding the window up.
  auto* side = new QScrollArea;
  side->setObjectName(QStringLiteral("sidePanel"));
  side->setWidget(CreateSidePanel());
  side->setWidgetResizable(true);
  side->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  side->setFrameShape(QFrame::NoFrame);
  auto* splitter = new QSplitter(Qt::Horizontal);
  splitter->setObjectName(QStringLiteral("chartAndPanel"));
  splitter->addWidget(chart_);
  splitter->addWidget(side);
  // A narrower window takes from both, twice as much from the chart.
  splitter->setStretchFactor(0, 2);
  splitter->setStretchFactor(1, 1);
  setCentralWidget(splitter);
  CreateMenus();
  ConnectControls();
  ShowKindControls();
  resize(StartWidth, StartHeight);
  // Room for lines of the summary as long as SidePanelCharacters, within a share of the window.
  const int sideWidth =
      std::min(QFontMetrics(summary_->font()).averageCharWidth() * SidePanelCharacters +
                   side->verticalScrollBar()->sizeHint().width() + 2 * summary_->frameWidth() +
                   2 * static_cast<int>(summary_->document()->documentMargin()),
               StartWidth * MostSidePanelShare / 100);
  splitter->setSizes({StartWidth - sideWidth, sideWidth});
  ShowRuns();
}

TExplorerWindow::~TExplorerWindow() = default;

void TExplorerWindow::CreateMenus() {
  actOpen_ = Action(this, "actOpen", QStringLiteral("&Open runs\u2026"), QKeySequence::Open);
  actSaveRun_ = Action(this, "actSaveRun", QStringLiteral("&Save run\u2026"), QKeySequence::Save);
  actSavePicture_ = Action(this, "actSavePicture", QStringLiteral("Save &picture\u2026"),
                           QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  actCopy_ = Action(this, "actCopy", QStringLiteral("&Copy picture"), QKeySequence::Copy);
  auto* actClose = Action(this, "actClose", QStringLiteral("&Close"), QKeySequence::Close);
  actResetZoom_ = Action(this, "actResetZoom", QStringLiteral("&Every size"), QKeySequence());
  actResetZoom_->setToolTip(QStringLiteral("Shows every size again (Home or a double-click)"));
  actAllInOne_ = Action(this, "actAllInOne", QStringLiteral("&All series in one panel"),
                        QKeySequence(Qt::CTRL | Qt::Key_1));
  actAllInOne_->setCheckable(true);
  actPerCycle_ = Action(this, "actPerCycle", QStringLiteral("Rates per &cycle"),
                        QKeySequence(Qt::CTRL | Qt::Key_2));
  actPerCycle_->setCheckable(true);
  actPerCycle_->setChecked(true);
  actSpreadBand_ = Action(this, "actSpreadBand", QStringLiteral("&Spread of passes"),
                          QKeySequence(Qt::CTRL | Qt::Key_3));
  actSpreadBand_->setCheckable(true);
  actSpreadBand_->setChecked(true);
  actSpreadBand_->setToolTip(
      QStringLiteral("A band about each curve from its best pass to its second-best"));
  actLogRates_ = Action(this, "actLogRates", QStringLiteral("&Log rate axis"),
                        QKeySequence(Qt::CTRL | Qt::Key_4));
  actLogRates_->setCheckable(true);
  actZoomBack_ = Action(this, "actZoomBack", QStringLiteral("&Previous view"),
                        QKeySequence(Qt::ALT | Qt::Key_Left));
  actZoomBack_->setToolTip(QStringLiteral("Shows the sizes shown before (Backspace)"));
  actCopyReadout_ = Action(this, "actCopyReadout", QStringLiteral("Copy &read-out"),
                           QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
  actExportShown_ = Action(this, "actExportShown", QStringLiteral("&Export shown data\u2026"),
                           QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
  actExportShown_->setToolTip(
      QStringLiteral("The values of the curves drawn, within the sizes shown, as CSV"));
  actLabelRun_ =
      Action(this, "actLabelRun", QStringLiteral("&Label run\u2026"), QKeySequence(Qt::Key_F2));
  actRun_ = Action(this, "actRun", QStringLiteral("&Run"), QKeySequence(Qt::CTRL | Qt::Key_R));
  actCancel_ =
      Action(this, "actCancel", QStringLiteral("C&ancel run"), QKeySequence(Qt::Key_Escape));
  actCancel_->setEnabled(false);

  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  file->addActions({actOpen_, actSaveRun_, actSavePicture_, actExportShown_, actCopy_,
                    actCopyReadout_, actLabelRun_});
  file->addSeparator();
  file->addAction(actClose);
  QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
  view->addActions(
      {actResetZoom_, actZoomBack_, actAllInOne_, actPerCycle_, actSpreadBand_, actLogRates_});
  QMenu* run = menuBar()->addMenu(QStringLiteral("&Run"));
  run->addActions({actRun_, actCancel_});
  connect(actClose, &QAction::triggered, this, &QWidget::close);
}

QWidget* TExplorerWindow::CreateSidePanel() {
  auto* panel = new QWidget;
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(0, 0, 0, 0);
  runList_ = new QListWidget;
  runList_->setObjectName(QStringLiteral("runList"));
  auto* remove = new QPushButton(QStringLiteral("Remove run"));
  remove->setObjectName(QStringLiteral("removeRunButton"));
  connect(remove, &QPushButton::clicked, this,
          [this] { RunGuarded([this] { RemoveRunExecute(); }); });
  baselineBox_ = new QComboBox;
  baselineBox_->setObjectName(QStringLiteral("baselineBox"));
  summary_ = new QPlainTextEdit;
  summary_->setObjectName(QStringLiteral("summary"));
  summary_->setReadOnly(true);
  summary_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  summary_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  stepList_ = new QListWidget;
  stepList_->setObjectName(QStringLiteral("stepList"));
  stepList_->setToolTip(QStringLiteral("Click a step to zoom there"));
  // Each step whole, on as many lines as it takes.
  stepList_->setWordWrap(true);
  stepList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  stepList_->setResizeMode(QListView::Adjust);
  column->addWidget(CreateRunPanel());
  column->addWidget(new QLabel(QStringLiteral("Runs")));
  column->addWidget(runList_, 1);
  column->addWidget(remove);
  auto* baselineRow = new QFormLayout;
  baselineRow->addRow(QStringLiteral("Baseline:"), baselineBox_);
  column->addLayout(baselineRow);
  column->addWidget(new QLabel(QStringLiteral("Steps")));
  column->addWidget(stepList_, 2);
  column->addWidget(new QLabel(QStringLiteral("Summary")));
  column->addWidget(summary_, 3);
  panel->setMinimumWidth(MinSidePanelWidth);
  return panel;
}

void TExplorerWindow::ConnectControls() {
  const auto guarded = [this](void (TExplorerWindow::*handler)()) {
    return [this, handler] { RunGuarded([this, handler] { (this->*handler)(); }); };
  };
  connect(actOpen_, &QAction::triggered, this, guarded(&TExplorerWindow::OpenExecute));
  connect(actSaveRun_, &QAction::triggered, this, guarded(&TExplorerWindow::SaveRunExecute));
  connect(actSavePicture_, &QAction::triggered, this,
          guarded(&TExplorerWindow::SavePictureExecute));
  connect(actCopy_, &QAction::triggered, this, guarded(&TExplorerWindow::CopyExecute));
  connect(actResetZoom_, &QAction::triggered, chart_, &TChartWidget::ResetZoom);
  connect(actZoomBack_, &QAction::triggered, chart_, &TChartWidget::ZoomBack);
  connect(actCopyReadout_, &QAction::triggered, this, guarded(&TExplorerWindow::CopyReadout));
  connect(actExportShown_, &QAction::triggered, this,
          guarded(&TExplorerWindow::ExportShownExecute));
  connect(actLabelRun_, &QAction::triggered, this, guarded(&TExplorerWindow::LabelRunExecute));
  connect(actAllInOne_, &QAction::toggled, this, guarded(&TExplorerWindow::ViewOptionsChanged));
  connect(actSpreadBand_, &QAction::toggled, this, guarded(&TExplorerWindow::ViewOptionsChanged));
  // By hand, a choice that holds; ShowChart sets both where they are not the user's.
  connect(actPerCycle_, &QAction::triggered, this, [this](bool checked) {
    perCycleWanted_ = checked;
    RunGuarded([this] { ViewOptionsChanged(); });
  });
  connect(actLogRates_, &QAction::triggered, this, [this](bool checked) {
    logRatesChosen_ = checked;
    RunGuarded([this] { ViewOptionsChanged(); });
  });
  connect(actRun_, &QAction::triggered, this, guarded(&TExplorerWindow::StartRun));
  connect(actCancel_, &QAction::triggered, this, &TExplorerWindow::CancelRun);
  connect(runButton_, &QPushButton::clicked, actRun_, &QAction::trigger);
  connect(cancelButton_, &QPushButton::clicked, this, &TExplorerWindow::CancelRun);
  connect(kindBox_, &QComboBox::currentIndexChanged, this, &TExplorerWindow::ShowKindControls);
  connect(baselineBox_, &QComboBox::activated, this, guarded(&TExplorerWindow::ViewOptionsChanged));
  connect(stepList_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    RunGuarded([this, item] { chart_->ZoomTo(item->data(StepSizeRole).toDouble()); });
  });
}

void TExplorerWindow::OpenFile(const QString& path) {
  const QString absolute = QFileInfo(path).absoluteFilePath();
  std::vector<TRunResults> runs = ReadRunsInput(absolute, std::cin);
  AddRuns(std::move(runs), InputName(absolute));
  folder_ = QFileInfo(absolute).absolutePath();
}

void TExplorerWindow::RequireRoomFor(std::size_t more, const std::string& source) const {
  const std::size_t shown = runs_.size() + (RunGoing() ? runsComing_ : 0);
  if (shown + more > RunColors.size()) {
    throw std::runtime_error("cannot show " + source + ": it holds " +
                             CountText(static_cast<std::int64_t>(more), "run", "runs") + ", and " +
                             CountText(static_cast<std::int64_t>(shown), "run is", "runs are") +
                             " shown, while one chart tells apart at most " +
                             std::to_string(MostRuns) + ". Remove a run first.");
  }
}

void TExplorerWindow::AddRuns(std::vector<TRunResults> runs, const std::string& source) {
  RequireRoomFor(runs.size(), source);
  for (const TRunResults& results : runs) {
    if (RunGoing() && !ShareAChart(RunKindFor(results.kind), RunKindFor(runGoingKind_))) {
      throw std::runtime_error("cannot show " + source + " while the run going measures " +
                               RunKindFor(runGoingKind_).series.noun +
                               "s, which its runs cannot be drawn beside.");
    }
  }
  std::vector<TExplorerRun> together;
  for (const TComparedRun& run : runs_) together.push_back({run.label, run.results, run.analysis});
  for (const TRunResults& results : runs) together.push_back({source, results});
  try {
    RequireOneForm(together);
  } catch (const std::exception& error) {
    throw std::runtime_error("cannot show " + source + " beside the runs shown: " + error.what());
  }
  for (TRunResults& results : runs) runs_.push_back(KeptRun(source, std::move(results)));
  // The next run measures what the chart holds, which is all it can draw beside it.
  if (!RunGoing()) {
    const TRunKind& shown = RunKindFor(runs_.front().results.kind);
    for (int i = 0; i < kindBox_->count(); ++i) {
      if (ShareAChart(RunKindFor(static_cast<TRunKindId>(kindBox_->itemData(i).toInt())), shown)) {
        kindBox_->setCurrentIndex(i);
        break;
      }
    }
  }
  ShowRuns();
}

void TExplorerWindow::ShowRuns() {
  std::vector<TComparedRun> labelled = runs_;
  LabelRuns(labelled, {});
  givenLabels_.resize(runs_.size());
  for (std::size_t r = 0; r < runs_.size(); ++r) {
    // A label given by hand is made safe to print, as the command line's --label is.
    runs_[r].label = givenLabels_[r].empty() ? labelled[r].label : Escaped(givenLabels_[r]);
  }
  ShowRunList();
  ShowKindChoices();
  const int baseline = baselineBox_->currentIndex() - 1;
  baselineBox_->clear();
  baselineBox_->addItem(QStringLiteral("None"));
  for (const TComparedRun& run : runs_) baselineBox_->addItem(QString::fromStdString(run.label));
  if (baseline >= 0 && baseline < static_cast<int>(runs_.size()) && runs_.size() > 1) {
    baselineBox_->setCurrentIndex(baseline + 1);
  }
  ShowChart();
  ShowSummary();
  ShowCaption();
}

// A kind of run whose series cannot be drawn beside the runs shown cannot be chosen, and says why.
void TExplorerWindow::ShowKindChoices() {
  auto* model = qobject_cast<QStandardItemModel*>(kindBox_->model());
  for (int i = 0; i < kindBox_->count(); ++i) {
    const auto kind = static_cast<TRunKindId>(kindBox_->itemData(i).toInt());
    const TSeriesForm& form = RunKindFor(kind).series;
    const TRunKind* shown = runs_.empty() ? nullptr : &RunKindFor(runs_.front().results.kind);
    QStandardItem* item = model->item(i);
    item->setEnabled(shown == nullptr || ShareAChart(RunKindFor(kind), *shown));
    item->setToolTip(item->isEnabled()
                         ? QString()
                         : QStringLiteral("The chart shows %1s, which %2s cannot be drawn beside: "
                                          "remove the runs shown first")
                               .arg(QLatin1String(shown->series.noun), QLatin1String(form.noun)));
  }
}

void TExplorerWindow::ShowRunList() {
  const int chosen = runList_->currentRow();
  runList_->clear();
  for (std::size_t r = 0; r < runs_.size() + (partial_ ? 1 : 0); ++r) {
    QPixmap swatch(12, 12);
    swatch.fill(QColor::fromRgb(RunColors[r]));
    const bool measuring = r == runs_.size();
    auto* item = new QListWidgetItem(
        QIcon(swatch), QString::fromStdString(measuring ? MeasuringLabel : runs_[r].label));
    item->setToolTip(measuring ? QString() : QString::fromStdString(runs_[r].source));
    runList_->addItem(item);
  }
  runList_->setCurrentRow(std::clamp(chosen, 0, static_cast<int>(runs_.size()) - 1));
}

// The chart alone, as the passes of a run land: the lists and the summary stay as they are.
void TExplorerWindow::ShowChart() {
  std::vector<TExplorerRun> shown;
  for (const TComparedRun& run : runs_) shown.push_back({run.label, run.results, run.analysis});
  if (partial_) shown.push_back({MeasuringLabel, *partial_});
  TExplorerView view = chart_->View();
  const int baseline = baselineBox_->currentIndex() - 1;
  view.baseline.reset();
  if (baseline >= 0) view.baseline = static_cast<std::size_t>(baseline);
  view.layout = actAllInOne_->isChecked() ? TPanelLayout::AllInOne : TPanelLayout::PerSeries;
  view.spreadBand = actSpreadBand_->isChecked();
  // Per cycle only where every run has a clock estimate, which a run has only once it has ended:
  // a run going turns it off (StartRun), so that the unit stays one from its start to its end.
  const bool cyclesKnown =
      !partial_ && !runs_.empty() && DefaultRateUnit(runs_) == TRateUnit::Cycle;
  view.unit = cyclesKnown && perCycleWanted_ ? TRateUnit::Cycle : TRateUnit::Tick;
  actPerCycle_->setEnabled(cyclesKnown);
  actPerCycle_->setChecked(view.unit == TRateUnit::Cycle);
  actPerCycle_->setToolTip(cyclesKnown ? QString()
                                       : QStringLiteral("Every run shown needs a core-clock "
                                                        "estimate; a run being measured, or read "
                                                        "from CSV, has none"));
  view.logRates = logRatesChosen_;
  chart_->Show(std::move(shown), view);
  actLogRates_->setChecked(chart_->Layout().logRates);
}

// The caption names what is shown: the files' names, or when runs were measured.
void TExplorerWindow::ShowCaption() {
  QStringList sources;
  for (const TComparedRun& run : runs_) {
    const QString name = QFileInfo(QString::fromStdString(run.source)).fileName();
    if (!sources.contains(name)) sources << name;
  }
  setWindowTitle(
      sources.isEmpty()
          ? QStringLiteral("Trellion explorer")
          : QStringLiteral("Trellion explorer \u2014 %1").arg(sources.join(QStringLiteral(", "))));
}

void TExplorerWindow::ShowSummary() {
  QString text;
  for (std::size_t r = 0; r < runs_.size(); ++r) {
    const TRunResults& results = runs_[r].results;
    text += QStringLiteral("%1\n%2\n")
                .arg(QString::fromStdString(runs_[r].label),
                     QString::fromStdString(FormatSummary(results, *runs_[r].analysis)));
    if (results.context) {
      text += QString::fromStdString(
                  FormatCacheLevels(results.context->caches, results.context->boundProcessor)) +
              "\n";
    }
    text += "\n";
  }
  summary_->setPlainText(text);
  stepList_->clear();
  for (const TStepLink& step : StepLinks(chart_->Runs())) {
    if (step.run >= runs_.size()) continue;
    const TRunResults& results = runs_[step.run].results;
    std::string text =
        RunKindFor(results.kind).series.name(static_cast<int>(step.series)) + ": " + step.text;
    if (runs_.size() > 1) text = runs_[step.run].label + " \u00B7 " + text;
    auto* item = new QListWidgetItem(QString::fromStdString(text));
    item->setToolTip(QString::fromStdString(text));
    item->setData(StepSizeRole, step.log2Size);
    item->setForeground(QColor::fromRgb(RunColors[step.run]));
    stepList_->addItem(item);
  }
}

void TExplorerWindow::ViewOptionsChanged() {
  ShowChart();
}

void TExplorerWindow::OpenExecute() {
  const QString path =
      setup_.dialogs.openFileName(this, {QStringLiteral("Open runs"), FolderPath({}),
                                         QStringLiteral("Results (*.json *.csv);;All files (*)")});
  if (!path.isEmpty()) OpenFile(path);
}

const TComparedRun& TExplorerWindow::ChosenRun() const {
  const int chosen = runList_->currentRow();
  if (chosen < 0 || chosen >= static_cast<int>(runs_.size())) {
    throw TRefusal(
        "There is no run to save: open one or let a run finish, then choose it in "
        "the list of runs.");
  }
  return runs_[chosen];
}

void TExplorerWindow::SaveRunAs(const QString& path) const {
  SaveRun(ChosenRun().results, path);
}

void TExplorerWindow::SaveRunExecute() {
  const QString name = QStringLiteral("trellion-%1.json")
                           .arg(QString::fromLatin1(RunKindFor(ChosenRun().results.kind).word));
  const QString path = setup_.dialogs.saveFileName(
      this, {QStringLiteral("Save run"), FolderPath(name),
             QStringLiteral("Run reports (*.json);;CSV files (*.csv)")});
  if (path.isEmpty()) return;
  SaveRunAs(path);
  folder_ = QFileInfo(path).absolutePath();
}

void TExplorerWindow::SavePictureAs(const QString& path, int width, int height) const {
  SavePicture(chart_->PictureOfSize(width, height), path);
}

void TExplorerWindow::SavePictureExecute() {
  const std::optional<QSize> size = setup_.pictureSize(this, chart_->size());
  if (!size) return;
  const QString path = setup_.dialogs.saveFileName(
      this, {QStringLiteral("Save picture"), FolderPath(QStringLiteral("trellion-explorer.png")),
             QStringLiteral("PNG images (*.png)")});
  if (path.isEmpty()) return;
  SavePictureAs(path, size->width(), size->height());
  folder_ = QFileInfo(path).absolutePath();
}

void TExplorerWindow::CopyExecute() {
  QGuiApplication::clipboard()->setImage(chart_->Picture());
}

void TExplorerWindow::ExportShownAs(const QString& path) const {
  TOutputFile file(path);
  file.Commit(
      QByteArray::fromStdString(ShownDataCsv(chart_->Runs(), chart_->View(), chart_->Layout())));
}

void TExplorerWindow::ExportShownExecute() {
  if (chart_->Runs().empty()) throw TRefusal("There is nothing to export: open or measure a run.");
  const QString path = setup_.dialogs.saveFileName(
      this, {QStringLiteral("Export shown data"), FolderPath(QStringLiteral("trellion-shown.csv")),
             QStringLiteral("CSV files (*.csv)")});
  if (path.isEmpty()) return;
  ExportShownAs(path);
  folder_ = QFileInfo(path).absolutePath();
}

void TExplorerWindow::LabelRun(std::size_t index, const std::string& label) {
  givenLabels_.at(index) = label;
  ShowRuns();
}

void TExplorerWindow::LabelRunExecute() {
  const int chosen = runList_->currentRow();
  if (chosen < 0 || chosen >= static_cast<int>(runs_.size())) {
    throw TRefusal("Choose a run in the list to label it.");
  }
  const std::optional<QString> label =
      setup_.runLabel(this, QString::fromStdString(runs_[chosen].label));
  if (label) LabelRun(static_cast<std::size_t>(chosen), label->trimmed().toStdString());
}

void TExplorerWindow::CopyReadout() {
  if (chart_->LastReadoutText().isEmpty()) {
    throw TRefusal("There is no read-out to copy yet: rest the pointer on a plot first.");
  }
  QGuiApplication::clipboard()->setText(chart_->LastReadoutText());
}

void TExplorerWindow::RemoveRunExecute() {
  const int chosen = runList_->currentRow();
  if (chosen < 0 || chosen >= static_cast<int>(runs_.size())) {
    throw TRefusal(
        "Choose a run in the list to remove it; the run being measured is removed by "
        "Cancel.");
  }
  RemoveRun(static_cast<std::size_t>(chosen));
}

void TExplorerWindow::RemoveRun(std::size_t index) {
  const int baseline = baselineBox_->currentIndex() - 1;
  if (baseline == static_cast<int>(index)) baselineBox_->setCurrentIndex(0);
  if (baseline > static_cast<int>(index)) baselineBox_->setCurrentIndex(baseline);
  chart_->ForgetRun(index);
  runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(index));
  if (index < givenLabels_.size()) {
    givenLabels_.erase(givenLabels_.begin() + static_cast<std::ptrdiff_t>(index));
  }
  // The words of the last run's end belong to it, not to an empty chart.
  if (runs_.empty() && !RunGoing()) {
    progress_->setValue(0);
    progressText_->clear();
    statusBar()->clearMessage();
  }
  ShowRuns();
}

QString TExplorerWindow::FolderPath(const QString& fileName) const {
  return QDir(folder_.isEmpty() ? QDir::homePath() : folder_).filePath(fileName);
}

// A run going is cancelled and waited for, once the user agrees; it stops within one kernel.
void TExplorerWindow::closeEvent(QCloseEvent* event) {
  if (RunGoing() && !setup_.stopRunToClose(this)) {
    event->ignore();
    return;
  }
  if (run_) {
    run_.reset();
    EndRun();
    progressText_->setText(QStringLiteral("Cancelled; nothing of the run is kept."));
  }
  event->accept();
}

void TExplorerWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (!DraggedResultsFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

// The files are opened once the drop is over, so that a message about one does not hold up the
// program they were dragged from.
void TExplorerWindow::dropEvent(QDropEvent* event) {
  const QStringList paths = DraggedResultsFiles(event->mimeData());
  if (paths.isEmpty()) return;
  event->acceptProposedAction();
  QMetaObject::invokeMethod(
      this,
      [this, paths] {
        for (const QString& path : paths) RunGuarded([this, &path] { OpenFile(path); });
      },
      Qt::QueuedConnection);
}

}  // namespace trellion
