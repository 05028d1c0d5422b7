#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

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

// The lines of /proc/self/maps ("start-end rwxp ...") whose pages are writable and executable.
std::vector<std::string> WritableExecutableMappings() {
  std::ifstream maps("/proc/self/maps");
  if (!maps) throw std::runtime_error("cannot read /proc/self/maps");
  std::vector<std::string> found;
  for (std::string line; std::getline(maps, line);) {
    const std::size_t permissions = line.find(' ') + 1;
    if (line.compare(permissions + 1, 2, "wx") == 0) found.push_back(line);
  }
  return found;
}

struct TTypedRow {
  const char* typed;
  int value;
};

TEST_F(SpinEditTest, LeavingTheFieldPutsTypedTextIntoRange) {
  const TTypedRow rows[] = {
      {"77", 77},    {"4", 4},   {"256", 256}, {"300", 256},
      {"3", 4},      {"0", 4},   {"-5", 4},    {"99999999999999999999", 256},
      {"0300", 256}, {"007", 7},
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

// Every character typed or pasted stays, so that text which is not a whole number is never
// taken for another number ("1.5" for 15); it reads as the minimum when the focus leaves.
TEST_F(SpinEditTest, TextThatIsNoWholeNumberStaysAsEnteredAndReadsAsTheMinimum) {
  enum class TWay { Typed, Pasted };
  struct TRow {
    const char* name;
    QString text;
    TWay way;
  };
  const TRow rows[] = {
      {"decimal point", "1.5", TWay::Typed},
      {"decimal comma", "1,5", TWay::Typed},
      {"letters after digits", "12ab", TWay::Typed},
      {"letters alone", "x", TWay::Typed},
      {"exponent", "1e3", TWay::Typed},
      {"hexadecimal", "0x10", TWay::Typed},
      {"space inside", "12 3", TWay::Typed},
      {"two signs", "+-5", TWay::Typed},
      {"sign alone", "-", TWay::Typed},
      {"plus alone", "+", TWay::Typed},
      {"nothing", "", TWay::Typed},
      {"pasted decimal", "64.5", TWay::Pasted},
      {"pasted with a unit", "128 KB", TWay::Pasted},
      {"pasted Arabic-Indic digits", QString::fromUtf8("\u0666\u0664"), TWay::Pasted},
      {"pasted full-width digits", QString::fromUtf8("\uFF16\uFF14"), TWay::Pasted},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    spin_->setValue(100);
    if (row.way == TWay::Typed) {
      Type(row.text);
    } else {
      QGuiApplication::clipboard()->setText(row.text);
      QTest::keyClick(spin_, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClick(spin_, Qt::Key_V, Qt::ControlModifier);
    }
    EXPECT_EQ(spin_->text().toStdString(), row.text.toStdString());
    QTest::keyClick(spin_, Qt::Key_Tab);
    ASSERT_FALSE(spin_->hasFocus());
    EXPECT_EQ(spin_->value(), 4);
    EXPECT_EQ(spin_->text().toStdString(), "4");
    spin_->setFocus();
  }
}

// The field has the focus when the window opens; what the user types first replaces the number
// rather than adding to it.
TEST_F(SpinEditTest, TypingRightAfterTheWindowOpensReplacesTheNumber) {
  QTest::keyClicks(spin_, "64");
  QTest::keyClick(spin_, Qt::Key_Tab);
  EXPECT_EQ(spin_->value(), 64);
}

// A regular expression compiler maps pages that are writable and executable at once; nothing in
// the window's process may.
TEST_F(SpinEditTest, NoMappingIsWritableAndExecutableAfterTyping) {
  for (const char* text : {"77", "1.5", "300", "x"}) {
    Type(QString::fromLatin1(text));
    QTest::keyClick(spin_, Qt::Key_Tab);
    spin_->setFocus();
  }
  ASSERT_EQ(spin_->value(), 4);
  EXPECT_EQ(WritableExecutableMappings(), std::vector<std::string>{});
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
