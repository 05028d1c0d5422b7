#pragma once

#include <string>
#include <vector>

#include "fleet/distribution.h"
#include "fleet/fleet_row.h"

namespace trellion {

// How far from its group's median, as a percentage, a run's figure may lie before it is flagged.
constexpr double DefaultOutlierPercent = 10;
// How far, in robust standard deviations (1.4826 x the median absolute deviation, which is the
// standard deviation for normal noise), a flagged figure must also lie: Iglewicz and Hoaglin's
// cut for their modified z-score. A group whose runs mostly spread wider than the percentage
// flags only its stragglers.
constexpr double OutlierRobustScore = 3.5;
// A figure is judged only where this many runs of the group have it: between two runs neither is
// the odd one.
constexpr int OutlierJudgedRuns = 3;

// The keys runs are grouped by unless told otherwise.
std::vector<std::string> DefaultGroupKeys();

// One figure over the runs of a group that have it.
struct TGroupFigure {
  int figure = 0;  // in the fleet's table
  TDistribution distribution;
};

// The runs alike in every grouping key.
struct TFleetGroup {
  std::vector<std::string> values;  // one per grouping key; empty where the runs have none
  std::vector<int> rows;            // into the fleet's rows, in their order
  int hosts = 0;                    // distinct host names among them
  // By scope and series, in the order each first comes; in each, its rate, its levels (the first
  // first) and its steps.
  std::vector<TGroupFigure> figures;
};

// The group's values as a title: "AMD EPYC 7763 64-Core Processor",
// "Intel(R) Core(TM) i7-12700 (kind 1 of 2, IntelAtom)", "Alpha 9000 (microcode 0xa201025)".
std::string GroupName(const TFleetGroup& group, const std::vector<std::string>& keys);

// The rows grouped by the values of `keys`, in the order each group's first row comes, with every
// figure's distribution over the group's runs that have it.
std::vector<TFleetGroup> GroupFleet(const std::vector<TFleetRow>& rows, const TFigureTable& table,
                                    const std::vector<std::string>& keys = DefaultGroupKeys());

// Which figures are judged and how far they may lie.
struct TOutlierRule {
  double percent = DefaultOutlierPercent;
  bool allFigures = false;  // every figure, not the main ones only
};

// A figure of a run further from its group's median than the rule allows.
struct TOutlier {
  int row = 0;
  int figure = 0;  // in the fleet's table
  double value = 0;
  double median = 0;
  double distance = 0;  // (value - median) / median: +0.25 for 25 % above
};

// The figures of each group's runs more than rule.percent from the group's median and more than
// OutlierRobustScore robust deviations from it, by row, then in the row's order of figures. Not
// judged: a figure fewer than OutlierJudgedRuns runs of the group have, one whose median is 0
// (from which no distance is a percentage), and, unless rule.allFigures, one not main.
std::vector<TOutlier> FindOutliers(const std::vector<TFleetRow>& rows, const TFigureTable& table,
                                   const std::vector<TFleetGroup>& groups,
                                   const TOutlierRule& rule);

}  // namespace trellion
