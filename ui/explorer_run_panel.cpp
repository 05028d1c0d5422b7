// The explorer's run panel: what the next run measures, and the run going.
#include "ui/explorer_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <random>
#include <utility>

#include "machine/each_kind.h"
#include "machine/machine.h"
#include "measure/jump_chain.h"
#include "measure/patterns.h"
#include "reports/report_text.h"
#include "reports/summary.h"
#include "results/run_kind.h"
#include "ui/application.h"
#include "view/comparison_chart.h"

namespace trellion {
namespace {

// The choices of where a run goes that are not a processor's number.
constexpr int FastestProcessor = -1;
constexpr int EachKindOfCore = -2;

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

}  // namespace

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
  for (const TRunKind* kind : RunKinds()) {
    if (kind->choiceName) {
      kindBox_->addItem(QString::fromUtf8(kind->choiceName), static_cast<int>(kind->id));
    }
  }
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

void TExplorerWindow::ShowKindControls() {
  const bool sweep = RunSettings().run.kind == TRunKindId::LogSweep;
  runForm_->setRowVisible(largestBox_, sweep);
  runForm_->setRowVisible(mostJumpsBox_, !sweep);
  runForm_->setRowVisible(patternGrid_, sweep);
}

TExplorerRunSettings TExplorerWindow::RunSettings() const {
  TExplorerRunSettings settings;
  TRunSettings& run = settings.run;
  run.kind = static_cast<TRunKindId>(kindBox_->currentData().toInt());
  run.sweep.maxBytes = largestBox_->currentData().toLongLong();
  run.sweep.perOctave = perDoublingBox_->value();
  for (std::size_t k = 0; k < patternBoxes_.size(); ++k) {
    run.sweep.patterns[k] = patternBoxes_[k]->isChecked();
  }
  run.jumps.maxJumps = static_cast<int>(mostJumpsBox_->currentData().toLongLong());
  run.jumps.perOctave = perDoublingBox_->value();
  const int where = whereBox_->currentData().toInt();
  settings.eachKind = where == EachKindOfCore;
  if (where >= 0) settings.processor = where;
  return settings;
}

void TExplorerWindow::StartRun() {
  const TExplorerRunSettings settings = RunSettings();
  const std::size_t coming = RunsOfSettings(settings);
  // A fresh order of sizes for every run.
  TRunPlan plan = RunPlanOf(settings.run, setup_.passes, std::random_device()());
  timeLeft_.emplace(plan.passes, plan.patterns);
  const std::string what = plan.what;
  run_ = std::make_unique<TBackgroundRun>(RunRequestOf(settings.eachKind, settings.processor),
                                          std::move(plan), setup_.machine,
                                          RunColors.size() - runs_.size(), RunEvents());
  runsComing_ = coming;
  runGoingKind_ = settings.run.kind;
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
  const TRunSettings& run = settings.run;
  if (run.kind == TRunKindId::LogSweep &&
      std::none_of(run.sweep.patterns.begin(), run.sweep.patterns.end(),
                   [](bool chosen) { return chosen; })) {
    throw TRefusal("Choose at least one pattern to sweep.");
  }
  if (!runs_.empty() &&
      !ShareAChart(RunKindFor(runs_.front().results.kind), RunKindFor(run.kind))) {
    throw TRefusal(std::string("The chart shows ") +
                   RunKindFor(runs_.front().results.kind).series.noun + "s, which this run's " +
                   RunKindFor(run.kind).series.noun +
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
    runs_.push_back(KeptRun(source, std::move(results)));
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
  } catch (const TRunCancelled&) {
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

}  // namespace trellion
