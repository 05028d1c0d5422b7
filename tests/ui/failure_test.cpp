#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <functional>

#include "measure/kernel.h"
#include "tests/ui/fake_passes.h"
#include "tests/ui/form_test.h"

namespace trellion {
namespace {

struct TFailureRow {
  const char* name;
  int failingPass;  // counted from 1 over the run
  std::function<void()> fail;
};

void PrintTo(const TFailureRow& row, std::ostream* out) {
  *out << row.name;
}

class FailingPassTest : public FormTest, public testing::WithParamInterface<TFailureRow> {};

// A failing pass ends the run there: its message is shown, the rows merged so far stay, the
// failing pattern's row stays cleared and the rest keep the earlier run's values.
TEST_P(FailingPassTest, ShowsTheMessageKeepsWhatWasMergedAndTheWindowGoesOn) {
  const TFailureRow& row = GetParam();
  FillResults(64);
  const auto earlier = Results;
  TFakePasses fake;
  std::string expectedMessage;
  fake.during = [&](int pass) {
    if (pass != row.failingPass) return;
    try {
      row.fail();
    } catch (const std::exception& error) {
      expectedMessage = error.what();
      throw;
    }
  };
  form_->SetPassFunction(fake.Function());
  Control<QSpinBox>("SpinEdit1")->setValue(4);
  QTest::mouseClick(Control("btnGraph"), Qt::LeftButton);

  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].toStdString(), expectedMessage);
  EXPECT_EQ(fake.passes.size(), static_cast<std::size_t>(row.failingPass));
  EXPECT_EQ(draws_, row.failingPass - 1);
  const int failingPattern = (row.failingPass - 1) / 2;
  const bool failedInFirstPass = row.failingPass % 2 == 1;
  TTickSeries firstPassOnly(SampleCount);
  for (int i = 0; i < SampleCount; ++i) firstPassOnly[i] = TFakePasses::Ticks(failingPattern, 0, i);
  for (int k = 0; k < PatternCount; ++k) {
    EXPECT_TRUE(HasResults[k]) << k;
    if (k < failingPattern) {
      EXPECT_EQ(Results[k], TFakePasses::Minimum(k)) << k;
    } else if (k == failingPattern) {
      EXPECT_EQ(Results[k], failedInFirstPass ? TTickSeries(SampleCount) : firstPassOnly) << k;
    } else {
      EXPECT_EQ(Results[k], earlier[k]) << k;
    }
  }

  // The window goes on: a view change redraws, and a new run completes.
  const int drawsBefore = draws_;
  QTest::mouseClick(Control("cbxSpike"), Qt::LeftButton, {}, QPoint(8, 8));
  EXPECT_EQ(draws_, drawsBefore + 1);
  fake.during = nullptr;
  fake.passes.clear();
  QTest::mouseClick(Control("btnGraph"), Qt::LeftButton);
  EXPECT_EQ(fake.passes.size(), 12u);
  EXPECT_EQ(messages_.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailingPassTest,
    testing::Values(TFailureRow{"OutOfMemoryInTheThirdPattern", 5,
                                [] {
                                  throw TOutOfMemory("cannot map 266 KB for the code buffer");
                                }},
                    TFailureRow{"UnsupportedKernelsAtTheFirstPass", 1,
                                [] { throw TKernelFormUnsupported(Ia32Kernels); }},
                    TFailureRow{"SecondPassOfTheLastPattern", 12,
                                [] { throw std::runtime_error("the last pass failed"); }}),
    [](const testing::TestParamInfo<TFailureRow>& info) { return info.param.name; });

TEST_F(FormTest, AFailureWhileRedrawingIsShownAndTheWindowGoesOn) {
  bool failNextDraw = false;
  form_->SetDrawGraphObserver([&] {
    ++draws_;
    if (std::exchange(failNextDraw, false)) throw std::runtime_error("drawing failed");
  });
  form_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  auto* box = Control<QCheckBox>("cbxGlobalScale");
  box->setFocus();

  failNextDraw = true;
  QTest::keyClick(box, Qt::Key_Space);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "drawing failed");
  EXPECT_TRUE(box->isChecked());

  QTest::keyClick(box, Qt::Key_Space);
  EXPECT_FALSE(box->isChecked());
  EXPECT_EQ(draws_, 2);
  EXPECT_EQ(messages_.size(), 1u);
}

// Without a reporter, the message goes to a message box with the program's name as its title: an
// error, or a notice where a handler only declined.
TEST(ExceptionMessage, IsShownInAMessageBox) {
  for (const bool refusal : {false, true}) {
    SCOPED_TRACE(refusal ? "refusal" : "failure");
    QString shownText;
    QString shownTitle;
    QMessageBox::Icon shownIcon = QMessageBox::NoIcon;
    QObject context;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, &context, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      shownText = box->text();
      shownTitle = box->windowTitle();
      shownIcon = box->icon();
      box->accept();
    });
    closer.start(10);
    QTimer::singleShot(10000, &context, [] {
      if (auto* modal = QApplication::activeModalWidget()) modal->close();
    });
    Application().ShowException("cannot map 266 KB for the code buffer", refusal);
    closer.stop();
    EXPECT_EQ(shownText, "cannot map 266 KB for the code buffer");
    EXPECT_EQ(shownTitle, "Trellion");
    EXPECT_EQ(shownIcon, refusal ? QMessageBox::Information : QMessageBox::Critical);
  }
}

// An object whose events fail, standing for any receiver without a guard of its own.
class TFailingReceiver : public QObject {
 public:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::User) throw std::runtime_error("an event failed");
    return QObject::event(event);
  }
};

TEST(ExceptionMessage, AnExceptionReachingTheEventDispatchIsStoppedThere) {
  std::vector<QString> messages;
  Application().SetExceptionReporter([&](const QString& message) { messages.push_back(message); });
  TFailingReceiver receiver;
  QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
  QCoreApplication::sendPostedEvents(&receiver);
  Application().SetExceptionReporter({});
  EXPECT_EQ(messages, std::vector<QString>{"an event failed"});
}

}  // namespace
}  // namespace trellion
