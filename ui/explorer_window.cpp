#include "ui/explorer_window.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTextDocument>
#include <QTime>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <iostream>
#include <random>
#include <stdexcept>
#include <utility>

#include "machine/each_kind.h"
#include "machine/machine.h"
#include "measure/core_clock.h"
#include "measure/jump_chain.h"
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
// Picture sides the save dialog takes, in pixels.
constexpr int MinPictureSide = 64;
constexpr int MaxPictureSide = 16384;
// The list entries' data: where a step lies on the size axis, as log₂ of its size.
constexpr int StepSizeRole = Qt::UserRole;
// A run's chart is drawn again at most this often, in seconds: each drawing keeps the kernels
// waiting, and takes the core's other processor while they run.
constexpr double SecondsBetweenDraws = 1;
// What the run being measured is called until it has ended.
constexpr const char* MeasuringLabel = "measuring\u2026";
// The choices of where a run goes that are not a processor's number.
constexpr int FastestProcessor = -1;
constexpr int EachKindOfCore = -2;

QAction* Action(QWidget* owner, const char* name, const QString& text, const QKeySequence& keys) {
  auto* action = new QAction(text, owner);
  action->setObjectName(QLatin1String(name));
  action->setShortcut(keys);
  return action;
}

// Powers of two from `first` to `last` in a combo box, worded by `text`, `chosen` selected.
template <typename TText>
void FillPowers(QComboBox* box, std::int64_t first, std::int64_t last, std::int64_t chosen,
                const TText& text) {
  for (std::int64_t value = first; value <= last; value *= 2) {
    box->addItem(QString::fromStdString(text(value)), QVariant::fromValue<qlonglong>(value));
    if (value == chosen) box->setCurrentIndex(box->count() - 1);
  }
}

QString SourceOfMeasured() {
  return QStringLiteral("measured at %1")
      .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
}

TRunRequest RequestOf(const TExplorerRunSettings& settings) {
  TRunRequest request;
  if (settings.eachKind) {
    request.where = TRunWhere::EachKindOfCore;
  } else if (settings.processor) {
    request.where = TRunWhere::GivenProcessor;
    request.processor = *settings.processor;
  }
  return request;
}

// The sweep or the jump chains `settings` ask for, with `passes` and a fresh order of sizes.
TRunPlan PlanOf(const TExplorerRunSettings& settings, const TPassRule& passes) {
  TSweepPlan sweep = settings.sweep;
  sweep.passes = passes;
  sweep.seed = std::random_device()();
  TJumpPlan jumps = settings.jumps;
  jumps.passes = passes;
  jumps.seed = sweep.seed;
  return settings.kind == TRunKindId::Jumps ? JumpRunPlan(jumps) : SweepRunPlan(sweep);
}

}  // namespace

std::optional<QSize> AskPictureSize(QWidget* parent, QSize shown) {
  QDialog dialog(parent);
  dialog.setWindowTitle(QStringLiteral("Picture size"));
  auto* width = new QSpinBox(&dialog);
  auto* height = new QSpinBox(&dialog);
  for (QSpinBox* side : {width, height}) {
    side->setRange(MinPictureSide, MaxPictureSide);
    side->setSuffix(QStringLiteral(" px"));
  }
  width->setValue(shown.width());
  height->setValue(shown.height());
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  auto* form = new QFormLayout(&dialog);
  form->addRow(QStringLiteral("Width:"), width);
  form->addRow(QStringLiteral("Height:"), height);
  form->addRow(buttons);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return QSize(width->value(), height->value());
}

bool AskToStopRun(QWidget* parent) {
  QMessageBox box(QMessageBox::Question, QGuiApplication::applicationDisplayName(),
                  QStringLiteral("A run is going. Stop it and close the window? Nothing of the "
                                 "run is kept."),
                  QMessageBox::NoButton, parent);
  QPushButton* stop =
      box.addButton(QStringLiteral("&Stop and close"), QMessageBox::DestructiveRole);
  box.setDefaultButton(box.addButton(QStringLiteral("&Keep measuring"), QMessageBox::RejectRole));
  box.exec();
  return box.clickedButton() == stop;
}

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

// The run's controls, in a column beside the chart.
QWidget* TExplorerWindow::CreateRunPanel() {
  auto* panel = new QGroupBox(QStringLiteral("Measure"));
  runForm_ = new QFormLayout(panel);
  CreateRunChoices();
  patternGrid_ = CreatePatternBoxes();
  runForm_->addRow(QStringLiteral("Measure:"), kindBox_);
  runForm_->addRow(QStringLiteral("Largest body:"), largestBox_);
  runForm_->addRow(QStringLiteral("Most jumps:"), mostJumpsBox_);
  runForm_->addRow(QStringLiteral("Per doubling:"), perDoublingBox_);
  runForm_->addRow(QStringLiteral("Patterns:"), patternGrid_);
  runForm_->addRow(QStringLiteral("On:"), whereBox_);
  CreateRunButtons();
  return panel;
}

void TExplorerWindow::CreateRunChoices() {
  kindBox_ = new QComboBox;
  kindBox_->setObjectName(QStringLiteral("kindBox"));
  kindBox_->addItem(QStringLiteral("Sweep of loop bodies"), static_cast<int>(TRunKindId::LogSweep));
  kindBox_->addItem(QStringLiteral("Jump chains"), static_cast<int>(TRunKindId::Jumps));
  largestBox_ = new QComboBox;
  largestBox_->setObjectName(QStringLiteral("largestBox"));
  FillPowers(largestBox_, MinLogSweepBytes, MaxLogSweepBytes, DefaultLogSweepBytes,
             [](std::int64_t bytes) { return SizeText(static_cast<std::uint64_t>(bytes)); });
  mostJumpsBox_ = new QComboBox;
  mostJumpsBox_->setObjectName(QStringLiteral("mostJumpsBox"));
  FillPowers(mostJumpsBox_, 64, MaxJumps, DefaultMaxJumps,
             [](std::int64_t jumps) { return CountText(jumps, "jump", "jumps"); });
  perDoublingBox_ = new QSpinBox;
  perDoublingBox_->setObjectName(QStringLiteral("perDoublingBox"));
  perDoublingBox_->setRange(MinPerOctave, MaxPerOctave);
  perDoublingBox_->setValue(DefaultPerOctave);
  whereBox_ = new QComboBox;
  whereBox_->setObjectName(QStringLiteral("whereBox"));
  whereBox_->addItem(QStringLiteral("The fastest processor"), FastestProcessor);
  whereBox_->addItem(QStringLiteral("Each kind of core"), EachKindOfCore);
  for (const int processor : TMachineTopology().UsableProcessors()) {
    whereBox_->addItem(QStringLiteral("Processor %1").arg(processor), processor);
  }
}

// A box per pattern, three to a row.
QLayout* TExplorerWindow::CreatePatternBoxes() {
  auto* patterns = new QGridLayout;
  for (std::size_t k = 0; k < PatternTable.size(); ++k) {
    auto* box = new QCheckBox(QString::fromLatin1(PatternTable[k].word).toUpper());
    box->setObjectName(QStringLiteral("pattern_%1").arg(QLatin1String(PatternTable[k].word)));
    box->setToolTip(QString::fromLatin1(PatternTable[k].name));
    box->setChecked(true);
    patternBoxes_.push_back(box);
    patterns->addWidget(box, static_cast<int>(k / 3), static_cast<int>(k % 3));
  }
  return patterns;
}

// Run and Cancel, and under them how far the run is.
void TExplorerWindow::CreateRunButtons() {
  runButton_ = new QPushButton(QStringLiteral("Run"));
  runButton_->setObjectName(QStringLiteral("runButton"));
  cancelButton_ = new QPushButton(QStringLiteral("Cancel"));
  cancelButton_->setObjectName(QStringLiteral("cancelButton"));
  cancelButton_->setEnabled(false);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(runButton_);
  buttons->addWidget(cancelButton_);
  progress_ = new QProgressBar;
  progress_->setObjectName(QStringLiteral("runProgress"));
  progress_->setRange(0, 1000);
  progress_->setTextVisible(false);
  progressText_ = new QLabel;
  progressText_->setObjectName(QStringLiteral("runProgressText"));
  progressText_->setWordWrap(true);
  runForm_->addRow(buttons);
  runForm_->addRow(progress_);
  runForm_->addRow(progressText_);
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

void TExplorerWindow::ShowKindControls() {
  const bool sweep = RunSettings().kind == TRunKindId::LogSweep;
  runForm_->setRowVisible(largestBox_, sweep);
  runForm_->setRowVisible(mostJumpsBox_, !sweep);
  runForm_->setRowVisible(patternGrid_, sweep);
}

TExplorerRunSettings TExplorerWindow::RunSettings() const {
  TExplorerRunSettings settings;
  settings.kind = static_cast<TRunKindId>(kindBox_->currentData().toInt());
  settings.sweep.maxBytes = largestBox_->currentData().toLongLong();
  settings.sweep.perOctave = perDoublingBox_->value();
  for (std::size_t k = 0; k < patternBoxes_.size(); ++k) {
    settings.sweep.patterns[k] = patternBoxes_[k]->isChecked();
  }
  settings.jumps.maxJumps = static_cast<int>(mostJumpsBox_->currentData().toLongLong());
  settings.jumps.perOctave = perDoublingBox_->value();
  const int where = whereBox_->currentData().toInt();
  settings.eachKind = where == EachKindOfCore;
  if (where >= 0) settings.processor = where;
  return settings;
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
    if (RunGoing() && &RunKindFor(results.kind).series != &RunKindFor(runGoingKind_).series) {
      throw std::runtime_error("cannot show " + source + " while the run going measures " +
                               RunKindFor(runGoingKind_).series.noun +
                               "s, which its runs cannot be drawn beside.");
    }
  }
  std::vector<TExplorerRun> together;
  for (const TComparedRun& run : runs_) together.push_back({run.label, run.results});
  for (const TRunResults& results : runs) together.push_back({source, results});
  try {
    RequireOneForm(together);
  } catch (const std::exception& error) {
    throw std::runtime_error("cannot show " + source + " beside the runs shown: " + error.what());
  }
  for (TRunResults& results : runs) runs_.push_back({"", source, std::move(results)});
  // The next run measures what the chart holds, which is all it can draw beside it.
  if (!RunGoing()) {
    const bool jumps = &RunKindFor(runs_.front().results.kind).series == &JumpRunKind.series;
    kindBox_->setCurrentIndex(
        kindBox_->findData(static_cast<int>(jumps ? TRunKindId::Jumps : TRunKindId::LogSweep)));
  }
  ShowRuns();
}

void TExplorerWindow::StartRun() {
  const TExplorerRunSettings settings = RunSettings();
  const std::size_t coming = RunsOfSettings(settings);
  TRunPlan plan = PlanOf(settings, setup_.passes);
  timeLeft_.emplace(plan.passes, plan.patterns);
  const std::string what = plan.what;
  run_ = std::make_unique<TBackgroundRun>(RequestOf(settings), std::move(plan), setup_.machine,
                                          RunColors.size() - runs_.size(), RunEvents());
  runsComing_ = coming;
  runGoingKind_ = settings.kind;
  runStart_ = SteadySeconds();
  partial_.reset();
  runChart_.Reset();
  ShowRunGoing(true);
  // The run has no core-clock estimate until its end: ticks from its start, not a change of
  // unit at its end.
  perCycleWanted_ = false;
  progress_->setValue(0);
  // The plan's words go on, on the command line, with the kernels and passes: not here.
  QString text = QString::fromStdString(what);
  if (text.endsWith(QLatin1Char(','))) text.chop(1);
  progressText_->setText(text);
  statusBar()->clearMessage();
  run_->Start();
}

// How many runs `settings` make, where the explorer can make them now and show them beside its
// runs; else throws a refusal saying why.
std::size_t TExplorerWindow::RunsOfSettings(const TExplorerRunSettings& settings) const {
  if (RunGoing()) throw TRefusal("A run is still going: start the next once it has finished.");
  if (setup_.otherRunGoing && setup_.otherRunGoing()) {
    throw TRefusal(
        "The main window is measuring: start this run once it has finished, so that "
        "the two do not disturb each other's timings.");
  }
  if (settings.kind == TRunKindId::LogSweep &&
      std::none_of(settings.sweep.patterns.begin(), settings.sweep.patterns.end(),
                   [](bool chosen) { return chosen; })) {
    throw TRefusal("Choose at least one pattern to sweep.");
  }
  if (!runs_.empty() &&
      &RunKindFor(runs_.front().results.kind).series != &RunKindFor(settings.kind).series) {
    throw TRefusal(std::string("The chart shows ") +
                   RunKindFor(runs_.front().results.kind).series.noun + "s, which this run's " +
                   RunKindFor(settings.kind).series.noun +
                   "s cannot be drawn beside: remove the runs shown first, or measure what they "
                   "hold.");
  }
  const std::size_t coming =
      settings.eachKind ? PlanEachKind(TMachineTopology()).runs.size() : std::size_t{1};
  RequireRoomFor(coming, coming == 1 ? "a new run" : "a run on each kind of core");
  return coming;
}

TBackgroundRunEvents TExplorerWindow::RunEvents() {
  TBackgroundRunEvents events;
  events.pass = [this](const TPassReport& report, const TRunResults& soFar) {
    RunGuarded([&] { PassDone(report, soFar); });
  };
  events.note = [this](const std::string& text) {
    statusBar()->showMessage(QString::fromStdString(text));
  };
  events.finished = [this](std::vector<TRunResults> runs) {
    RunGuarded([&] { RunFinished(std::move(runs)); });
  };
  events.failed = [this](std::exception_ptr error) { RunFailed(error); };
  return events;
}

// While a run goes, its settings stay as they are and only Cancel acts on it.
void TExplorerWindow::ShowRunGoing(bool going) {
  for (QWidget* control : std::initializer_list<QWidget*>{
           runButton_, kindBox_, largestBox_, mostJumpsBox_, perDoublingBox_, whereBox_}) {
    control->setEnabled(!going);
  }
  for (QCheckBox* box : patternBoxes_) box->setEnabled(!going);
  actRun_->setEnabled(!going);
  actCancel_->setEnabled(going);
  cancelButton_->setEnabled(going);
}

void TExplorerWindow::CancelRun() {
  if (run_) run_->Cancel();
}

bool TExplorerWindow::RunGoing() const {
  return run_ && run_->Going();
}

void TExplorerWindow::PassDone(const TPassReport& report, const TRunResults& soFar) {
  const bool first = !partial_;
  partial_ = soFar;
  const double now = SteadySeconds();
  const double elapsed = now - runStart_;
  // The pass's own time, as the run measured it.
  std::optional<double> took;
  const std::vector<TPassTime>& times = soFar.passTimes.at(report.pattern);
  if (!times.empty()) took = times.back().end - times.back().start;
  const std::optional<double> left = timeLeft_->AfterPass(report, elapsed, took);
  if (left) progress_->setValue(static_cast<int>(std::lround(1000 * elapsed / (elapsed + *left))));
  progressText_->setText(QString::fromStdString(
      RunKindFor(soFar.kind).series.name(report.pattern) +
      (report.refining ? ", refining pass " : ", pass ") + std::to_string(report.pass) +
      (left ? ": " + TimeLeftText(*left) : std::string())));
  // The run's entry in the list comes with its first pass; the rest of the lists and the
  // summaries wait for its end.
  if (first) ShowRunList();
  runChart_.Ask();
}

void TExplorerWindow::RunFinished(std::vector<TRunResults> runs) {
  EndRun();
  const std::string source = SourceOfMeasured().toStdString();
  // How the runs went, where the eye is at their end; the whole summary is in the side panel.
  std::string text = "Finished.";
  for (TRunResults& results : runs) {
    text += "\n" + SteadinessLines(results);
    runs_.push_back({"", source, std::move(results)});
  }
  progress_->setValue(1000);
  progressText_->setText(QString::fromStdString(text).trimmed());
  ShowRuns();
  runList_->setCurrentRow(static_cast<int>(runs_.size()) - 1);
}

void TExplorerWindow::RunFailed(std::exception_ptr error) {
  EndRun();
  progress_->setValue(0);
  ShowRuns();
  try {
    std::rethrow_exception(error);
  } catch (const RunCancelled&) {
    progressText_->setText(QStringLiteral("Cancelled; nothing of the run is kept."));
  } catch (...) {
    progressText_->setText(QStringLiteral("The run failed; nothing of it is kept."));
    ShowHandlerFailure();
  }
}

// The run's thread has ended by now; its object goes once this event is over.
void TExplorerWindow::EndRun() {
  partial_.reset();
  runChart_.Reset();
  if (run_) run_.release()->deleteLater();
  ShowRunGoing(false);
  emit runEnded();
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
    const TSeriesForm* shown =
        runs_.empty() ? nullptr : &RunKindFor(runs_.front().results.kind).series;
    QStandardItem* item = model->item(i);
    item->setEnabled(shown == nullptr || shown == &form);
    item->setToolTip(item->isEnabled()
                         ? QString()
                         : QStringLiteral("The chart shows %1s, which %2s cannot be drawn beside: "
                                          "remove the runs shown first")
                               .arg(QLatin1String(shown->noun), QLatin1String(form.noun)));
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
  for (const TComparedRun& run : runs_) shown.push_back({run.label, run.results});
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
                     QString::fromStdString(FormatSummary(results)));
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

std::optional<QString> AskRunLabel(QWidget* parent, const QString& current) {
  bool accepted = false;
  const QString label = QInputDialog::getText(parent, QStringLiteral("Label run"),
                                              QStringLiteral("Label (empty for the run's own):"),
                                              QLineEdit::Normal, current, &accepted);
  if (!accepted) return std::nullopt;
  return label;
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
