// Every command of trellion-cli and the window's main paths, run in this one process, which then
// reads its own mappings: none may be writable and executable at once. CTest runs the program
// twice: with --refused, the kernel refuses such memory as it does every program of Trellion, and
// every path must still work; without it, nothing but the code itself keeps such memory away, so
// a path or library that maps it shows here.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/prctl.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "measure/executable_memory.h"
#include "measure/ia32_gate.h"
#include "measure/kernel_form.h"
#include "results/input_file.h"
#include "tests/cli/cli_test_support.h"
#include "tests/measure/mappings.h"
#include "tests/ui/form_test.h"
#include "ui/explorer_window.h"

#ifndef PR_GET_MDWE
#define PR_GET_MDWE 66
#endif

namespace trellion {
namespace {

// Whether this run was asked to have the kernel refuse writable-and-executable memory.
bool refusalAsked = false;

std::vector<const TKernelForm*> FormsThatRunHere() {
  std::vector<const TKernelForm*> forms;
  for (const TKernelForm* form : AllKernelForms()) {
    if (form->runsHere()) forms.push_back(form);
  }
  return forms;
}

class EveryPath : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder_.isValid()); }

  // No path leaves a writable-and-executable mapping behind: the test that made one fails, and
  // every test after it.
  void TearDown() override {
    for (const std::string& line : WritableExecutableMappings()) ADD_FAILURE() << line;
  }

  QString At(const char* name) const { return folder_.filePath(QLatin1String(name)); }

  // Runs trellion-cli in this process; it must succeed.
  void Cli(const QStringList& arguments) const {
    const TProcessResult result = RunCliInProcess(arguments);
    EXPECT_EQ(result.exitCode, 0) << arguments.join(' ').toStdString() << "\n" << result.err;
  }

  QTemporaryDir folder_;
};

// The refusal is on exactly where asked for and the kernel offers it; on, it refuses memory that
// is writable and executable, and a mapping that would gain execute.
TEST_F(EveryPath, TheKernelRefusesWritableExecutableMemoryWhereAsked) {
  const bool offered = prctl(PR_GET_MDWE, 0L, 0L, 0L, 0L) >= 0 || errno != EINVAL;
  if (refusalAsked && !offered) GTEST_SKIP() << "this kernel cannot refuse such memory";
  EXPECT_EQ(WritableExecutableMemoryRefused(), refusalAsked);
  if (!refusalAsked) return;
  // Asked for only to see the kernel refuse it; it is unmapped at once should it be given.
  void* both = mmap(nullptr, PageSize, PROT_READ | PROT_WRITE | PROT_EXEC,
                    MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  EXPECT_EQ(both, MAP_FAILED);
  if (both != MAP_FAILED) munmap(both, PageSize);
  void* data = mmap(nullptr, PageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(data, MAP_FAILED);
  EXPECT_NE(mprotect(data, PageSize, PROT_READ | PROT_EXEC), 0) << "a mapping gained execute";
  munmap(data, PageSize);
}

TEST_F(EveryPath, MeasureInEveryFormThisHostRuns) {
  for (const TKernelForm* form : FormsThatRunHere()) {
    const QString name = QString::fromUtf8(form->name.data(), form->name.size());
    Cli({"measure", "--size", "4", "--passes", "1", "--kernels", name, "--json",
         At("measure-") + name + ".json", "--csv", At("measure-") + name + ".csv", "--png",
         At("measure-") + name + ".png"});
  }
}

TEST_F(EveryPath, SweepJumpsRenderCompareFleetAndCheck) {
  Cli({"sweep", "--max", "16K", "--per-octave", "1", "--patterns", "nop,add-disp32", "--passes",
       "1", "--cpu", "0", "--json", At("sweep.json"), "--png", At("sweep.png")});
  Cli({"jumps", "--max-jumps", "64", "--per-octave", "1", "--passes", "1", "--json",
       At("jumps.json"), "--csv", At("jumps.csv")});
  Cli({"measure", "--size", "4", "--passes", "2", "--cpu", "0", "--json", At("first.json")});
  Cli({"measure", "--size", "4", "--passes", "auto", "--min-time", "0", "--json",
       At("second.json")});
  Cli({"render", "--input", At("first.json"), "--png", At("render.png")});
  Cli({"render", "--input", At("jumps.csv"), "--png", At("render-jumps.png")});
  Cli({"compare", At("first.json"), At("second.json"), "--png", At("compare.png")});
  Cli({"fleet", folder_.path(), "--csv", At("fleet.csv"), "--jsonl", At("fleet.jsonl"), "--png",
       At("fleet.png")});
  // check holds this processor to its published figures; one that lies off them fails only with
  // --strict.
  Cli({"check", "--passes", "1", "--cpu", "0", "--json", At("check.json")});
  EXPECT_GE(ReadResultsFile(At("sweep.json")).memSize, 16 * 1024);
}

// The window measures in each form this host runs, and saves, opens and draws what it measured.
TEST_F(EveryPath, TheWindowMeasuresSavesAndOpensRuns) {
  std::vector<QString> answers;
  TForm1 form;
  form.SetFileDialogs({[&](QWidget*, const TFileRequest&) { return answers.back(); },
                       [&](QWidget*, const TFileRequest&) { return answers.back(); }});
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  std::vector<QString> messages;
  Application().SetExceptionReporter([&](const QString& message) { messages.push_back(message); });
  for (const TKernelForm* kernels : FormsThatRunHere()) {
    OverrideIa32SupportForTesting(kernels == &Ia32Kernels);
    form.findChild<QSpinBox*>(QStringLiteral("SpinEdit1"))->setValue(4);
    QTest::mouseClick(form.findChild<QWidget*>(QStringLiteral("btnGraph")), Qt::LeftButton);
    ASSERT_TRUE(HasResults[0]) << kernels->name;
    EXPECT_EQ(ResultKernelForms[0], kernels->id);
  }
  OverrideIa32SupportForTesting(std::nullopt);
  for (const char* name : {"window.json", "window.csv"}) {
    answers = {At(name)};
    form.findChild<QAction*>(QStringLiteral("actSaveResults"))->trigger();
    form.OpenResultsFile(At(name));
  }
  answers = {At("window.png")};
  form.findChild<QAction*>(QStringLiteral("actSavePicture"))->trigger();
  Application().SetExceptionReporter({});
  EXPECT_TRUE(messages.empty()) << messages.front().toStdString();
  EXPECT_TRUE(QFileInfo::exists(At("window.png")));
  EXPECT_EQ(ReadResultsFile(At("window.json")).memSize, 4096);
}

// The explorer measures a sweep and a jump run on this machine, opens a file beside the sweep and
// saves its picture; the runs of one kind go before a run of the other, which does not mix.
TEST_F(EveryPath, TheExplorerMeasuresOpensAndSaves) {
  std::vector<QString> messages;
  Application().SetExceptionReporter([&](const QString& message) { messages.push_back(message); });
  TExplorerSetup setup;
  setup.passes = TPassRule(1);
  const QString picture = At("explorer.png");
  setup.dialogs = {[&](QWidget*, const TFileRequest&) { return picture; },
                   [&](QWidget*, const TFileRequest&) { return picture; }};
  setup.pictureSize = [](QWidget*, QSize) { return QSize(640, 400); };
  TExplorerWindow explorer(std::move(setup));
  explorer.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&explorer));
  auto* kind = explorer.findChild<QComboBox*>(QStringLiteral("kindBox"));
  explorer.findChild<QComboBox*>(QStringLiteral("largestBox"))->setCurrentIndex(0);
  explorer.findChild<QComboBox*>(QStringLiteral("mostJumpsBox"))->setCurrentIndex(0);
  for (int k = 0; k < kind->count(); ++k) {
    kind->setCurrentIndex(k);
    QSignalSpy ended(&explorer, &TExplorerWindow::runEnded);
    QTest::mouseClick(explorer.findChild<QWidget*>(QStringLiteral("runButton")), Qt::LeftButton);
    ASSERT_TRUE(ended.wait(120000)) << kind->currentText().toStdString();
    ASSERT_EQ(explorer.Runs().size(), 1u) << kind->currentText().toStdString();
    if (k == 0) {
      explorer.OpenFile(TRELLION_TEST_DATA "/x86-64-sweep-64m.csv");
      explorer.findChild<QAction*>(QStringLiteral("actSavePicture"))->trigger();
      EXPECT_EQ(explorer.Runs().size(), 2u);
    }
    for (std::size_t left = explorer.Runs().size(); left > 0; --left) {
      QTest::mouseClick(explorer.findChild<QWidget*>(QStringLiteral("removeRunButton")),
                        Qt::LeftButton);
    }
    ASSERT_TRUE(explorer.Runs().empty());
  }
  Application().SetExceptionReporter({});
  EXPECT_TRUE(messages.empty()) << messages.front().toStdString();
  EXPECT_TRUE(QFileInfo::exists(picture));
}

}  // namespace
}  // namespace trellion

int main(int argc, char** argv) {
  trellion::refusalAsked =
      std::find(argv + 1, argv + argc, std::string_view("--refused")) != argv + argc;
  if (trellion::refusalAsked) trellion::RefuseWritableExecutableMemory();
  testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  trellion::TApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
