#include <QAbstractButton>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <stdexcept>
#include <string>

#include "measure/ia32_gate.h"
#include "measure/kernel.h"
#include "tests/ui/fake_passes.h"
#include "tests/ui/form_test.h"

namespace trellion {
namespace {

enum class TStop { ExitButton, CloseButton };

class GraphRunTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    form_->SetPassFunction(fake_.Function());
  }

  void ClickGraph(int memoryKB) {
    Control<QSpinBox>("SpinEdit1")->setValue(memoryKB);
    QTest::mouseClick(Control("btnGraph"), Qt::LeftButton);
  }

  // The order of a run: two passes of each pattern in turn.
  static std::vector<int> RunOrder() {
    std::vector<int> order;
    for (int k = 0; k < PatternCount; ++k) order.insert(order.end(), {k, k});
    return order;
  }

  // Asks the application to end the way `stop` says, once control is back in an event loop.
  void QueueStop(TStop stop) {
    if (stop == TStop::ExitButton) {
      QMetaObject::invokeMethod(Control<QPushButton>("btnExit"), &QAbstractButton::click,
                                Qt::QueuedConnection);
    } else {
      QMetaObject::invokeMethod(
          form_.get(), [this] { form_->close(); }, Qt::QueuedConnection);
    }
  }

  std::vector<int> PatternsMeasured() const {
    std::vector<int> measured;
    for (const TFakePasses::TPass& pass : fake_.passes) measured.push_back(pass.pattern);
    return measured;
  }

  TFakePasses fake_;
};

bool RowIsZero(const TTickSeries& row) {
  return std::all_of(row.begin(), row.end(), [](std::uint32_t ticks) { return ticks == 0; });
}

TEST_F(GraphRunTest, GraphMeasuresEveryPatternTwiceKeepsTheMinimumAndRedrawsAfterEachPass) {
  FillResults(64);  // an earlier run, still on screen
  int clearedRowsDrawn = 0;
  std::vector<int> drawsDuringPass;
  form_->SetDrawGraphObserver([&] {
    ++draws_;
    for (int k = 0; k < PatternCount; ++k)
      clearedRowsDrawn += HasResults[k] && RowIsZero(Results[k]);
  });
  fake_.during = [&](int) { drawsDuringPass.push_back(draws_); };

  ClickGraph(4);

  EXPECT_EQ(MemSize, 4096);
  EXPECT_EQ(PatternsMeasured(), RunOrder());
  EXPECT_EQ(draws_, 12);
  EXPECT_EQ(drawsDuringPass, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_EQ(clearedRowsDrawn, 0) << "a row was drawn between its clearing and its first pass";
  for (int k = 0; k < PatternCount; ++k) {
    EXPECT_TRUE(HasResults[k]) << k;
    EXPECT_EQ(Results[k], TFakePasses::Minimum(k)) << "pattern " << k;
  }
  EXPECT_GT(CountPixels(Picture(), SeriesColors[5]), 0);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(GraphRunTest, TheSpinFieldSetsTheMemorySizeInKilobytes) {
  const std::pair<int, std::int32_t> rows[] = {{4, 4096}, {256, 262144}, {100, 102400}};
  for (const auto& [kilobytes, bytes] : rows) {
    fake_.passes.clear();
    ClickGraph(kilobytes);
    ASSERT_EQ(fake_.passes.size(), 12u);
    for (const TFakePasses::TPass& pass : fake_.passes) EXPECT_EQ(pass.memSize, bytes) << kilobytes;
    EXPECT_EQ(MemSize, bytes);
  }
}

// Events are dispatched after each pass: view changes act at once and "Copy" copies the picture
// of that moment.
TEST_F(GraphRunTest, PendingEventsAreDispatchedAfterEveryPass) {
  std::vector<int> dispatched;
  std::vector<int> dispatchedBeforePass;
  QImage pictureWhenCopied;
  bool spikeTickedInPass4 = false;
  fake_.during = [&](int pass) {
    dispatchedBeforePass.push_back(static_cast<int>(dispatched.size()));
    QMetaObject::invokeMethod(
        form_.get(), [&dispatched, pass] { dispatched.push_back(pass); }, Qt::QueuedConnection);
    if (pass == 3) {
      QMetaObject::invokeMethod(Control<QCheckBox>("cbxSpike"), &QAbstractButton::click,
                                Qt::QueuedConnection);
    }
    if (pass == 4) spikeTickedInPass4 = Control<QCheckBox>("cbxSpike")->isChecked();
    if (pass == 5) {
      QMetaObject::invokeMethod(Control<QPushButton>("btnCopy"), &QAbstractButton::click,
                                Qt::QueuedConnection);
    }
    if (pass == 6) pictureWhenCopied = Picture().copy();
  };
  QGuiApplication::clipboard()->clear();

  ClickGraph(4);

  EXPECT_EQ(dispatched, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(dispatchedBeforePass, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_TRUE(spikeTickedInPass4);
  EXPECT_EQ(draws_, 13) << "twelve passes and one view change";
  const QImage copied = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(copied, pictureWhenCopied.convertToFormat(QImage::Format_RGB32));
  EXPECT_NE(copied, Picture().convertToFormat(QImage::Format_RGB32));
}

TEST_F(GraphRunTest, GraphDuringARunRunsANestedRunAndTheOuterRunGoesOnAtTheNewSize) {
  fake_.during = [&](int pass) {
    if (pass != 3) return;
    Control<QSpinBox>("SpinEdit1")->setValue(4);
    QMetaObject::invokeMethod(Control<QPushButton>("btnGraph"), &QAbstractButton::click,
                              Qt::QueuedConnection);
  };
  ClickGraph(8);

  std::vector<int> expectedOrder = {0, 0, 1};
  const std::vector<int> nested = RunOrder();
  expectedOrder.insert(expectedOrder.end(), nested.begin(), nested.end());
  expectedOrder.insert(expectedOrder.end(), {1, 2, 2, 3, 3, 4, 4, 5, 5});
  EXPECT_EQ(PatternsMeasured(), expectedOrder);
  for (std::size_t i = 0; i < fake_.passes.size(); ++i) {
    EXPECT_EQ(fake_.passes[i].memSize, i < 3 ? 8192 : 4096) << "pass " << i + 1;
  }
  EXPECT_EQ(draws_, 24);
  for (int k = 0; k < PatternCount; ++k) EXPECT_TRUE(HasResults[k]) << k;
}

class StopDuringRunTest : public GraphRunTest, public testing::WithParamInterface<TStop> {};

TEST_P(StopDuringRunTest, TheRunFinishesThenTheEventLoopEnds) {
  std::vector<bool> visibleAfterStop;
  fake_.during = [&](int pass) {
    if (pass == 3) QueueStop(GetParam());
    if (pass > 3) visibleAfterStop.push_back(form_->isVisible());
  };
  Control<QSpinBox>("SpinEdit1")->setValue(4);
  QMetaObject::invokeMethod(
      form_.get(), [this] { QTest::mouseClick(Control("btnGraph"), Qt::LeftButton); },
      Qt::QueuedConnection);

  EXPECT_EQ(RunEventLoop(), 0);
  EXPECT_EQ(fake_.passes.size(), 12u);
  EXPECT_EQ(visibleAfterStop, std::vector<bool>(9, true));
  EXPECT_TRUE(form_->isVisible());
  for (int k = 0; k < PatternCount; ++k) EXPECT_TRUE(HasResults[k]) << k;
}

INSTANTIATE_TEST_SUITE_P(Stops, StopDuringRunTest,
                         testing::Values(TStop::ExitButton, TStop::CloseButton),
                         [](const testing::TestParamInfo<TStop>& info) {
                           return info.param == TStop::ExitButton ? "Exit" : "CloseButton";
                         });

enum class TFailure { Pass, Drawing };

struct TStopThenFailureRow {
  const char* name;
  TStop stop;
  int nestedRunAtPass;  // 0 for none
  int stopAtPass;
  TFailure failure;
  int failAt;  // the pass that fails, or the pass after whose drawing the redraw fails
};

void PrintTo(const TStopThenFailureRow& row, std::ostream* out) {
  *out << row.name;
}

class StopThenFailureTest : public GraphRunTest,
                            public testing::WithParamInterface<TStopThenFailureRow> {};

// A failure after "Exit" or the close button during a run still shows its message in a box that
// waits for the user; the event loop ends after the box is closed.
TEST_P(StopThenFailureTest, TheMessageWaitsForTheUserThenTheEventLoopEnds) {
  const TStopThenFailureRow& row = GetParam();
  Application().SetExceptionReporter({});
  const std::string expected =
      row.failure == TFailure::Pass ? "cannot map 266 KB for the code buffer" : "drawing failed";
  fake_.during = [&](int pass) {
    if (pass == row.nestedRunAtPass) {
      QMetaObject::invokeMethod(Control<QPushButton>("btnGraph"), &QAbstractButton::click,
                                Qt::QueuedConnection);
    }
    if (pass == row.stopAtPass) QueueStop(row.stop);
    if (row.failure == TFailure::Pass && pass == row.failAt) throw TOutOfMemory(expected);
  };
  form_->SetDrawGraphObserver([&] {
    if (row.failure == TFailure::Drawing && static_cast<int>(fake_.passes.size()) == row.failAt) {
      throw std::runtime_error(expected);
    }
  });
  // The user reads the message and presses OK.
  QString shown;
  QTimer user;
  QObject::connect(&user, &QTimer::timeout, form_.get(), [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    shown = box->text();
    box->accept();
  });
  user.start(10);
  QMetaObject::invokeMethod(
      form_.get(), [this] { QTest::mouseClick(Control("btnGraph"), Qt::LeftButton); },
      Qt::QueuedConnection);

  EXPECT_EQ(RunEventLoop(), 0);
  user.stop();
  EXPECT_EQ(shown.toStdString(), expected);
  EXPECT_EQ(fake_.passes.size(), static_cast<std::size_t>(row.failAt));
  EXPECT_TRUE(form_->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Stops, StopThenFailureTest,
    testing::Values(TStopThenFailureRow{"ExitThenAPassRunsOutOfMemory", TStop::ExitButton, 0, 3,
                                        TFailure::Pass, 5},
                    TStopThenFailureRow{"CloseButtonThenARedrawFails", TStop::CloseButton, 0, 3,
                                        TFailure::Drawing, 5},
                    // The nested run takes passes 3 to 14; the outer run goes on after it.
                    TStopThenFailureRow{"ExitInANestedRunThenTheOuterRunFails", TStop::ExitButton,
                                        2, 4, TFailure::Pass, 16}),
    [](const testing::TestParamInfo<TStopThenFailureRow>& info) { return info.param.name; });

// The window measures with IA-32 kernels where 32-bit code runs and with x86-64 kernels elsewhere,
// so a real run works on every host.
TEST_F(FormTest, ARealRunAt4KBMeasuresEverySeries) {
  Control<QSpinBox>("SpinEdit1")->setValue(4);
  QTest::mouseClick(Control("btnGraph"), Qt::LeftButton);

  ASSERT_TRUE(messages_.empty()) << messages_.front().toStdString();
  EXPECT_EQ(MemSize, 4096);
  EXPECT_EQ(draws_, 12);
  for (int k = 0; k < PatternCount; ++k) {
    EXPECT_TRUE(HasResults[k]) << k;
    EXPECT_EQ(std::count(Results[k].begin(), Results[k].end(), 0u), 0) << "pattern " << k;
    EXPECT_GT(Results[k][512], Results[k][0]) << "pattern " << k;
    EXPECT_GT(CountPixels(Picture(), SeriesColors[k]), 0) << "pattern " << k;
    EXPECT_EQ(ResultKernelForms[k], ChooseKernelForm(AutoKernels).id) << "pattern " << k;
  }
}

TEST_F(FormTest, TheCaptionNamesKernelsOtherThanIa32) {
  const struct {
    bool ia32Runs;
    const char* caption;
  } rows[] = {{false, "Trellion (x86-64 kernels)"}, {true, "Trellion"}};
  EXPECT_EQ(form_->windowTitle(), "Trellion");
  for (const auto& row : rows) {
    OverrideIa32SupportForTesting(row.ia32Runs);
    std::vector<TKernelFormId> forms;
    form_->SetPassFunction(
        [&](const TKernelForm& form, const TInstrPattern&, const TSweep& sweep, TTickSeries& T) {
          forms.push_back(form.id);
          T.assign(sweep.size(), 100);
        });
    QTest::mouseClick(Control("btnGraph"), Qt::LeftButton);
    EXPECT_EQ(form_->windowTitle(), row.caption);
    EXPECT_EQ(forms, std::vector<TKernelFormId>(
                         12, row.ia32Runs ? TKernelFormId::Ia32 : TKernelFormId::X86_64));
  }
  OverrideIa32SupportForTesting(std::nullopt);
}

}  // namespace
}  // namespace trellion
