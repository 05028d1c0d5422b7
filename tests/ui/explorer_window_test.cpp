#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "measure/stop_token.h"
#include "reports/report_json.h"
#include "results/input_file.h"
#include "results/results_json.h"
#include "tests/results/results_fixtures.h"
#include "tests/ui/form_test.h"
#include "ui/chart_widget.h"
#include "ui/explorer_window.h"
#include "ui/window_arguments.h"

namespace trellion {
namespace {

constexpr const char* SweepFile = TRELLION_TEST_DATA "/x86-64-sweep-64m.csv";
constexpr const char* JumpsFile = TRELLION_TEST_DATA "/x86-64-jumps.csv";
constexpr const char* LinearFile = TRELLION_TEST_DATA "/x86-64-kernels-32k.csv";

// Counts that fall with the body size, so that every sweep has a curve; `during` runs inside
// each pass, on the run's thread.
struct TFakeMachine {
  std::function<void(int pass)> during;
  std::atomic<int> passes = 0;

  TRunMachine Machine(const TStopToken* stop) {
    TRunMachine machine;
    machine.stop = stop;
    machine.measurePass = [this, stop](const TKernelForm&, const TInstrPattern&,
                                       const TSweep& sweep, TTickSeries& T) {
      const int pass = ++passes;
      stop->ThrowIfStopped();
      T.resize(sweep.size());
      for (std::size_t i = 0; i < sweep.size(); ++i) {
        T[i] = static_cast<std::uint32_t>(sweep[i].instructions * sweep[i].iterations / 2 + 100);
      }
      if (during) during(pass);
      stop->ThrowIfStopped();
    };
    machine.requireMemory = [](const TKernelForm&, const TSweep&) {};
    machine.keepOn = [](int) {};
    machine.probe = [](const TKernelForm&) { return 1.0; };
    machine.coreCyclesPerTick = [] { return 1.5; };
    return machine;
  }
};

class ExplorerTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    Application().SetExceptionReporter(
        [this](const QString& message) { messages_.push_back(message); });
    TExplorerSetup setup;
    setup.machine = [this](const TStopToken* stop) { return fake_.Machine(stop); };
    setup.passes = TPassRule(2);
    setup.dialogs = {[this](QWidget*, const TFileRequest&) { return Answer(); },
                     [this](QWidget*, const TFileRequest&) { return Answer(); }};
    setup.pictureSize = [](QWidget*, QSize) { return QSize(640, 400); };
    setup.runLabel = [this](QWidget*, const QString&) { return label_; };
    setup.stopRunToClose = [this](QWidget*) {
      ++questions_;
      return stopToClose_;
    };
    if (paced_) {
      setup.chartTimer = {
          [this] { return Reading(); },
          [this](double, std::function<void()> call) { putOff_.push_back(std::move(call)); }};
    }
    explorer_ = std::make_unique<TExplorerWindow>(std::move(setup));
    explorer_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(explorer_.get()));
  }

  void TearDown() override {
    explorer_.reset();
    Application().SetExceptionReporter({});
  }

  QString Answer() {
    if (answers_.empty()) return {};
    const QString answer = answers_.front();
    answers_.erase(answers_.begin());
    return answer;
  }
  QString At(const char* name) const { return folder_.filePath(QLatin1String(name)); }

  template <typename TControl = QWidget>
  TControl* Control(const char* name) const {
    auto* control = explorer_->findChild<TControl*>(QLatin1String(name));
    if (control == nullptr) throw std::runtime_error(std::string("no control named ") + name);
    return control;
  }
  void Trigger(const char* action) { Control<QAction>(action)->trigger(); }

  // Starts a run from its button and waits until it has ended.
  void RunToTheEnd() {
    QSignalSpy ended(explorer_.get(), &TExplorerWindow::runEnded);
    QTest::mouseClick(Control("runButton"), Qt::LeftButton);
    ASSERT_TRUE(ended.wait(60000));
  }

  std::size_t ChartRuns() const { return explorer_->Chart()->Runs().size(); }

  // What the window shows when it reads the clock that paces its chart.
  struct TSeen {
    qint64 picture;
    QString summary;
    int steps;
  };
  double Reading() {
    seen_.push_back({explorer_->Chart()->Picture().cacheKey(),
                     Control<QPlainTextEdit>("summary")->toPlainText(),
                     Control<QListWidget>("stepList")->count()});
    return now_;
  }

  TFakeMachine fake_;
  QTemporaryDir folder_;
  std::vector<QString> answers_;
  std::vector<QString> messages_;
  std::optional<QString> label_;  // the answer when asked a run's label
  int questions_ = 0;             // asked whether to stop a run and close
  bool stopToClose_ = true;       // the answer
  std::unique_ptr<TExplorerWindow> explorer_;
  // The chart's clock and timer in the test's hands, where paced_.
  bool paced_ = false;
  std::atomic<double> now_ = 0;
  std::vector<TSeen> seen_;
  std::vector<std::function<void()>> putOff_;
};

class ExplorerPacingTest : public ExplorerTest {
 protected:
  void SetUp() override {
    paced_ = true;
    ExplorerTest::SetUp();
  }
};

TEST_F(ExplorerTest, ShowsEveryKindOfRunAFileHolds) {
  for (const char* path : {SweepFile, LinearFile}) explorer_->OpenFile(path);
  ASSERT_EQ(explorer_->Runs().size(), 2u);
  EXPECT_EQ(ChartRuns(), 2u);
  EXPECT_FALSE(explorer_->Chart()->Picture().isNull());
  EXPECT_GT(Control<QListWidget>("stepList")->count(), 0);
  EXPECT_NE(explorer_->windowTitle().toStdString().find("x86-64-sweep-64m.csv"), std::string::npos);
}

// A file the explorer cannot show beside what it shows is refused with its name and the reason,
// and nothing shown is lost.
TEST_F(ExplorerTest, AFileThatCannotBeShownLeavesTheRunsShown) {
  explorer_->OpenFile(SweepFile);
  const QImage before = explorer_->Chart()->Picture();
  WriteFile(At("broken.json").toStdString(), "{\"context\": {");
  struct TRow {
    QString path;
    std::string says;
  };
  for (const TRow& row : {TRow{At("broken.json"), "broken.json"}, TRow{JumpsFile, "jump chains"},
                          TRow{At("gone.csv"), "gone.csv"}}) {
    try {
      explorer_->OpenFile(row.path);
      ADD_FAILURE() << "opened " << row.path.toStdString();
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(row.says), std::string::npos) << error.what();
    }
  }
  EXPECT_EQ(explorer_->Runs().size(), 1u);
  EXPECT_EQ(explorer_->Chart()->Picture(), before);
}

TEST_F(ExplorerTest, AChartHoldsAtMostEightRuns) {
  for (int i = 0; i < 8; ++i) explorer_->OpenFile(SweepFile);
  EXPECT_THROW(explorer_->OpenFile(SweepFile), std::runtime_error);
  EXPECT_EQ(explorer_->Runs().size(), 8u);
  QTest::mouseClick(Control("runButton"), Qt::LeftButton);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_FALSE(explorer_->RunGoing());
  // Labels stay apart even for runs of one file.
  Control<QListWidget>("runList")->setCurrentRow(0);
  QTest::mouseClick(Control("removeRunButton"), Qt::LeftButton);
  EXPECT_EQ(explorer_->Runs().size(), 7u);
}

// The curves grow as passes land; the finished run carries its context and can be saved as the
// command line saves a run.
TEST_F(ExplorerTest, ARunGrowsPassByPassAndIsKeptWithItsContext) {
  Control<QComboBox>("largestBox")->setCurrentText(QStringLiteral("1 MiB"));
  std::vector<std::size_t> chartRuns;
  // Passes long enough for the window to look in between.
  fake_.during = [](int) { std::this_thread::sleep_for(std::chrono::milliseconds(20)); };
  QSignalSpy ended(explorer_.get(), &TExplorerWindow::runEnded);
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] { chartRuns.push_back(ChartRuns()); });
  watch.start(1);
  QTest::mouseClick(Control("runButton"), Qt::LeftButton);
  ASSERT_TRUE(ended.wait(60000));
  watch.stop();
  ASSERT_EQ(explorer_->Runs().size(), 1u);
  const TRunResults& run = explorer_->Runs()[0].results;
  EXPECT_EQ(run.kind, TRunKindId::LogSweep);
  EXPECT_EQ(run.memSize, 1 << 20);
  ASSERT_TRUE(run.context.has_value());
  ASSERT_TRUE(run.context->sweep.has_value());
  // Two passes of each pattern, and two of each pattern whose steps were refined.
  const auto refined =
      std::count_if(run.refined.begin(), run.refined.end(),
                    [](const std::vector<int>& samples) { return !samples.empty(); });
  EXPECT_EQ(fake_.passes, 2 * PatternCount + 2 * refined);
  // How the passes went shows where the run's progress was.
  const QString finished = Control<QLabel>("runProgressText")->text();
  EXPECT_TRUE(finished.startsWith("Finished.")) << finished.toStdString();
  EXPECT_NE(finished.indexOf("passes within"), -1) << finished.toStdString();
  EXPECT_NE(std::find(chartRuns.begin(), chartRuns.end(), 1u), chartRuns.end())
      << "the run was never drawn before it ended";

  answers_.push_back(At("run.json"));
  Trigger("actSaveRun");
  const TRunResults saved = ReadResultsFile(At("run.json"));
  EXPECT_EQ(JsonOf(saved), JsonOf(run));
}

// As passes land a quarter of a second apart, the chart is drawn at the first and then at every
// fourth, once a second has passed; the summary and the steps stay as they were until the run
// ends, and a drawing put off until after the end is not done.
TEST_F(ExplorerPacingTest, DuringARunOnlyTheChartIsDrawnAtMostOnceASecond) {
  explorer_->OpenFile(SweepFile);
  Control<QComboBox>("largestBox")->setCurrentText(QStringLiteral("1 MiB"));
  const QString summary = Control<QPlainTextEdit>("summary")->toPlainText();
  const int steps = Control<QListWidget>("stepList")->count();
  ASSERT_FALSE(summary.isEmpty());
  fake_.during = [this](int pass) { now_ = 0.25 * pass; };
  RunToTheEnd();
  ASSERT_EQ(explorer_->Runs().size(), 2u);
  // A reading as each pass lands, before the window draws it.
  ASSERT_EQ(seen_.size(), static_cast<std::size_t>(fake_.passes.load()));
  ASSERT_GE(seen_.size(), 10u);
  for (std::size_t i = 1; i < seen_.size(); ++i) {
    const bool drawn = seen_[i].picture != seen_[i - 1].picture;
    EXPECT_EQ(drawn, i % 4 == 1) << "pass " << i;
    EXPECT_EQ(seen_[i].summary, summary) << "pass " << i;
    EXPECT_EQ(seen_[i].steps, steps) << "pass " << i;
  }
  EXPECT_NE(Control<QPlainTextEdit>("summary")->toPlainText(), summary);
  ASSERT_FALSE(putOff_.empty());
  const qint64 finished = explorer_->Chart()->Picture().cacheKey();
  for (const std::function<void()>& call : putOff_) call();
  EXPECT_EQ(explorer_->Chart()->Picture().cacheKey(), finished);
}

// Cancel stops within a pass; nothing of the run is kept and the next run goes as usual.
TEST_F(ExplorerTest, CancelKeepsNothingAndTheWindowGoesOn) {
  explorer_->OpenFile(SweepFile);
  Control<QComboBox>("largestBox")->setCurrentText(QStringLiteral("1 MiB"));
  fake_.during = [this](int pass) {
    if (pass == 3) QMetaObject::invokeMethod(explorer_.get(), [this] { explorer_->CancelRun(); });
    // The stop reaches the kernels while this pass still runs.
    if (pass == 3) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  };
  RunToTheEnd();
  EXPECT_EQ(explorer_->Runs().size(), 1u);
  EXPECT_EQ(ChartRuns(), 1u);
  EXPECT_TRUE(messages_.empty());
  fake_.during = {};
  RunToTheEnd();
  EXPECT_EQ(explorer_->Runs().size(), 2u);
}

TEST_F(ExplorerTest, AFailedRunIsShownAndKeepsNothing) {
  fake_.during = [](int pass) {
    if (pass == 2) throw TOutOfMemory("cannot map 1 GiB of code");
  };
  RunToTheEnd();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].toStdString().find("cannot map"), std::string::npos);
  EXPECT_TRUE(explorer_->Runs().empty());
  EXPECT_EQ(ChartRuns(), 0u);
}

// Closing during a run asks first: kept, the run goes on to its end; else it is cancelled.
TEST_F(ExplorerTest, ClosingDuringARunAsksAndStopsItOnlyWhereTheUserSaysSo) {
  for (const bool stop : {false, true}) {
    stopToClose_ = stop;
    questions_ = 0;
    std::atomic<bool> closing = false;
    const int firstPass = fake_.passes + 1;
    fake_.during = [&](int pass) {
      if (pass == firstPass) {
        QMetaObject::invokeMethod(explorer_.get(), [this] { explorer_->close(); });
        closing = true;
      }
    };
    QSignalSpy ended(explorer_.get(), &TExplorerWindow::runEnded);
    QTest::mouseClick(Control("runButton"), Qt::LeftButton);
    ASSERT_TRUE(ended.wait(60000));
    EXPECT_TRUE(closing);
    EXPECT_EQ(questions_, 1) << "stop: " << stop;
    EXPECT_EQ(explorer_->isVisible(), !stop);
    EXPECT_EQ(explorer_->Runs().size(), 1u) << "stop: " << stop;
  }
  EXPECT_FALSE(explorer_->RunGoing());
  EXPECT_TRUE(messages_.empty());
}

// At its start size the side panel holds the summary and the steps without scrolling sideways;
// at 1024 × 640 the window still fits, most of it the chart.
TEST_F(ExplorerTest, TheSidePanelHoldsItsTextAndTheWindowFits1024By640) {
  explorer_->OpenFile(JumpsFile);
  QApplication::processEvents();
  auto* summary = Control<QPlainTextEdit>("summary");
  auto* steps = Control<QListWidget>("stepList");
  ASSERT_GT(steps->count(), 0);
  EXPECT_FALSE(summary->horizontalScrollBar()->isVisible());
  EXPECT_FALSE(steps->horizontalScrollBar()->isVisible());
  EXPECT_GE(Control("sidePanel")->width(), 400);
  for (int i = 0; i < steps->count(); ++i) {
    const QRect shown = steps->visualItemRect(steps->item(i));
    EXPECT_LE(shown.right(), steps->viewport()->width()) << steps->item(i)->text().toStdString();
  }
  explorer_->resize(1024, 640);
  QApplication::processEvents();
  EXPECT_LE(explorer_->width(), 1024);
  EXPECT_LE(explorer_->height(), 640);
  EXPECT_GE(explorer_->Chart()->width(), 600);
  EXPECT_GE(explorer_->Chart()->height(), 480);
}

// A run labelled by hand keeps its label through other runs coming and going, made safe to print;
// an empty label gives it its own again. The shown data goes to the file the dialog names.
TEST_F(ExplorerTest, ARunLabelledByHandAndTheShownDataExported) {
  explorer_->OpenFile(SweepFile);
  explorer_->OpenFile(SweepFile);
  Control<QListWidget>("runList")->setCurrentRow(0);
  label_ = QStringLiteral("  before\tthe fix ");
  Trigger("actLabelRun");
  EXPECT_EQ(explorer_->Runs()[0].label, "before\\tthe fix");
  explorer_->RemoveRun(1);
  explorer_->OpenFile(LinearFile);
  ASSERT_EQ(explorer_->Runs().size(), 2u);
  EXPECT_EQ(explorer_->Runs()[0].label, "before\\tthe fix");
  EXPECT_EQ(explorer_->Chart()->Runs()[0].label, "before\\tthe fix");
  // Its own label again: the file's name, the only sweep shown.
  explorer_->LabelRun(0, "");
  EXPECT_EQ(explorer_->Runs()[0].label, "x86-64-sweep-64m.csv");

  answers_.push_back(At("shown.csv"));
  Trigger("actExportShown");
  QFile file(At("shown.csv"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray csv = file.readAll();
  EXPECT_TRUE(csv.startsWith("run,series,size,"));
  EXPECT_GT(csv.count('\n'), 100);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(ExplorerTest, ClosingWithoutARunAsksNothing) {
  explorer_->OpenFile(SweepFile);
  EXPECT_TRUE(explorer_->close());
  EXPECT_EQ(questions_, 0);
}

TEST_F(ExplorerTest, TheBaselineAndTheStepsDriveTheChart) {
  explorer_->OpenFile(SweepFile);
  explorer_->OpenFile(SweepFile);
  auto* baseline = Control<QComboBox>("baselineBox");
  ASSERT_EQ(baseline->count(), 3);  // none and the two runs
  baseline->setCurrentIndex(1);
  emit baseline->activated(1);
  EXPECT_EQ(explorer_->Chart()->View().baseline, std::optional<std::size_t>(0));

  auto* steps = Control<QListWidget>("stepList");
  ASSERT_GT(steps->count(), 0);
  const double log2Size = steps->item(0)->data(Qt::UserRole).toDouble();
  emit steps->itemClicked(steps->item(0));
  const auto window = explorer_->Chart()->View().window;
  ASSERT_TRUE(window.has_value());
  EXPECT_LT(window->log2Lowest, log2Size);
  EXPECT_GT(window->log2Highest, log2Size);
}

// The chart under the mouse and the keys: a drag zooms to the dragged range, the wheel around the
// pointer, + and the arrows zoom and pan, a double-click and Home bring the first picture back,
// and a legend entry hides and shows its series.
TEST_F(ExplorerTest, TheChartZoomsPansAndTogglesByHand) {
  explorer_->OpenFile(SweepFile);
  TChartWidget& chart = *explorer_->Chart();
  const QImage first = chart.Picture();
  const TExplorerPicture before = chart.Layout();
  const QRect plot = before.plots[0];
  const QPoint from(plot.left() + plot.width() / 4, plot.center().y());
  const QPoint to(plot.left() + plot.width() / 2, plot.center().y());

  QTest::mousePress(&chart, Qt::LeftButton, {}, from);
  QTest::mouseMove(&chart, to);
  QTest::mouseRelease(&chart, Qt::LeftButton, {}, to);
  ASSERT_TRUE(chart.View().window.has_value());
  EXPECT_EQ(*chart.View().window, WindowBetween(before, 0, from.x(), to.x()));
  QTest::mouseDClick(&chart, Qt::LeftButton, {}, to);
  EXPECT_FALSE(chart.View().window.has_value());
  EXPECT_EQ(chart.Picture(), first);

  QWheelEvent wheel(to, chart.mapToGlobal(to), {}, {0, QWheelEvent::DefaultDeltasPerStep},
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&chart, &wheel);
  ASSERT_TRUE(chart.View().window.has_value());
  EXPECT_EQ(*chart.View().window,
            ZoomAround(before.whole, before.whole, Log2SizeAt(before, 0, to.x()), 0.8));

  chart.setFocus();
  QTest::keyClick(&chart, Qt::Key_Home);
  EXPECT_EQ(chart.Picture(), first);
  QTest::keyClick(&chart, Qt::Key_Plus);
  const TSizeWindow zoomed = chart.View().window.value();
  EXPECT_LT(zoomed.Octaves(), before.whole.Octaves());
  QTest::keyClick(&chart, Qt::Key_Right);
  EXPECT_GT(chart.View().window.value().log2Lowest, zoomed.log2Lowest);
  EXPECT_DOUBLE_EQ(chart.View().window.value().Octaves(), zoomed.Octaves());
  QTest::keyClick(&chart, Qt::Key_Home);
  EXPECT_EQ(chart.Picture(), first);

  ASSERT_FALSE(before.legend.empty());
  const auto& [entry, key] = before.legend.front();
  QTest::mouseClick(&chart, Qt::LeftButton, {}, entry.center());
  EXPECT_NE(chart.Picture(), first);
  QTest::mouseClick(&chart, Qt::LeftButton, {}, entry.center());
  EXPECT_EQ(chart.Picture(), first);
  EXPECT_TRUE(messages_.empty());
}

// A removed run takes its place in the view with it: the runs after it keep their baseline and
// their hidden lines.
TEST_F(ExplorerTest, RemovingARunKeepsTheBaselineAndHiddenRunsOfTheOthers) {
  for (int i = 0; i < 3; ++i) explorer_->OpenFile(SweepFile);
  auto* baseline = Control<QComboBox>("baselineBox");
  baseline->setCurrentIndex(3);
  emit baseline->activated(3);
  TChartWidget& chart = *explorer_->Chart();
  const auto& legend = chart.Layout().legend;
  const auto second = std::find_if(legend.begin(), legend.end(), [](const auto& entry) {
    return entry.second == TLegendKey{TLegendKey::TWhat::Run, 1};
  });
  ASSERT_NE(second, legend.end());
  QTest::mouseClick(&chart, Qt::LeftButton, {}, second->first.center());
  ASSERT_TRUE(chart.View().runsHidden[1]);

  Control<QListWidget>("runList")->setCurrentRow(0);
  QTest::mouseClick(Control("removeRunButton"), Qt::LeftButton);
  ASSERT_EQ(explorer_->Runs().size(), 2u);
  EXPECT_EQ(chart.View().baseline, std::optional<std::size_t>(1));
  EXPECT_TRUE(chart.View().runsHidden[0]);
  EXPECT_FALSE(chart.View().runsHidden[1]);
  EXPECT_EQ(baseline->currentIndex(), 2);
}

// Patterns and jump chains do not share a chart: a run of the other form is refused before it
// starts, a file of the other form while a run goes, and an opened file sets the next run's kind.
TEST_F(ExplorerTest, ARunMeasuresWhatTheChartCanDrawBesideItsRuns) {
  explorer_->OpenFile(JumpsFile);
  auto* kind = Control<QComboBox>("kindBox");
  EXPECT_EQ(explorer_->RunSettings().run.kind, TRunKindId::Jumps);
  kind->setCurrentIndex(kind->findData(static_cast<int>(TRunKindId::LogSweep)));
  QTest::mouseClick(Control("runButton"), Qt::LeftButton);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].indexOf("chains"), -1) << messages_[0].toStdString();
  EXPECT_FALSE(explorer_->RunGoing());

  Control<QListWidget>("runList")->setCurrentRow(0);
  QTest::mouseClick(Control("removeRunButton"), Qt::LeftButton);
  Control<QComboBox>("largestBox")->setCurrentText(QStringLiteral("1 MiB"));
  fake_.during = [this](int pass) {
    if (pass == 1) {
      QMetaObject::invokeMethod(explorer_.get(),
                                [this] { RunGuarded([this] { explorer_->OpenFile(JumpsFile); }); });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  };
  RunToTheEnd();
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_NE(messages_[1].indexOf("x86-64-jumps.csv"), -1) << messages_[1].toStdString();
  ASSERT_EQ(explorer_->Runs().size(), 1u);
  EXPECT_EQ(explorer_->Runs()[0].results.kind, TRunKindId::LogSweep);
}

TEST_F(ExplorerTest, SavesAndCopiesThePicture) {
  explorer_->OpenFile(SweepFile);
  answers_.push_back(At("chart.png"));
  Trigger("actSavePicture");
  const QImage saved(At("chart.png"));
  EXPECT_EQ(saved.size(), QSize(640, 400));
  Trigger("actCopy");
  EXPECT_EQ(QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
            explorer_->Chart()->Picture().convertToFormat(QImage::Format_RGB32));
}

TEST_F(ExplorerTest, DroppedFilesOpenEachWithItsOwnMessage) {
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(SweepFile), QUrl::fromLocalFile(At("gone.json"))});
  QDragEnterEvent enter({10, 10}, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(explorer_.get(), &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop({10, 10}, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(explorer_.get(), &drop);
  QCoreApplication::processEvents();
  EXPECT_EQ(explorer_->Runs().size(), 1u);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].toStdString().find("gone.json"), std::string::npos);
}

TEST(WindowArguments, ReadsTheExplorerAndItsFiles) {
  struct TRow {
    QStringList arguments;
    bool explore;
    QStringList files;
  };
  for (const TRow& row :
       {TRow{{"trellion"}, false, {}}, TRow{{"trellion", "--explore"}, true, {}},
        TRow{{"trellion", "--explore", "a.json", "b.csv"}, true, {"a.json", "b.csv"}},
        TRow{{"trellion", "run.csv"}, false, {"run.csv"}}}) {
    const TWindowArguments arguments = ParseWindowArguments(row.arguments);
    EXPECT_EQ(arguments.explore, row.explore);
    EXPECT_EQ(arguments.files, row.files);
  }
  EXPECT_THROW(ParseWindowArguments({"trellion", "--explode"}), TWindowUsageError);
}

}  // namespace
}  // namespace trellion
