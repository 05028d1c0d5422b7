#include "view/explorer_export.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "results/run_kind.h"
#include "tests/view/explorer_fixtures.h"

namespace trellion {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The zoomed range's points of every drawn curve, each once, with its value as drawn; labels
// that hold a comma or a quote are quoted.
TEST(ShownDataCsv, HoldsThePointsOfTheSizesShownAsDrawn) {
  const std::vector<TExplorerRun> runs = {{"plain", SweepRun()},
                                          {"with, \"quotes\"", Slowed(SweepRun(), 2)}};
  const struct {
    const char* name;
    TExplorerView view;
  } cases[] = {
      {"every size", {}},
      {"zoomed, one series hidden", {.window = TSizeWindow{14, 16}, .seriesHidden = {true}}},
  };
  for (const auto& c : cases) {
    const TExplorerPicture picture = DrawExplorer(runs, c.view, 1200, 800);
    const std::vector<std::string> lines = Lines(ShownDataCsv(runs, c.view, picture));
    ASSERT_FALSE(lines.empty()) << c.name;
    EXPECT_EQ(lines[0], "run,series,size,size_unit,value,value_unit,spread,passes_disagree");
    std::size_t expected = 0;
    for (std::size_t p = 0; p < picture.lines.panels.size(); ++p) {
      for (const TExplorerLine& line : picture.lines.panels[p].lines) {
        for (const TChartPoint& point : line.points) {
          const double log2Size = std::log2(point.size);
          expected += log2Size >= picture.plotShown[p].log2Lowest - 1e-9 &&
                      log2Size <= picture.plotShown[p].log2Highest + 1e-9;
        }
      }
    }
    EXPECT_EQ(lines.size() - 1, expected) << c.name;
    const TExplorerLine& first = picture.lines.panels[0].lines[1];
    std::size_t i = 0;
    while (std::log2(first.points[i].size) < picture.plotShown[0].log2Lowest - 1e-9) ++i;
    std::ostringstream row;
    const std::string series = PatternSeries.name(first.series);
    const bool comma = series.find(',') != std::string::npos;
    row << "\"with, \"\"quotes\"\"\"," << (comma ? "\"" + series + "\"" : series) << ",";
    bool found = false;
    for (const std::string& line : lines) {
      if (line.rfind(row.str(), 0) != 0) continue;
      std::istringstream fields(line.substr(row.str().size()));
      double size = 0, value = 0;
      std::string unit, valueUnit;
      char comma = 0;
      fields >> size >> comma;
      std::getline(fields, unit, ',');
      fields >> value;
      EXPECT_EQ(unit, "bytes") << c.name;
      EXPECT_EQ(size, first.points[i].size) << c.name;
      EXPECT_EQ(value, first.points[i].rate) << c.name;
      found = true;
      break;
    }
    EXPECT_TRUE(found) << c.name << ": no row starting " << row.str();
  }
}

}  // namespace
}  // namespace trellion
