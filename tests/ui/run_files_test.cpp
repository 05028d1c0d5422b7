#include <sys/resource.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <csignal>
#include <deque>
#include <string>

#include "measure/kernel.h"
#include "results/input_file.h"
#include "results/results_csv.h"
#include "tests/results/results_fixtures.h"
#include "tests/ui/fake_passes.h"
#include "tests/ui/form_test.h"
#include "ui/explorer_window.h"

namespace trellion {
namespace {

// A window whose file dialogs answer from a list and record what they were asked, over a folder
// of its own.
class RunFileTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    ASSERT_TRUE(folder_.isValid());
    form_->SetFileDialogs(
        {[this](QWidget*, const TFileRequest& request) { return Answer(request); },
         [this](QWidget*, const TFileRequest& request) { return Answer(request); }});
    form_->SetPassFunction(fake_.Function());
    form_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  }

  QString At(const char* name) const { return folder_.filePath(QLatin1String(name)); }
  QStringList Files() const { return QDir(folder_.path()).entryList(QDir::Files | QDir::Hidden); }

  // Measures with the fake passes at `memoryKB`, as a click on "Graph!" does.
  void Measure(int memoryKB) {
    Control<QSpinBox>("SpinEdit1")->setValue(memoryKB);
    QTest::mouseClick(Control("btnGraph"), Qt::LeftButton);
  }

  void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
  }
  void SaveResultsAs(const QString& path) {
    answers_.push_back(path);
    Press(Qt::Key_S);
  }
  void OpenResults(const QString& path) {
    answers_.push_back(path);
    Press(Qt::Key_O);
  }

  // Drops `paths` on the window, as a file manager would; true when the window takes the drag.
  bool Drop(const QStringList& paths) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& path : paths) urls.push_back(QUrl::fromLocalFile(path));
    mime.setUrls(urls);
    const QPoint onThePicture(100, 100);
    QDragEnterEvent enter(onThePicture, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form_.get(), &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(onThePicture, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form_.get(), &drop);
    QCoreApplication::processEvents();
    return drop.isAccepted();
  }

  // The window's caption for a run of the kernels this host measures with, and for one opened
  // from `fileName`.
  static QString MeasuredCaption() {
    return &ChooseKernelForm(AutoKernels) == &Ia32Kernels ? "Trellion"
                                                          : "Trellion (x86-64 kernels)";
  }
  static QString CaptionFor(const char* fileName) {
    return MeasuredCaption() + QStringLiteral(" \u2014 ") + QLatin1String(fileName);
  }

  TFakePasses fake_;
  std::deque<QString> answers_;
  std::vector<TFileRequest> asked_;

 private:
  QString Answer(const TFileRequest& request) {
    asked_.push_back(request);
    if (answers_.empty()) return {};
    const QString answer = answers_.front();
    answers_.pop_front();
    return answer;
  }

  QTemporaryDir folder_;
};

// What the window shows, to tell that a failed open changed nothing.
struct TShown {
  QImage picture;
  QString caption;
  int memoryKB;
  TResultStore store;
};

TShown Shown(const TForm1& form) {
  return {form.Image1->Canvas().Image(), form.windowTitle(),
          form.findChild<QSpinBox*>("SpinEdit1")->value(), WindowResults};
}

struct TRoundTripRow {
  const char* fileName;
  bool withContext;  // a run report keeps the context, CSV does not
};

class RoundTripTest : public RunFileTest, public testing::WithParamInterface<TRoundTripRow> {};

// Saved and opened again, a run looks exactly as it did when it was measured, in every view.
TEST_P(RoundTripTest, SavedRunOpensAsTheSamePicture) {
  const TRoundTripRow& row = GetParam();
  Control<QCheckBox>("cbxSpike")->setChecked(true);
  Measure(16);
  const TShown measured = Shown(*form_);
  SaveResultsAs(At(row.fileName));
  ASSERT_TRUE(messages_.empty()) << messages_.front().toStdString();
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_[0].caption, "Save results");
  EXPECT_EQ(asked_[0].path, QDir::home().filePath("trellion-16kb.json"));
  EXPECT_EQ(Files(), QStringList{row.fileName});

  const TRunResults saved = ReadResultsFile(At(row.fileName));
  ExpectSameStore(saved, measured.store);
  ASSERT_EQ(saved.context.has_value(), row.withContext);
  if (row.withContext) {
    // The context a measuring command line would write.
    EXPECT_FALSE(saved.context->dateTime.empty());
    EXPECT_GE(saved.context->logicalProcessors, 1);
    EXPECT_FALSE(saved.context->boundProcessor.has_value());
    ASSERT_TRUE(saved.context->clock.has_value());
    EXPECT_GT(saved.context->clock->tscGHz, 0.0);
    EXPECT_EQ(saved.context->clock->coreGHzMin, saved.context->clock->coreGHzMax);
    EXPECT_EQ(saved.context->passes, DefaultPassesPerPattern);
    EXPECT_FALSE(saved.context->version.empty());
  }

  // Other results at another size, then the file again.
  FillResults(200);
  Control<QSpinBox>("SpinEdit1")->setValue(200);
  form_->DrawGraph();
  ASSERT_NE(Picture(), measured.picture);
  OpenResults(At(row.fileName));
  ASSERT_TRUE(messages_.empty()) << messages_.front().toStdString();
  EXPECT_EQ(asked_.back().caption, "Open results");
  EXPECT_EQ(Picture(), measured.picture);
  EXPECT_EQ(Control<QSpinBox>("SpinEdit1")->value(), 16);
  EXPECT_EQ(form_->windowTitle(), CaptionFor(row.fileName));
  ExpectSameStore(WindowResults, measured.store);

  // The next "Graph!" measures afresh, under the caption of a measured run.
  fake_.passes.clear();
  QTest::mouseClick(Control("btnGraph"), Qt::LeftButton);
  EXPECT_EQ(fake_.passes.size(), 12u);
  EXPECT_EQ(form_->windowTitle(), MeasuredCaption());
}

INSTANTIATE_TEST_SUITE_P(BothForms, RoundTripTest,
                         testing::Values(TRoundTripRow{"run.json", true},
                                         TRoundTripRow{"run.csv", false}),
                         [](const testing::TestParamInfo<TRoundTripRow>& info) {
                           return info.param.withContext ? "RunReport" : "Csv";
                         });

// A CSV file records nothing of its machine: such a run can be kept as CSV, byte for byte, but
// not made into a run report.
TEST_F(RunFileTest, ARunOpenedFromCsvSavesAsTheSameCsvButNotAsAReport) {
  const QString input = TRELLION_TEST_DATA "/x86-64-kernels-256k.csv";
  OpenResults(input);
  ASSERT_TRUE(messages_.empty()) << messages_.front().toStdString();
  EXPECT_EQ(Control<QSpinBox>("SpinEdit1")->value(), 256);
  EXPECT_EQ(form_->windowTitle(), "Trellion (x86-64 kernels) \u2014 x86-64-kernels-256k.csv");

  SaveResultsAs(At("copy.json"));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "cannot save " + QString::fromStdString(InputName(At("copy.json"))) +
                              " as a run report: the run was opened from a CSV file, which "
                              "records nothing of the machine that measured it. A name ending "
                              "in .csv saves it as CSV.");
  EXPECT_TRUE(Files().isEmpty());

  SaveResultsAs(At("copy.CSV"));
  EXPECT_EQ(messages_.size(), 1u);
  EXPECT_EQ(ReadFile(At("copy.CSV").toStdString()), ReadFile(input.toStdString()));
}

struct TBadFileRow {
  const char* name;
  const char* fileName;
  std::function<std::string()> content;  // none: the file is not there
  const char* why;                       // the window's own reason; empty: the reader's message
};

class BadFileTest : public RunFileTest, public testing::WithParamInterface<TBadFileRow> {};

// A file that cannot be read, or holds no run the window can show as its own, changes nothing
// and says why.
TEST_P(BadFileTest, ADroppedBadFileChangesNothingAndSaysWhy) {
  const TBadFileRow& row = GetParam();
  const QString path = At(row.fileName);
  if (row.content) WriteFile(path.toStdString(), row.content());
  std::string expected;
  try {
    ReadResultsFile(path);
  } catch (const std::exception& error) {
    expected = error.what();
  }
  if (*row.why != '\0') {
    ASSERT_TRUE(expected.empty()) << "the reader refuses it: " << expected;
    expected = "cannot open " + InputName(path) + ": " + row.why;
  }

  Measure(32);
  SaveResultsAs(At("kept.csv"));
  const TShown before = Shown(*form_);
  ASSERT_TRUE(Drop({path}));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].toStdString(), expected);
  const TShown after = Shown(*form_);
  EXPECT_EQ(after.picture, before.picture);
  EXPECT_EQ(after.caption, before.caption);
  EXPECT_EQ(after.memoryKB, before.memoryKB);
  ExpectSameStore(after.store, before.store);
  // The measured run is still the one that "Save results" saves.
  SaveResultsAs(At("again.csv"));
  EXPECT_EQ(ReadFile(At("again.csv").toStdString()), ReadFile(At("kept.csv").toStdString()));
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadFileTest,
    testing::Values(
        TBadFileRow{"Missing", "gone.json", nullptr, ""},
        TBadFileRow{"NotResults", "notes.csv", [] { return std::string("hello\n"); }, ""},
        TBadFileRow{"BrokenReport", "cut.json", [] { return std::string("{\"context\": {"); }, ""},
        TBadFileRow{"LargerThanTheLimit", "huge.csv",
                    [] { return std::string(MaxResultsInputBytes + 1, '0'); }, ""},
        TBadFileRow{"SizeTheFieldDoesNotTake", "300k.csv",
                    [] {
                      TRunResults run = LinearRun(300 * 1024);
                      run.measured.fill(true);
                      return WriteResultsCsv(run);
                    },
                    ""},
        TBadFileRow{"SomePatternsOnly", "two.csv",
                    [] { return WriteResultsCsv(TwoPatternResults()); },
                    "it holds 2 of the 6 patterns, while the window draws only runs of all of "
                    "them. trellion-cli render draws it."}),
    [](const testing::TestParamInfo<TBadFileRow>& info) { return info.param.name; });

// What the window cannot draw as its own but the explorer can goes to the explorer; the window's
// run stays, and what the explorer cannot put beside its runs is refused naming the file.
TEST_F(RunFileTest, SweepsAndJumpRunsOpenInTheExplorer) {
  Measure(32);
  const TShown before = Shown(*form_);
  ASSERT_TRUE(Drop({TRELLION_TEST_DATA "/x86-64-sweep-64m.csv"}));
  EXPECT_TRUE(messages_.empty());
  ASSERT_TRUE(form_->Explorer()->isVisible());
  ASSERT_EQ(form_->Explorer()->Runs().size(), 1u);
  EXPECT_EQ(form_->Explorer()->Runs()[0].results.kind, TRunKindId::LogSweep);

  OpenResults(TRELLION_TEST_DATA "/x86-64-jumps.csv");
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].indexOf("x86-64-jumps.csv"), -1) << messages_[0].toStdString();
  EXPECT_EQ(form_->Explorer()->Runs().size(), 1u);

  const TShown after = Shown(*form_);
  EXPECT_EQ(after.picture, before.picture);
  EXPECT_EQ(after.caption, before.caption);
  ExpectSameStore(after.store, before.store);
}

// The explorer opened from the window shows the run on screen beside its own, once per run.
TEST_F(RunFileTest, TheExplorerOpenedFromTheWindowShowsItsRun) {
  form_->actExplore->trigger();
  ASSERT_TRUE(form_->Explorer()->isVisible());
  EXPECT_TRUE(form_->Explorer()->Runs().empty());
  Measure(32);
  form_->actExplore->trigger();
  form_->actExplore->trigger();
  ASSERT_EQ(form_->Explorer()->Runs().size(), 1u);
  EXPECT_EQ(form_->Explorer()->Runs()[0].results.memSize, 32 * 1024);
  OpenResults(TRELLION_TEST_DATA "/x86-64-kernels-256k.csv");
  form_->actExplore->trigger();
  ASSERT_EQ(form_->Explorer()->Runs().size(), 2u);
  EXPECT_EQ(form_->Explorer()->Runs()[1].results.memSize, 256 * 1024);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(RunFileTest, TheWindowTakesTheDragOfOneResultsFileOnly) {
  EXPECT_TRUE(Drop({At("a.JSON")}));
  EXPECT_TRUE(Drop({At("a.csv")}));
  EXPECT_FALSE(Drop({At("a.png")}));
  EXPECT_FALSE(Drop({At("a.json"), At("b.json")}));
  // Both taken drags name files that are not there.
  EXPECT_EQ(messages_.size(), 2u);
}

// Nothing is saved without a complete run, and nothing is opened during one.
TEST_F(RunFileTest, SavingWithoutACompleteRunOrOpeningDuringOneIsRefused) {
  const QString nothing = QStringLiteral(
      "There are no results to save yet: press \"Graph!\" and let the run finish, or open a "
      "results file.");
  SaveResultsAs(At("none.json"));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], nothing);

  fake_.during = [this](int pass) {
    if (pass != 3) return;
    SaveResultsAs(At("during.json"));
    OpenResults(TRELLION_TEST_DATA "/x86-64-kernels-32k.csv");
    Drop({TRELLION_TEST_DATA "/x86-64-kernels-32k.csv"});
  };
  Measure(8);
  answers_.clear();
  ASSERT_EQ(messages_.size(), 4u);
  EXPECT_EQ(messages_[1], "A run is still going: save its results once it has finished.");
  EXPECT_EQ(messages_[2], "A run is still going: open the file once it has finished.");
  EXPECT_EQ(messages_[3], "A run is still going: open the file once it has finished.");
  EXPECT_TRUE(asked_.empty()) << "no dialog during a run";
  EXPECT_EQ(Control<QSpinBox>("SpinEdit1")->value(), 8);
  EXPECT_EQ(fake_.passes.size(), 12u);

  // A run that fails leaves no complete run to save, not even the one before it.
  fake_.during = [](int pass) {
    if (pass == 14) throw std::runtime_error("the pass failed");
  };
  Measure(8);
  SaveResultsAs(At("failed.json"));
  ASSERT_EQ(messages_.size(), 6u);
  EXPECT_EQ(messages_[4], "the pass failed");
  EXPECT_EQ(messages_[5], nothing);
  EXPECT_TRUE(Files().isEmpty());
}

TEST_F(RunFileTest, ACancelledDialogDoesNothing) {
  Measure(8);
  const TShown before = Shown(*form_);
  for (Qt::Key key : {Qt::Key_S, Qt::Key_O}) Press(key);
  Press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(asked_.size(), 3u);
  EXPECT_TRUE(messages_.empty());
  EXPECT_TRUE(Files().isEmpty());
  EXPECT_EQ(Shown(*form_).caption, before.caption);
}

// The picture file holds what "Copy" puts on the clipboard, whether or not a run is shown.
TEST_F(RunFileTest, SavePictureWritesTheCopiedPictureAsPng) {
  for (const char* name : {"empty.png", "run.png"}) {
    SCOPED_TRACE(name);
    answers_.push_back(At(name));
    Press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(messages_.empty()) << messages_.front().toStdString();
    EXPECT_EQ(asked_.back().caption, "Save picture");
    QTest::mouseClick(Control("btnCopy"), Qt::LeftButton);
    QImage saved;
    ASSERT_TRUE(saved.load(At(name), "PNG"));
    EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32),
              QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32));
    Measure(64);
  }
  EXPECT_EQ(asked_.back().path, At("trellion-64kb.png"));
}

TEST_F(RunFileTest, AWindowTooSmallForAPictureSavesNone) {
  form_->resize(513, 60);
  Press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(asked_.empty());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "The window is too small to show a picture: make it larger, then save.");
}

struct TWriteFailureRow {
  const char* name;
  QString path;
  const char* reason;
};

// A file that cannot be written says why, as the system gives it, and leaves nothing behind.
TEST_F(RunFileTest, WriteFailuresGiveTheSystemsReasonAndLeaveNoFile) {
  Measure(8);
  const TWriteFailureRow rows[] = {
      {"no such folder", At("gone/run.json"), "No such file or directory"},
      {"a full disk", QStringLiteral("/dev/full"), "No space left on device"},
  };
  for (const TWriteFailureRow& row : rows) {
    for (Qt::KeyboardModifiers modifiers :
         {Qt::KeyboardModifiers(Qt::ControlModifier), Qt::ControlModifier | Qt::ShiftModifier}) {
      SCOPED_TRACE(row.name);
      messages_.clear();
      answers_.push_back(row.path);
      Press(Qt::Key_S, modifiers);
      ASSERT_EQ(messages_.size(), 1u);
      EXPECT_EQ(messages_[0].toStdString(),
                "cannot write " + InputName(row.path) + ": " + row.reason);
      EXPECT_TRUE(Files().isEmpty());
    }
  }
}

// Writes past `bytes` fail with EFBIG, as writes to a full disk fail with ENOSPC, rather than end
// the process, while this lives.
class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(rlim_t bytes) : handler_(std::signal(SIGXFSZ, SIG_IGN)) {
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limited = old_;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~TFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, handler_);
  }
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*handler_)(int);
};

// A write that fails part way leaves the file it was to replace as it was, and nothing else.
TEST_F(RunFileTest, AWriteThatFailsPartWayLeavesTheOldFile) {
  Measure(8);
  const QString path = At("kept");
  WriteFile(path.toStdString(), "old");
  for (Qt::KeyboardModifiers modifiers :
       {Qt::KeyboardModifiers(Qt::ControlModifier), Qt::ControlModifier | Qt::ShiftModifier}) {
    messages_.clear();
    answers_.push_back(path);
    {
      const TFileSizeLimit limit(100);
      Press(Qt::Key_S, modifiers);
    }
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].toStdString(), "cannot write " + InputName(path) + ": File too large");
    EXPECT_EQ(Files(), QStringList{"kept"});
    EXPECT_EQ(ReadFile(path.toStdString()), "old");
  }
}

TEST_F(RunFileTest, ThePicturesMenuOffersTheFileActionsWithTheirKeys) {
  auto* menu = Control<QMenu>("PopupMenu1");
  QStringList offered;
  for (const QAction* action : menu->actions()) {
    if (!action->isSeparator()) offered << action->text() + " " + action->shortcut().toString();
  }
  EXPECT_EQ(offered,
            (QStringList{"Open results\u2026 Ctrl+O", "Save results\u2026 Ctrl+S",
                         "Save picture\u2026 Ctrl+Shift+S", "Explore the front end\u2026 Ctrl+E"}));

  // A right click on the picture opens it where the mouse is; one on a button does not.
  QContextMenuEvent onButton(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
  QApplication::sendEvent(Control("btnGraph"), &onButton);
  EXPECT_FALSE(menu->isVisible());
  QContextMenuEvent onPicture(QContextMenuEvent::Mouse, QPoint(40, 50), QPoint(40, 50));
  QApplication::sendEvent(form_->Image1, &onPicture);
  ASSERT_TRUE(menu->isVisible());
  menu->close();

  // So does the Menu key on a button, whose event the window system sends to the focused control,
  // and its actions run as their keys do.
  QContextMenuEvent byKey(QContextMenuEvent::Keyboard, QPoint(5, 5), QPoint(5, 5));
  QApplication::sendEvent(Control("btnGraph"), &byKey);
  ASSERT_TRUE(menu->isVisible());
  EXPECT_TRUE(form_->Image1->rect().contains(form_->Image1->mapFromGlobal(menu->pos())));
  menu->actions().at(1)->trigger();
  menu->close();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_TRUE(messages_[0].startsWith("There are no results to save yet"))
      << messages_[0].toStdString();
}

}  // namespace
}  // namespace trellion
