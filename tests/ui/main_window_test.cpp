#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <cmath>
#include <functional>
#include <map>
#include <string>

#include "tests/ui/fake_passes.h"
#include "tests/ui/form_test.h"
#include "ui/group_box.h"

namespace trellion {
namespace {

constexpr TColor White = 0xFFFFFF;
constexpr TColor Red = 0x0000FF;

QString CaptionOf(const QWidget* control) {
  if (auto* label = qobject_cast<const QLabel*>(control)) return label->text();
  if (auto* button = qobject_cast<const QAbstractButton*>(control)) return button->text();
  if (auto* box = qobject_cast<const QGroupBox*>(control)) return box->title();
  return {};
}

// True when every pixel of column x has `color`.
bool ColumnIs(const QImage& image, int x, TColor color) {
  const QRgb wanted = qRgb(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
  for (int y = 0; y < image.height(); ++y) {
    if ((image.pixel(x, y) | 0xFF000000) != wanted) return false;
  }
  return true;
}

// The empty grid of a 513-pixel-wide picture at zoom 1: nine red lines 64 pixels apart on white.
void ExpectEmptyGrid(const QImage& image) {
  ASSERT_EQ(image.width(), 513);
  const int height = image.height();
  for (int n = 0; n <= 8; ++n) EXPECT_TRUE(ColumnIs(image, 64 * n, Red)) << "grid line " << n;
  EXPECT_EQ(CountPixels(image, Red), 9 * height);
  EXPECT_EQ(CountPixels(image, White), 504 * height);
}

// Controls sit at their designed place and size. A caption may be larger where the font in use
// is wider than the designed one, but never cut off.
void ExpectPlaced(const QWidget* control, const QRect& designed) {
  SCOPED_TRACE(control->objectName().toStdString());
  auto* label = qobject_cast<const QLabel*>(control);
  if (label == nullptr) {
    EXPECT_EQ(control->geometry(), designed);
    return;
  }
  EXPECT_EQ(label->pos(), designed.topLeft());
  EXPECT_GE(label->width(), designed.width());
  EXPECT_GE(label->height(), designed.height());
  EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
  EXPECT_GE(label->height(), label->fontMetrics().height());
}

struct TControlRow {
  const char* name;
  const char* kind;
  const char* parent;
  QRect geometry;
  const char* caption;
};

// The form description, control by control.
const TControlRow DesignedControls[] = {
    {"Image1", "trellion::TImage", "Form1", {0, 0, 513, 201}, ""},
    {"Label3", "QLabel", "Form1", {0, 214, 79, 13}, "Memory size (kb)"},
    {"SpinEdit1", "trellion::TSpinEdit", "Form1", {88, 210, 121, 22}, ""},
    {"btnGraph", "QPushButton", "Form1", {216, 208, 75, 25}, "Graph!"},
    {"btnCopy", "QPushButton", "Form1", {296, 208, 75, 25}, "Copy"},
    {"btnExit", "QPushButton", "Form1", {438, 208, 75, 25}, "Exit"},
    {"GroupBox1", "QGroupBox", "Form1", {0, 233, 513, 65}, "View options"},
    {"cbxSpike", "QCheckBox", "GroupBox1", {8, 16, 97, 17}, "De-spike"},
    {"cbxGlobalScale", "QCheckBox", "GroupBox1", {104, 16, 97, 17}, "Global scale"},
    {"cbxInst", "QCheckBox", "GroupBox1", {224, 16, 105, 17}, "X = instructions"},
    {"cbxIPC", "QCheckBox", "GroupBox1", {376, 16, 97, 17}, "Show IPC lines"},
    {"Label1", "trellion::TLabel", "GroupBox1", {8, 40, 33, 13}, "x scale"},
    {"ScrollBar1", "QScrollBar", "GroupBox1", {48, 40, 153, 17}, ""},
    {"Label2", "trellion::TLabel", "GroupBox1", {312, 40, 33, 13}, "y scale"},
    {"ScrollBar2", "QScrollBar", "GroupBox1", {352, 40, 153, 17}, ""},
};

TEST_F(FormTest, StartsAsDesignedWithTheEmptyGrid) {
  EXPECT_EQ(Form1, form_.get());
  EXPECT_EQ(form_->objectName(), "Form1");
  EXPECT_EQ(form_->windowTitle(), "Trellion");
  EXPECT_EQ(form_->size(), QSize(513, 297));
  EXPECT_EQ(form_->pos(), QPoint(192, 114));
  EXPECT_EQ(form_->font().family(), "MS Sans Serif");
  EXPECT_EQ(form_->font().pixelSize(), 11);

  for (const TControlRow& row : DesignedControls) {
    SCOPED_TRACE(row.name);
    QWidget* control = Control(row.name);
    EXPECT_TRUE(control->inherits(row.kind)) << control->metaObject()->className();
    EXPECT_EQ(control->parentWidget()->objectName(), row.parent);
    ExpectPlaced(control, row.geometry);
    EXPECT_EQ(CaptionOf(control), row.caption);
    EXPECT_TRUE(control->isVisible());
  }

  auto* spin = Control<QSpinBox>("SpinEdit1");
  EXPECT_EQ(spin->value(), 128);
  EXPECT_EQ(spin->text(), "128");
  EXPECT_EQ(spin->minimum(), 4);
  EXPECT_EQ(spin->maximum(), 256);
  EXPECT_EQ(spin->singleStep(), 1);
  for (const char* name : {"cbxSpike", "cbxGlobalScale", "cbxInst", "cbxIPC"}) {
    auto* box = Control<QCheckBox>(name);
    EXPECT_FALSE(box->isChecked()) << name;
    EXPECT_EQ(box->isEnabled(), std::string(name) != "cbxIPC") << name;
  }
  for (const char* name : {"ScrollBar1", "ScrollBar2"}) {
    auto* bar = Control<QScrollBar>(name);
    EXPECT_EQ(bar->orientation(), Qt::Horizontal) << name;
    EXPECT_EQ(bar->minimum(), 0) << name;
    EXPECT_EQ(bar->maximum(), 100) << name;
    EXPECT_EQ(bar->value(), 0) << name;
    EXPECT_EQ(bar->singleStep(), 1) << name;
    EXPECT_EQ(bar->pageStep(), 1) << name;
  }
  EXPECT_EQ(XScale, 1.0);
  EXPECT_EQ(YScale, 1.0);

  EXPECT_EQ(form_->Image1->size(), QSize(513, 201));
  ExpectEmptyGrid(Picture());
  ExpectEmptyGrid(form_->Image1->grab().toImage());
  // Bare form, between "Copy" and "Exit", shows the button face.
  const QColor face = form_->palette().color(QPalette::Button);
  EXPECT_EQ(form_->grab().toImage().pixelColor(400, 220), face);

  form_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  EXPECT_EQ(QApplication::focusWidget(), spin);
}

TEST_F(FormTest, TabVisitsTheControlsInDesignedOrderAndSkipsTheDisabledBox) {
  form_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  const QString expected[] = {"btnGraph", "btnCopy",    "btnExit",    "cbxSpike", "cbxGlobalScale",
                              "cbxInst",  "ScrollBar1", "ScrollBar2", "SpinEdit1"};
  for (const QString& name : expected) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QWidget* focus = QApplication::focusWidget();
    // The spin field's focus sits in its inner line edit.
    if (focus->parentWidget() == Control("SpinEdit1")) focus = focus->parentWidget();
    EXPECT_EQ(focus->objectName(), name);
  }
}

enum class TTickWay { Mouse, Keyboard, Program };

// Every change of a box's tick redraws once, however it comes about.
TEST_F(FormTest, EveryChangeOfATickRedrawsOnce) {
  Control<QCheckBox>("cbxGlobalScale")->setChecked(true);
  Control<QCheckBox>("cbxInst")->setChecked(true);
  form_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  for (const char* name : {"cbxSpike", "cbxIPC", "cbxGlobalScale", "cbxInst"}) {
    auto* box = Control<QCheckBox>(name);
    for (TTickWay way : {TTickWay::Mouse, TTickWay::Keyboard, TTickWay::Program}) {
      SCOPED_TRACE(std::string(name) + " way " + std::to_string(static_cast<int>(way)));
      const bool before = box->isChecked();
      draws_ = 0;
      switch (way) {
        case TTickWay::Mouse:
          QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
          break;
        case TTickWay::Keyboard:
          box->setFocus();
          QTest::keyClick(box, Qt::Key_Space);
          break;
        case TTickWay::Program:
          box->setChecked(!before);
          break;
      }
      EXPECT_NE(box->isChecked(), before);
      EXPECT_EQ(draws_, 1);
      // Putting the tick back is a change too; the IPC box must stay enabled for the next way.
      box->setChecked(before);
      EXPECT_EQ(draws_, 2);
    }
  }
  EXPECT_TRUE(messages_.empty());
}

TEST_F(FormTest, IpcLinesAreAvailableOnlyWithGlobalScaleAndInstructionsAndKeepTheirTick) {
  FillResults(64);
  auto* global = Control<QCheckBox>("cbxGlobalScale");
  auto* inst = Control<QCheckBox>("cbxInst");
  auto* ipc = Control<QCheckBox>("cbxIPC");
  auto click = [](QCheckBox* box) {
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
  };
  struct TStep {
    const char* what;
    std::function<void()> act;
    bool enabled;
    bool ticked;
  };
  const TStep steps[] = {
      {"global scale alone", [&] { click(global); }, false, false},
      {"and instructions", [&] { click(inst); }, true, false},
      {"tick the IPC box", [&] { click(ipc); }, true, true},
      {"untick global scale", [&] { click(global); }, false, true},
      {"tick global scale again", [&] { click(global); }, true, true},
      {"untick instructions", [&] { click(inst); }, false, true},
      {"instructions alone",
       [&] {
         click(global);
         click(inst);
       },
       false, true},
      {"both again", [&] { click(global); }, true, true},
  };
  for (const TStep& step : steps) {
    step.act();
    EXPECT_EQ(ipc->isEnabled(), step.enabled) << step.what;
    EXPECT_EQ(ipc->isChecked(), step.ticked) << step.what;
  }

  // The lines show exactly while the box is ticked and enabled.
  const QImage withLines = Picture();
  ipc->setChecked(false);
  const QImage withoutLines = Picture();
  EXPECT_GT(CountPixels(withLines, Red), CountPixels(withoutLines, Red));
  inst->setChecked(false);
  const QImage disabledUnticked = Picture();
  ipc->setChecked(true);
  EXPECT_FALSE(ipc->isEnabled());
  EXPECT_EQ(Picture(), disabledUnticked);
}

struct TScaleBarRow {
  const char* bar;
  const char* label;
  double* scale;
};

TEST_F(FormTest, ScaleBarsZoomByPowersOfTwoAndADoubleClickResetsThem) {
  FillResults(64);
  form_->DrawGraph();
  const TScaleBarRow rows[] = {{"ScrollBar1", "Label1", &XScale},
                               {"ScrollBar2", "Label2", &YScale}};
  form_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  for (const TScaleBarRow& row : rows) {
    SCOPED_TRACE(row.bar);
    auto* bar = Control<QScrollBar>(row.bar);
    auto* label = Control<QLabel>(row.label);
    const QImage unzoomed = Picture();

    draws_ = 0;
    bar->setValue(50);
    EXPECT_EQ(*row.scale, 2.0);
    EXPECT_EQ(draws_, 1);
    EXPECT_NE(Picture(), unzoomed);
    bar->setValue(50);
    EXPECT_EQ(draws_, 1) << "no change, no redraw";

    bar->setFocus();
    QTest::keyClick(bar, Qt::Key_Right);
    EXPECT_EQ(bar->value(), 51);
    EXPECT_DOUBLE_EQ(*row.scale, std::pow(2.0, 51 / 50.0));
    EXPECT_EQ(draws_, 2);

    bar->setValue(100);
    EXPECT_EQ(*row.scale, 4.0);
    EXPECT_EQ(draws_, 3);

    QTest::mouseDClick(label, Qt::LeftButton);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(*row.scale, 1.0);
    EXPECT_EQ(draws_, 4);
    EXPECT_EQ(Picture(), unzoomed);
    QTest::mouseDClick(label, Qt::LeftButton);
    EXPECT_EQ(draws_, 4) << "already at 0, no redraw";
  }
  // Zoomed in twice horizontally, the grid lines fall 128 pixels apart and only five of them
  // inside 513 pixels.
  HasResults = {};
  Control<QScrollBar>("ScrollBar1")->setValue(50);
  for (int n = 0; n <= 4; ++n) EXPECT_TRUE(ColumnIs(Picture(), 128 * n, Red)) << n;
  EXPECT_EQ(CountPixels(Picture(), Red), 5 * Picture().height());
}

// The frame's top edge lies at the middle of the caption, which breaks the line, so the check
// boxes sit inside the frame below it.
TEST_F(FormTest, TheViewOptionsFrameRunsThroughTheCaptionAboveTheCheckBoxes) {
  auto* group = Control<TGroupBox>("GroupBox1");
  const QImage window = form_->grab().toImage();
  const QColor face = form_->palette().color(QPalette::Button);
  const QPoint origin = group->pos();
  // A column right of the caption and between two check boxes.
  const int x = Control("cbxInst")->geometry().right() + 20;
  int frameTop = -1;
  for (int y = 0; y < group->height() && frameTop < 0; ++y) {
    if (window.pixelColor(origin + QPoint(x, y)) != face) frameTop = y;
  }
  const QRect caption = group->CaptionRect();
  ASSERT_GE(frameTop, 0) << "no frame line";
  EXPECT_GT(frameTop, caption.top());
  EXPECT_LT(frameTop, caption.bottom());
  for (const char* name : {"cbxSpike", "cbxGlobalScale", "cbxInst", "cbxIPC"}) {
    EXPECT_LT(frameTop + 1, Control(name)->y()) << name;
  }
  // The line breaks for the caption: it stops short of either end of the text.
  const QColor line = window.pixelColor(origin + QPoint(x, frameTop));
  const std::pair<int, QColor> row[] = {{caption.left() - 2, line},
                                        {caption.left(), face},
                                        {caption.right(), face},
                                        {caption.right() + 2, line}};
  for (const auto& [column, color] : row) {
    EXPECT_EQ(window.pixelColor(origin + QPoint(column, frameTop)).name(), color.name())
        << "x " << column;
  }
}

TEST_F(FormTest, AFocusedScaleBarShowsAFocusFrame) {
  form_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  for (const char* name : {"ScrollBar1", "ScrollBar2"}) {
    SCOPED_TRACE(name);
    auto* bar = Control<QScrollBar>(name);
    const QImage unfocused = bar->grab().toImage();
    bar->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(bar->hasFocus());
    EXPECT_NE(bar->grab().toImage(), unfocused);
    Control("SpinEdit1")->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(bar->grab().toImage(), unfocused);
  }
}

// Enter and Return press the focused button, as Space does. No button is the default: in the
// spin field they press none.
TEST_F(FormTest, EnterPressesTheFocusedButtonAndNoneFromTheSpinField) {
  TFakePasses fake;
  form_->SetPassFunction(fake.Function());
  form_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  const char* const buttons[] = {"btnGraph", "btnCopy", "btnExit"};
  std::map<std::string, int> clicks;
  for (const char* name : buttons) {
    QObject::connect(Control<QPushButton>(name), &QAbstractButton::clicked, form_.get(),
                     [&clicks, name] { ++clicks[name]; });
  }
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
    SCOPED_TRACE(key == Qt::Key_Return ? "Return" : "Enter");
    clicks.clear();
    auto* spin = Control("SpinEdit1");
    spin->setFocus(Qt::TabFocusReason);
    for (const char* name : buttons) {
      EXPECT_FALSE(Control<QPushButton>(name)->isDefault()) << name;
    }
    QTest::keyClick(spin, key);
    EXPECT_TRUE(clicks.empty());

    for (const char* name : {"btnGraph", "btnCopy"}) {
      clicks.clear();
      auto* button = Control(name);
      button->setFocus(Qt::TabFocusReason);
      QTest::keyClick(button, key);
      EXPECT_EQ(clicks, (std::map<std::string, int>{{name, 1}}));
    }
    EXPECT_EQ(fake.passes.size(), 12u);
    fake.passes.clear();

    // "Exit" ends the event loop.
    clicks.clear();
    auto* exit = Control("btnExit");
    exit->setFocus(Qt::TabFocusReason);
    QMetaObject::invokeMethod(
        exit, [exit, key] { QTest::keyClick(exit, key); }, Qt::QueuedConnection);
    EXPECT_EQ(RunEventLoop(), 0);
    EXPECT_EQ(clicks, (std::map<std::string, int>{{"btnExit", 1}}));
  }
}

TEST_F(FormTest, CopyPutsThePictureOnTheClipboard) {
  QGuiApplication::clipboard()->clear();
  QTest::mouseClick(Control("btnCopy"), Qt::LeftButton);
  const QImage empty = QGuiApplication::clipboard()->image();
  ExpectEmptyGrid(empty);
  EXPECT_EQ(empty.height(), 201);

  FillResults(16);
  form_->DrawGraph();
  QTest::mouseClick(Control("btnCopy"), Qt::LeftButton);
  const QImage copied = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(copied, Picture().convertToFormat(QImage::Format_RGB32));
  EXPECT_GT(CountPixels(copied, SeriesColors[5]), 0);
}

TEST_F(FormTest, ResizingKeepsTheAnchorsAndRedrawsAtTheNewSize) {
  draws_ = 0;
  form_->resize(700, 400);
  EXPECT_GE(draws_, 1);
  EXPECT_EQ(form_->Image1->geometry(), QRect(0, 0, 700, 304));
  EXPECT_EQ(Picture().size(), QSize(700, 304));
  // The last grid line, sample 512, at 512 × 700 / 513 pixels.
  EXPECT_TRUE(ColumnIs(Picture(), 699, Red));

  const std::pair<const char*, QRect> moved[] = {
      {"Label3", {0, 317, 79, 13}},     {"SpinEdit1", {88, 313, 121, 22}},
      {"btnGraph", {216, 311, 75, 25}}, {"btnCopy", {296, 311, 75, 25}},
      {"btnExit", {625, 311, 75, 25}},  {"GroupBox1", {0, 336, 700, 65}},
      {"cbxIPC", {376, 16, 97, 17}},    {"ScrollBar2", {352, 40, 153, 17}},
  };
  for (const auto& [name, geometry] : moved) ExpectPlaced(Control(name), geometry);

  form_->resize(513, 297);
  for (const TControlRow& row : DesignedControls) ExpectPlaced(Control(row.name), row.geometry);
  ExpectEmptyGrid(Picture());
}

TEST_F(FormTest, AWindowTooSmallForTheGraphStillWorks) {
  FillResults(64);
  form_->resize(513, 60);
  EXPECT_EQ(form_->Image1->height(), 0);
  EXPECT_EQ(Picture().height(), 0);
  Control<QCheckBox>("cbxSpike")->setChecked(true);
  Control<QScrollBar>("ScrollBar2")->setValue(30);
  QTest::mouseClick(Control("btnCopy"), Qt::LeftButton);
  EXPECT_TRUE(messages_.empty()) << messages_.front().toStdString();

  form_->resize(400, 297);
  EXPECT_EQ(Picture().size(), QSize(400, 201));
  EXPECT_GT(CountPixels(Picture(), SeriesColors[0]), 0);
}

}  // namespace
}  // namespace trellion
