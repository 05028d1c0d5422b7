// The pictures `render` and `compare` make of the recorded runs, held pixel for pixel against
// stored ones, so that a change to the shared chart code cannot move them unnoticed.
#include <gtest/gtest.h>

#include <vector>

#include "reports/compare.h"
#include "results/input_file.h"
#include "tests/view/reference_picture.h"
#include "view/run_chart.h"

namespace trellion {
namespace {

TRunResults Fixture(const char* name) {
  return ReadResultsFile(QString(TRELLION_TEST_DATA) + "/" + name);
}

TEST(ChartPictures, ComparisonsOfTheRecordedRunsStayAsTheyWere) {
  const std::vector<TComparedRun> kernels = {
      {"32 KB", "x86-64-kernels-32k.csv", Fixture("x86-64-kernels-32k.csv")},
      {"256 KB", "x86-64-kernels-256k.csv", Fixture("x86-64-kernels-256k.csv")}};
  const std::vector<TComparedRun> sweep = {
      {"sweep", "x86-64-sweep-64m.csv", Fixture("x86-64-sweep-64m.csv")}};
  const struct {
    const char* name;
    const std::vector<TComparedRun>& runs;
    int width, height;
  } cases[] = {
      {"compare-kernels-1200x800", kernels, DefaultChartWidth, DefaultChartHeight},
      {"compare-kernels-600x400", kernels, 600, 400},
      {"render-sweep-1200x800", sweep, DefaultChartWidth, DefaultChartHeight},
  };
  for (const auto& c : cases) {
    const TChartPicture picture =
        DrawComparisonChart(ComparisonChartOf(c.runs, TRateUnit::Tick), c.width, c.height);
    EXPECT_TRUE(MatchesReferencePicture(picture.image, c.name));
  }
}

TEST(ChartPictures, TheJumpRunsChartStaysAsItWas) {
  const TRunResults jumps = Fixture("x86-64-jumps.csv");
  for (const auto& [width, height, name] : {std::tuple{1200, 800, "render-jumps-1200x800"},
                                            std::tuple{900, 500, "render-jumps-900x500"}}) {
    const TChartPicture picture =
        DrawComparisonChart(TogetherChart(jumps, TRateUnit::Tick), width, height);
    EXPECT_TRUE(MatchesReferencePicture(picture.image, name));
  }
}

}  // namespace
}  // namespace trellion
