#include <QApplication>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "tests/ui/fake_passes.h"
#include "tests/ui/form_test.h"
#include "ui/spin_edit.h"

namespace trellion {
namespace {

class SpinEditTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    spin_ = Control<QSpinBox>("SpinEdit1");
    form_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    spin_->setFocus();
  }

  // Replaces the field's text by typing, key by key, as a user does.
  void Type(const QString& text) {
    QTest::keyClick(spin_, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(spin_, Qt::Key_Delete);
    QTest::keyClicks(spin_, text);
  }

  QSpinBox* spin_ = nullptr;
};

struct TTypedRow {
  const char* typed;
  int value;
};

TEST_F(SpinEditTest, LeavingTheFieldPutsTypedTextIntoRange) {
  const TTypedRow rows[] = {
      {"77", 77},    {"4", 4},     {"256", 256}, {"300", 256},
      {"3", 4},      {"0", 4},     {"-5", 4},    {"99999999999999999999", 256},
      {"0300", 256}, {"007", 7},   {"", 4},      {"-", 4},
      {"+", 4},      {"12ab", 12}, {"x", 4},
  };
  for (const TTypedRow& row : rows) {
    SCOPED_TRACE(std::string("typed \"") + row.typed + "\"");
    Type(QString::fromLatin1(row.typed));
    QTest::keyClick(spin_, Qt::Key_Tab);
    ASSERT_FALSE(spin_->hasFocus());
    EXPECT_EQ(spin_->value(), row.value);
    EXPECT_EQ(spin_->text(), QString::number(row.value));
    spin_->setFocus();
  }
}

TEST_F(SpinEditTest, ArrowKeysStepByOneAndStopAtTheBounds) {
  struct TStepRow {
    int start;
    Qt::Key key;
    int value;
  };
  const TStepRow rows[] = {
      {128, Qt::Key_Up, 129}, {128, Qt::Key_Down, 127}, {256, Qt::Key_Up, 256},
      {4, Qt::Key_Down, 4},   {255, Qt::Key_Up, 256},   {5, Qt::Key_Down, 4},
  };
  for (const TStepRow& row : rows) {
    spin_->setValue(row.start);
    QTest::keyClick(spin_, row.key);
    EXPECT_EQ(spin_->value(), row.value) << row.start << " key " << row.key;
  }
}

// Pressing "Graph!" takes the focus from the field first, so a run never sees a value out of
// range.
TEST_F(SpinEditTest, ARunStartedAfterTypingMeasuresAtTheCorrectedSize) {
  TFakePasses fake;
  form_->SetPassFunction(fake.Function());
  Type("900");
  QTest::mouseClick(Control("btnGraph"), Qt::LeftButton);
  ASSERT_EQ(fake.passes.size(), 12u);
  EXPECT_EQ(fake.passes.front().memSize, 256 * 1024);
  EXPECT_EQ(spin_->value(), 256);
}

TEST(ReadSpinValue, ReadsNumbersIntoRangeAndAnythingElseAsTheMinimum) {
  struct TRow {
    const char* text;
    int value;
  };
  const TRow rows[] = {
      {"128", 128},
      {" 42 ", 42},
      {"+9", 9},
      {"3", 4},
      {"257", 256},
      {"-1", 4},
      {"", 4},
      {"abc", 4},
      {"1.5", 4},
      {"12 3", 4},
      {"-99999999999999999999999", 4},
      {"99999999999999999999999", 256},
  };
  for (const TRow& row : rows) EXPECT_EQ(ReadSpinValue(row.text, 4, 256), row.value) << row.text;
}

}  // namespace
}  // namespace trellion
