#pragma once

#include <string>
#include <vector>

#include "fleet/fleet.h"
#include "fleet/fleet_groups.h"

namespace trellion {

// A figure of a group present in both fleets: its median now and in the baseline.
struct TFigureShift {
  std::string group;  // GroupName
  TFigureKey key;
  TDistribution now, before;
  double change = 0;  // (now - before) / before: +0.05 for 5 % higher
  // Whether each fleet's median lies outside the other's 10th to 90th percentile, so that the
  // change is more than either fleet's own spread.
  bool beyondSpread = false;
};

// Whether a main figure's median moved more than `percent` and beyond both fleets' spread.
bool Moved(const TFigureShift& shift, double percent);

// Each figure of each group found in both fleets (alike in every grouping key), in the order of
// the groups and figures of `now`. A baseline figure whose median is 0 has no change and is left
// out.
std::vector<TFigureShift> CompareFleets(const TFleet& now,
                                        const std::vector<TFleetGroup>& nowGroups,
                                        const TFleet& before,
                                        const std::vector<TFleetGroup>& beforeGroups,
                                        const std::vector<std::string>& keys);

// What --expect finds missing: the expected hosts with no run (a run's host is the node its
// scheduler names, else its host name), or, given a count of hosts, the tasks without a run where
// the runs carry a scheduler's task number (from 0), else how many hosts are short; then each
// host without a kind of run (sweep, jumps, linear) that another host made, as "the jumps run of
// host n2".
std::vector<std::string> MissingRuns(const std::vector<TFleetRow>& rows, int expectedHosts,
                                     const std::vector<std::string>& expectedNames);

}  // namespace trellion
