#pragma once

#include <string>
#include <vector>

#include "fleet/distribution.h"
#include "fleet/fleet_row.h"

namespace trellion {

// How far from its group's median, as a percentage, a run's figure may lie before it is flagged.
constexpr double DefaultOutlierPercent = 10;

// One figure over the runs of a group that have it.
struct TGroupFigure {
  std::string metric;
  std::string unit;
  bool main = false;
  TDistribution distribution;
};

// The runs of one processor model on one kind of core.
struct TFleetGroup {
  std::string processor;
  std::string coreKind;   // empty where the machines have one kind
  std::vector<int> rows;  // into the fleet's rows, in their order
  int hosts = 0;          // distinct host names among them
  // By series, in the order the series first come; in each, its rate or levels, then its steps,
  // each in the order of its number.
  std::vector<TGroupFigure> figures;
};

// "AMD EPYC 7763 64-Core Processor" or "Intel(R) Core(TM) i7-12700 (kind 1 of 2, IntelAtom)".
std::string GroupName(const TFleetGroup& group);

// The rows grouped by processor brand and kind of core, in the order each group's first row
// comes, with every figure's distribution over the group's runs.
std::vector<TFleetGroup> GroupFleet(const std::vector<TFleetRow>& rows);

// A figure of a run further from its group's median than the limit allows.
struct TOutlier {
  int row = 0;
  std::string metric;
  std::string unit;
  double value = 0;
  double median = 0;
  double distance = 0;  // (value - median) / median: +0.25 for 25 % above
};

// The figures of each group's runs more than `percent` from the group's median, by row, then in
// the row's order of figures. A figure is judged only where at least OutlierJudgedRuns runs of
// the group have it, since between two runs neither is the odd one; and not where its median is
// 0, from which no distance is a percentage.
constexpr int OutlierJudgedRuns = 3;
std::vector<TOutlier> FindOutliers(const std::vector<TFleetRow>& rows,
                                   const std::vector<TFleetGroup>& groups, double percent);

}  // namespace trellion
