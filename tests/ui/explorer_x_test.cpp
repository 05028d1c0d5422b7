// The explorer on a real X server (run under xvfb-run with QT_QPA_PLATFORM=xcb): the pointer is
// moved by the server and the screen is read back from it.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <memory>
#include <set>
#include <string>

#include "measure/executable_memory.h"
#include "results/input_file.h"
#include "tests/results/results_fixtures.h"
#include "ui/application.h"
#include "ui/chart_widget.h"
#include "ui/explorer_window.h"

namespace trellion {
namespace {

// Every member's path in a JSON value, array elements as "[]": the fields a report has.
void CollectPaths(const QJsonValue& value, const std::string& path, std::set<std::string>& paths) {
  paths.insert(path);
  if (value.isObject()) {
    const QJsonObject object = value.toObject();
    for (auto member = object.begin(); member != object.end(); ++member) {
      CollectPaths(member.value(), path + "." + member.key().toStdString(), paths);
    }
  } else if (value.isArray()) {
    for (const QJsonValue& element : value.toArray()) CollectPaths(element, path + "[]", paths);
  }
}

std::set<std::string> FieldsOf(const std::string& report) {
  std::set<std::string> paths;
  CollectPaths(QJsonDocument::fromJson(QByteArray::fromStdString(report)).object(), "", paths);
  return paths;
}

class ExplorerOnScreenTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    explorer_ = std::make_unique<TExplorerWindow>();
    explorer_->resize(1400, 860);
    explorer_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(explorer_.get()));
  }

  TChartWidget& Chart() const { return *explorer_->Chart(); }

  QTemporaryDir folder_;
  std::unique_ptr<TExplorerWindow> explorer_;
};

// The server moves the pointer onto a plot; the read-out that the chart then draws is what the
// screen shows there, and it names the sample nearest the pointer.
TEST_F(ExplorerOnScreenTest, TheReadOutFollowsThePointerAndNamesTheSize) {
  explorer_->OpenFile(TRELLION_TEST_DATA "/x86-64-sweep-64m.csv");
  const TExplorerPicture& layout = Chart().Layout();
  ASSERT_FALSE(layout.plots.empty());
  const QRect plot = layout.plots[0];
  const QPoint pointer(plot.left() + plot.width() / 3, plot.center().y());
  QCursor::setPos(Chart().mapToGlobal(pointer));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Chart().Readout().has_value(); }, 5000))
      << "no pointer motion reached the chart";
  const TReadout readout = *Chart().Readout();
  EXPECT_EQ(readout.plot, 0u);
  EXPECT_FALSE(readout.rows.empty());
  // Within half a sample of the pointer's size: 8 samples to a doubling.
  EXPECT_NEAR(std::log2(readout.size), Log2SizeAt(layout, 0, pointer.x()), 1.0 / 16 + 1e-9);
  EXPECT_FALSE(readout.sizeText.empty());

  QImage expected = Chart().Picture();
  DrawReadout(expected, layout, readout, pointer);
  QImage onScreen;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        QCoreApplication::processEvents();
        const QPoint origin = Chart().mapToGlobal(QPoint(0, 0));
        onScreen = Chart()
                       .screen()
                       ->grabWindow(0, origin.x(), origin.y(), Chart().width(), Chart().height())
                       .toImage()
                       .convertToFormat(QImage::Format_RGB32);
        return onScreen == expected.convertToFormat(QImage::Format_RGB32);
      },
      5000))
      << "the screen does not show the read-out the chart drew";
}

// A small sweep run from the window ends with the report trellion-cli sweep writes: the same
// fields, with this run's counts.
TEST_F(ExplorerOnScreenTest, ASmallSweepFromTheWindowSavesTheCommandLinesReport) {
  explorer_->findChild<QComboBox*>(QStringLiteral("largestBox"))
      ->setCurrentText(QStringLiteral("1 MiB"));
  QSignalSpy ended(explorer_.get(), &TExplorerWindow::runEnded);
  QTest::mouseClick(explorer_->findChild<QPushButton*>(QStringLiteral("runButton")),
                    Qt::LeftButton);
  ASSERT_TRUE(ended.wait(300000));
  ASSERT_EQ(explorer_->Runs().size(), 1u) << "the run failed";
  const QString windowReport = folder_.filePath(QStringLiteral("window.json"));
  explorer_->SaveRunAs(windowReport);

  const QString cliReport = folder_.filePath(QStringLiteral("cli.json"));
  QProcess cli;
  cli.start(QStringLiteral(TRELLION_CLI),
            {QStringLiteral("sweep"), QStringLiteral("--max"), QStringLiteral("1M"),
             QStringLiteral("--json"), cliReport});
  ASSERT_TRUE(cli.waitForFinished(300000));
  ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();

  const std::string window = ReadFile(windowReport.toStdString());
  EXPECT_EQ(FieldsOf(window), FieldsOf(ReadFile(cliReport.toStdString())));
  const TRunResults saved = ReadResultsFile(windowReport);
  const TRunResults& measured = explorer_->Runs()[0].results;
  EXPECT_EQ(saved.kind, TRunKindId::LogSweep);
  EXPECT_EQ(saved.memSize, 1 << 20);
  ExpectSameStore(saved, measured);
}

}  // namespace
}  // namespace trellion

int main(int argc, char** argv) {
  trellion::RefuseWritableExecutableMemory();
  testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  trellion::TApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
