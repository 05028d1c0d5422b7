#include "fleet/fleet_baseline.h"

#include <cmath>
#include <map>
#include <set>
#include <string_view>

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

}  // namespace

bool Moved(const TFigureShift& shift, double percent) {
  return IsMainFigure(shift.key) && shift.beyondSpread && std::abs(shift.change) * 100 > percent;
}

std::vector<TFigureShift> CompareFleets(const TFleet& now, const std::vector<TFleetGroup>& nowGroups,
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
      shifts.push_back({GroupName(group, keys), key, a, b, (a.median - b.median) / std::abs(b.median),
                        Outside(a.median, b) && Outside(b.median, a)});
    }
  }
  return shifts;
}

std::vector<std::string> MissingRuns(const std::vector<TFleetRow>& rows, int expectedHosts,
                                     const std::vector<std::string>& expectedNames) {
  std::set<std::string> hosts, tasks;
  for (const TFleetRow& row : rows) {
    hosts.insert(row.host);
    if (std::string task = TaskOf(row); !task.empty()) tasks.insert(task);
  }
  std::vector<std::string> missing;
  for (const std::string& name : expectedNames) {
    if (!hosts.count(name)) missing.push_back("host " + name);
  }
  if (expectedNames.empty() && static_cast<int>(hosts.size()) < expectedHosts) {
    if (!tasks.empty()) {
      for (int task = 0; task < expectedHosts; ++task) {
        if (!tasks.count(std::to_string(task))) missing.push_back("task " + std::to_string(task));
      }
    }
    if (missing.empty()) {
      missing.push_back(std::to_string(expectedHosts - static_cast<int>(hosts.size())) + " of " +
                        std::to_string(expectedHosts) + " hosts");
    }
  }
  return missing;
}

}  // namespace trellion
