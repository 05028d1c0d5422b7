#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fleet/fleet_groups.h"

namespace trellion {
namespace {

// A row made by hand: one figure per (metric, value).
TFleetRow HandRow(const std::string& host, const std::string& processor,
                  const std::vector<std::pair<std::string, double>>& figures,
                  const std::string& coreKind = "") {
  TFleetRow row;
  row.host = host;
  row.processor = processor;
  row.coreKind = coreKind;
  for (const auto& [metric, value] : figures)
    row.figures.push_back({metric, "bytes/cycle", value, true});
  return row;
}

TEST(FleetGroups, GroupByProcessorAndCoreKindInOrderOfTheirFirstRun) {
  const std::vector<TFleetRow> rows = {
      HandRow("a", "Alpha", {{"x", 1}}),
      HandRow("b", "Beta", {{"x", 10}}),
      HandRow("a", "Alpha", {{"x", 3}, {"y", 5}}),
      HandRow("c", "Alpha", {{"x", 2}}, "kind 1 of 2, IntelAtom"),
      HandRow("d", "Alpha", {{"x", 5}}),
  };
  const std::vector<TFleetGroup> groups = GroupFleet(rows);
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(GroupName(groups[0]), "Alpha");
  EXPECT_EQ(groups[0].rows, (std::vector<int>{0, 2, 4}));
  EXPECT_EQ(groups[0].hosts, 2);
  EXPECT_EQ(GroupName(groups[1]), "Beta");
  EXPECT_EQ(GroupName(groups[2]), "Alpha (kind 1 of 2, IntelAtom)");
  ASSERT_EQ(groups[0].figures.size(), 2u);
  const TGroupFigure& x = groups[0].figures[0];
  EXPECT_EQ(x.metric, "x");
  // 1, 3, 5: median 3; p10 at rank 0.2 = 1.4; p90 at rank 1.8 = 4.6.
  EXPECT_EQ(x.distribution.n, 3);
  EXPECT_DOUBLE_EQ(x.distribution.median, 3);
  EXPECT_DOUBLE_EQ(x.distribution.p10, 1.4);
  EXPECT_DOUBLE_EQ(x.distribution.p90, 4.6);
  EXPECT_EQ(groups[0].figures[1].metric, "y");
  EXPECT_EQ(groups[0].figures[1].distribution.n, 1);
}

TEST(FleetGroups, ListFiguresBySeriesThenLevelsInNumberOrderBeforeSteps) {
  // A later run finds more levels and steps than the first: they go beside their series.
  const std::vector<TFleetRow> rows = {
      HandRow("a", "Alpha",
              {{"sub/op_cache/onset_instructions", 1},
               {"sub/level1/bytes_per_cycle", 1},
               {"4-byte jumps/cycles_per_jump", 1}}),
      HandRow("b", "Alpha",
              {{"sub/level10/bytes_per_cycle", 1},
               {"sub/level2/bytes_per_cycle", 1},
               {"nop/level1/bytes_per_cycle", 1},
               {"4-byte jumps/op_cache/onset_jumps", 1},
               {"sub/near_4KiB/onset_bytes", 1}}),
  };
  const std::vector<TFleetGroup> groups = GroupFleet(rows);
  std::vector<std::string> metrics;
  for (const TGroupFigure& figure : groups.front().figures) {
    metrics.push_back(figure.metric);
  }
  EXPECT_EQ(metrics, (std::vector<std::string>{
                         "sub/level1/bytes_per_cycle", "sub/level2/bytes_per_cycle",
                         "sub/level10/bytes_per_cycle", "sub/op_cache/onset_instructions",
                         "sub/near_4KiB/onset_bytes", "4-byte jumps/cycles_per_jump",
                         "4-byte jumps/op_cache/onset_jumps", "nop/level1/bytes_per_cycle"}));
}

TEST(FleetGroups, FlagFiguresBeyondTheLimitWhereEnoughRunsHaveThem) {
  const std::vector<TFleetRow> rows = {
      HandRow("a", "Alpha", {{"x", 100}, {"y", 1}, {"zero", 0}}),
      HandRow("b", "Alpha", {{"x", 108}, {"y", 2}, {"zero", 0}}),
      HandRow("c", "Alpha", {{"x", 120}, {"zero", 5}}),  // x 20 % above the median of 100
      HandRow("d", "Alpha", {{"x", 85}}),                // x 15 % below
      HandRow("e", "Alpha", {{"x", 100}}),
      HandRow("f", "Beta", {{"x", 1}}),  // a group of one is never judged
      HandRow("g", "Beta", {{"x", 9}}),  // nor one of two, where neither is the odd one
  };
  const std::vector<TFleetGroup> groups = GroupFleet(rows);
  // y is had by two runs only, and zero's median is 0.
  const std::vector<TOutlier> at10 = FindOutliers(rows, groups, 10);
  ASSERT_EQ(at10.size(), 2u);
  EXPECT_EQ(at10[0].row, 2);
  EXPECT_EQ(at10[0].metric, "x");
  EXPECT_DOUBLE_EQ(at10[0].median, 100);
  EXPECT_DOUBLE_EQ(at10[0].distance, 0.2);
  EXPECT_EQ(at10[1].row, 3);
  EXPECT_DOUBLE_EQ(at10[1].distance, -0.15);
  // The limit itself is not beyond it.
  const std::vector<TOutlier> at15 = FindOutliers(rows, groups, 15);
  ASSERT_EQ(at15.size(), 1u);
  EXPECT_EQ(at15[0].row, 2);
  EXPECT_TRUE(FindOutliers(rows, groups, 25).empty());

  // Three runs are enough to judge.
  const std::vector<TFleetRow> three = {
      HandRow("a", "Gamma", {{"x", 100}}),
      HandRow("b", "Gamma", {{"x", 100}}),
      HandRow("c", "Gamma", {{"x", 150}}),
  };
  const std::vector<TOutlier> ofThree = FindOutliers(three, GroupFleet(three), 10);
  ASSERT_EQ(ofThree.size(), 1u);
  EXPECT_EQ(ofThree[0].row, 2);
  EXPECT_DOUBLE_EQ(ofThree[0].distance, 0.5);
}

}  // namespace
}  // namespace trellion
