#include "fleet/fleet_baseline.h"

#include <cmath>
#include <map>
#include <set>
#include <string_view>
#include <utility>

namespace trellion {
namespace {

bool Outside(double value, const TDistribution& d) {
  return value < d.p10 || value > d.p90;
}

// The scheduler's number of a row's task, where it gives one.
std::string TaskOf(const TFleetRow& row) {
  for (const char* key : {"slurm_array_task_id", "slurm_task", "kubernetes_index"}) {
    if (std::string task = RowLabel(row, key); !task.empty()) return task;
  }
  return "";
}

// Where a row's run ran: the node its scheduler names, else its host name (a pod's host name is
// the pod's own, and nodes that share a machine share its name).
std::string PlaceOf(const TFleetRow& row) {
  for (const char* key : {"kubernetes_node", "slurm_node"}) {
    if (std::string node = RowLabel(row, key); !node.empty()) return node;
  }
  return row.host;
}

// For each host, the kinds of run the other hosts made and it did not, as "the jumps run of host
// n2": a host whose sweep came back without its jump run is as short as one that sent nothing.
std::vector<std::string> MissingKinds(const std::vector<TFleetRow>& rows) {
  std::map<std::string, std::set<std::string>> kindsByPlace;
  std::set<std::string> kinds;
  for (const TFleetRow& row : rows) {
    kindsByPlace[PlaceOf(row)].insert(row.runKind);
    kinds.insert(row.runKind);
  }
  std::vector<std::string> missing;
  for (const auto& [place, made] : kindsByPlace) {
    for (const std::string& kind : kinds) {
      if (!made.count(kind)) missing.push_back("the " + kind + " run of host " + place);
    }
  }
  return missing;
}

}  // namespace

bool Moved(const TFigureShift& shift, double percent) {
  return IsMainFigure(shift.key) && shift.beyondSpread && std::abs(shift.change) * 100 > percent;
}

std::vector<TFigureShift> CompareFleets(const TFleet& now,
                                        const std::vector<TFleetGroup>& nowGroups,
                                        const TFleet& before,
                                        const std::vector<TFleetGroup>& beforeGroups,
                                        const std::vector<std::string>& keys) {
  std::map<std::vector<std::string>, const TFleetGroup*> baseline;
  for (const TFleetGroup& group : beforeGroups) baseline[group.values] = &group;
  std::vector<TFigureShift> shifts;
  for (const TFleetGroup& group : nowGroups) {
    const auto match = baseline.find(group.values);
    if (match == baseline.end()) continue;
    std::map<TFigureKey, const TDistribution*> was;
    for (const TGroupFigure& figure : match->second->figures) {
      if (figure.distribution.median != 0) {
        was[before.figures.Key(figure.figure)] = &figure.distribution;
      }
    }
    for (const TGroupFigure& figure : group.figures) {
      const TFigureKey& key = now.figures.Key(figure.figure);
      const auto then = was.find(key);
      if (then == was.end()) continue;
      const TDistribution& a = figure.distribution;
      const TDistribution& b = *then->second;
      shifts.push_back({GroupName(group, keys), key, a, b,
                        (a.median - b.median) / std::abs(b.median),
                        Outside(a.median, b) && Outside(b.median, a)});
    }
  }
  return shifts;
}

std::vector<std::string> MissingRuns(const std::vector<TFleetRow>& rows, int expectedHosts,
                                     const std::vector<std::string>& expectedNames) {
  std::set<std::string> places, tasks;
  for (const TFleetRow& row : rows) {
    places.insert(PlaceOf(row));
    if (std::string task = TaskOf(row); !task.empty()) tasks.insert(task);
  }
  std::vector<std::string> missing;
  for (const std::string& name : expectedNames) {
    if (!places.count(name)) missing.push_back("host " + name);
  }
  const int found = static_cast<int>(places.size());
  if (expectedNames.empty() && found < expectedHosts) {
    if (!tasks.empty()) {
      for (int task = 0; task < expectedHosts; ++task) {
        if (!tasks.count(std::to_string(task))) missing.push_back("task " + std::to_string(task));
      }
    }
    if (missing.empty()) {
      missing.push_back(std::to_string(expectedHosts - found) + " of " +
                        std::to_string(expectedHosts) + " hosts");
    }
  }
  for (std::string& kind : MissingKinds(rows)) missing.push_back(std::move(kind));
  return missing;
}

}  // namespace trellion
