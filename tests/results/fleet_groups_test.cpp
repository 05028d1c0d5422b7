#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fleet/fleet_groups.h"

namespace trellion {
namespace {

// A made-up fleet's rows and the keys of their figures.
struct THandFleet {
  TFigureTable table;
  std::vector<TFleetRow> rows;

  // A figure of the series' first level ("x/level1"), a later level ("x/past_l1i"), a step
  // ("x/l1i/onset") or a chain's rate ("x/rate"), of a linear run by default.
  TFigureKey KeyOf(const std::string& name, const std::string& scope) {
    const std::size_t slash = name.find('/');
    TFigureKey key{scope, name.substr(0, slash), TFigureRole::Level, name.substr(slash + 1),
                   "bytes/cycle"};
    if (key.part == "rate") {
      key.role = TFigureRole::Rate;
      key.part.clear();
      key.unit = "cycles/jump";
    } else if (key.part.ends_with("/onset")) {
      key.role = TFigureRole::Step;
      key.part.erase(key.part.find('/'));
      key.unit = "bytes";
    }
    return key;
  }

  void Add(const std::string& host, const std::string& processor,
           const std::vector<std::pair<std::string, double>>& figures,
           const std::string& coreKind = "", const std::string& scope = "linear_128KB") {
    TFleetRow& row = rows.emplace_back();
    row.host = host;
    row.processor = processor;
    row.coreKind = coreKind;
    for (const auto& [name, value] : figures)
      row.figures.push_back({table.IdOf(KeyOf(name, scope)), value});
  }

  std::vector<std::string> Names(const TFleetGroup& group) const {
    std::vector<std::string> names;
    for (const TGroupFigure& figure : group.figures)
      names.push_back(FigureName(table.Key(figure.figure)));
    return names;
  }
};

TEST(FleetGroups, GroupByProcessorAndCoreKindInOrderOfTheirFirstRun) {
  THandFleet fleet;
  fleet.Add("a", "Alpha", {{"x/level1", 1}});
  fleet.Add("b", "Beta", {{"x/level1", 10}});
  fleet.Add("a", "Alpha", {{"x/level1", 3}, {"y/level1", 5}});
  fleet.Add("c", "Alpha", {{"x/level1", 2}}, "kind 1 of 2, IntelAtom");
  fleet.Add("d", "Alpha", {{"x/level1", 5}});
  const std::vector<TFleetGroup> groups = GroupFleet(fleet.rows, fleet.table);
  ASSERT_EQ(groups.size(), 3u);
  const std::vector<std::string> keys = DefaultGroupKeys();
  EXPECT_EQ(GroupName(groups[0], keys), "Alpha");
  EXPECT_EQ(groups[0].rows, (std::vector<int>{0, 2, 4}));
  EXPECT_EQ(groups[0].hosts, 2);
  EXPECT_EQ(GroupName(groups[1], keys), "Beta");
  EXPECT_EQ(GroupName(groups[2], keys), "Alpha (kind 1 of 2, IntelAtom)");
  ASSERT_EQ(groups[0].figures.size(), 2u);
  const TDistribution& x = groups[0].figures[0].distribution;
  EXPECT_EQ(fleet.Names(groups[0]), (std::vector<std::string>{"linear_128KB/x/level1/bytes_per_cycle",
                                                               "linear_128KB/y/level1/bytes_per_cycle"}));
  // 1, 3, 5: median 3; p10 at rank 0.2 = 1.4; p90 at rank 1.8 = 4.6; deviations 2, 0, 2.
  EXPECT_EQ(x.n, 3);
  EXPECT_DOUBLE_EQ(x.median, 3);
  EXPECT_DOUBLE_EQ(x.p10, 1.4);
  EXPECT_DOUBLE_EQ(x.p90, 4.6);
  EXPECT_DOUBLE_EQ(x.mad, 2);
  EXPECT_EQ(groups[0].figures[1].distribution.n, 1);
}

TEST(FleetGroups, GroupByAnyKeyTheRowsHave) {
  THandFleet fleet;
  fleet.Add("a", "Alpha", {{"x/level1", 1}});
  fleet.Add("b", "Alpha", {{"x/level1", 2}});
  fleet.Add("c", "Alpha", {{"x/level1", 3}});
  fleet.rows[0].provenance = {{"microcode", "0x10"}};
  fleet.rows[1].provenance = {{"microcode", "0x12"}};
  fleet.rows[2].provenance = {{"microcode", "0x10"}};
  const std::vector<std::string> keys = {"processor", "microcode"};
  const std::vector<TFleetGroup> groups = GroupFleet(fleet.rows, fleet.table, keys);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].rows, (std::vector<int>{0, 2}));
  EXPECT_EQ(GroupName(groups[0], keys), "Alpha (microcode 0x10)");
  EXPECT_EQ(GroupName(groups[1], keys), "Alpha (microcode 0x12)");
  // A row without the key groups apart, and says so.
  fleet.rows[2].provenance.clear();
  EXPECT_EQ(GroupName(GroupFleet(fleet.rows, fleet.table, keys)[2], keys),
            "Alpha (microcode unknown)");
}

TEST(FleetGroups, ListFiguresByScopeAndSeriesThenRatesLevelsAndSteps) {
  // A later run finds more levels and steps than the first: they go beside their series, and a
  // sweep's figures apart from a linear run's of the same series.
  THandFleet fleet;
  fleet.Add("a", "Alpha", {{"sub/l1i/onset", 1}, {"sub/level1", 1}, {"4-byte jumps/rate", 1}});
  fleet.Add("b", "Alpha",
            {{"sub/past_op_cache", 1}, {"sub/past_l1i", 1}, {"nop/level1", 1},
             {"4-byte jumps/op_cache/onset", 1}, {"sub/near_4KiB/onset", 1}});
  fleet.Add("c", "Alpha", {{"sub/level1", 1}}, "", "sweep_2MiB");
  const std::vector<TFleetGroup> groups = GroupFleet(fleet.rows, fleet.table);
  EXPECT_EQ(fleet.Names(groups.front()),
            (std::vector<std::string>{
                "linear_128KB/sub/level1/bytes_per_cycle",
                "linear_128KB/sub/past_op_cache/bytes_per_cycle",
                "linear_128KB/sub/past_l1i/bytes_per_cycle", "linear_128KB/sub/l1i/onset_bytes",
                "linear_128KB/sub/near_4KiB/onset_bytes",
                "linear_128KB/4-byte jumps/cycles_per_jump",
                "linear_128KB/4-byte jumps/op_cache/onset_bytes",
                "linear_128KB/nop/level1/bytes_per_cycle", "sweep_2MiB/sub/level1/bytes_per_cycle"}));
}

// A fleet where `planted` lies `by` from nine runs spread ±2 % about 100.
THandFleet PlantedFleet(double by) {
  THandFleet fleet;
  const double spread[] = {98, 99, 100, 101, 102, 100, 99, 101, 100};
  for (int i = 0; i < 9; ++i) {
    fleet.Add("n" + std::to_string(i), "Alpha",
              {{"x/level1", spread[i]}, {"x/past_l1i", spread[i] / 2}, {"x/l1i/onset", 1000}});
  }
  fleet.Add("planted", "Alpha", {{"x/level1", 100 * (1 + by)}, {"x/past_l1i", 50 * (1 + by)}});
  return fleet;
}

TEST(FleetGroups, FlagMainFiguresBeyondThePercentageAndTheRobustSpread) {
  struct {
    double by;
    double percent;
    bool all;
    int flagged;  // figures of the planted run
  } const cases[] = {
      {0.2, 10, false, 1},   // its first level only: the later level is not main
      {0.2, 10, true, 2},    // every figure
      {-0.15, 10, false, 1}, // below as well as above
      {0.08, 10, false, 0},  // within the percentage
      {0.2, 25, false, 0},
  };
  for (const auto& c : cases) {
    const THandFleet fleet = PlantedFleet(c.by);
    const std::vector<TFleetGroup> groups = GroupFleet(fleet.rows, fleet.table);
    const std::vector<TOutlier> outliers =
        FindOutliers(fleet.rows, fleet.table, groups, {c.percent, c.all});
    ASSERT_EQ(static_cast<int>(outliers.size()), c.flagged) << c.by << " " << c.percent;
    for (const TOutlier& outlier : outliers) {
      EXPECT_EQ(outlier.row, 9);
      EXPECT_NEAR(outlier.distance, c.by, 1e-9);
      EXPECT_DOUBLE_EQ(outlier.median, fleet.table.Key(outlier.figure).part == "level1" ? 100 : 50);
    }
  }
}

TEST(FleetGroups, LeaveAloneRunsWithinTheirGroupsOwnSpread) {
  // Runs that spread ±30 % as a rule: none is the odd one, though most lie past 10 %.
  THandFleet fleet;
  for (const double value : {70.0, 130.0, 75.0, 125.0, 100.0, 80.0, 120.0, 125.0}) {
    fleet.Add("n", "Alpha", {{"x/level1", value}});
  }
  const std::vector<TFleetGroup> groups = GroupFleet(fleet.rows, fleet.table);
  EXPECT_TRUE(FindOutliers(fleet.rows, fleet.table, groups, {10, false}).empty());
  // Nor is a figure judged that fewer than three runs have, or whose median is 0.
  THandFleet few;
  few.Add("a", "Beta", {{"x/level1", 1}, {"y/level1", 0}});
  few.Add("b", "Beta", {{"x/level1", 9}, {"y/level1", 0}});
  few.Add("c", "Beta", {{"y/level1", 5}});
  EXPECT_TRUE(FindOutliers(few.rows, few.table, GroupFleet(few.rows, few.table), {10, true}).empty());
  // Three are enough.
  few.Add("d", "Beta", {{"x/level1", 1}});
  const std::vector<TOutlier> ofThree =
      FindOutliers(few.rows, few.table, GroupFleet(few.rows, few.table), {10, false});
  ASSERT_EQ(ofThree.size(), 1u);
  EXPECT_EQ(ofThree[0].row, 1);
  EXPECT_DOUBLE_EQ(ofThree[0].distance, 8);
}

}  // namespace
}  // namespace trellion
