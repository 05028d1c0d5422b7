#include "fleet/fleet_groups.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <utility>

namespace trellion {
namespace {

// Where a figure stands in its group's list.
using TFigurePlace = std::tuple<std::size_t, std::size_t, TFigureRole, bool, std::size_t>;

std::vector<TGroupFigure> GroupFigures(const std::vector<TFleetRow>& rows,
                                       const TFigureTable& table, const std::vector<int>& members) {
  std::map<int, std::vector<double>> values;
  std::vector<int> order;  // figures in the order the runs first list them
  for (const int r : members) {
    for (const TRunFigure& figure : rows[r].figures) {
      auto [it, added] = values.try_emplace(figure.figure);
      if (added) order.push_back(figure.figure);
      it->second.push_back(figure.value);
    }
  }
  std::map<std::string, std::size_t> scopes, series;
  std::vector<std::pair<TFigurePlace, int>> placed;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const TFigureKey& key = table.Key(order[i]);
    placed.emplace_back(TFigurePlace{scopes.try_emplace(key.scope, scopes.size()).first->second,
                                     series.try_emplace(key.series, series.size()).first->second,
                                     key.role, !IsMainFigure(key), i},
                        order[i]);
  }
  std::sort(placed.begin(), placed.end());
  std::vector<TGroupFigure> figures;
  for (const auto& [place, figure] : placed) {
    figures.push_back({figure, DistributionOf(std::move(values[figure]))});
  }
  return figures;
}

int HostCount(const std::vector<TFleetRow>& rows, const std::vector<int>& members) {
  std::set<std::string> hosts;
  for (const int r : members) hosts.insert(rows[r].host);
  return static_cast<int>(hosts.size());
}

// Whether `value` lies beyond the rule from a figure's distribution.
bool BeyondRule(double value, const TDistribution& d, double percent) {
  const double off = std::abs(value - d.median);
  return off * 100 > percent * std::abs(d.median) && off > OutlierRobustScore * 1.4826 * d.mad;
}

}  // namespace

std::vector<std::string> DefaultGroupKeys() {
  return {"processor", "core_kind"};
}

std::string GroupName(const TFleetGroup& group, const std::vector<std::string>& keys) {
  std::string first, rest;
  for (std::size_t i = 0; i < keys.size() && i < group.values.size(); ++i) {
    const std::string& value = group.values[i];
    if (i == 0) {
      first = !value.empty() ? value : "unknown " + keys[i];
    } else if (keys[i] == "core_kind") {
      if (!value.empty()) rest += (rest.empty() ? "" : ", ") + value;
    } else {
      rest += (rest.empty() ? "" : ", ") + keys[i] + " " + (value.empty() ? "unknown" : value);
    }
  }
  return rest.empty() ? first : first + " (" + rest + ")";
}

std::vector<TFleetGroup> GroupFleet(const std::vector<TFleetRow>& rows, const TFigureTable& table,
                                    const std::vector<std::string>& keys) {
  std::vector<TFleetGroup> groups;
  std::map<std::vector<std::string>, std::size_t> index;
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    std::vector<std::string> values;
    for (const std::string& key : keys) values.push_back(RowLabel(rows[r], key));
    auto [it, added] = index.try_emplace(values, groups.size());
    if (added) groups.push_back({std::move(values), {}, 0, {}});
    groups[it->second].rows.push_back(r);
  }
  for (TFleetGroup& group : groups) {
    group.hosts = HostCount(rows, group.rows);
    group.figures = GroupFigures(rows, table, group.rows);
  }
  return groups;
}

std::vector<TOutlier> FindOutliers(const std::vector<TFleetRow>& rows, const TFigureTable& table,
                                   const std::vector<TFleetGroup>& groups,
                                   const TOutlierRule& rule) {
  std::vector<TOutlier> outliers;
  for (const TFleetGroup& group : groups) {
    std::map<int, const TDistribution*> judged;
    for (const TGroupFigure& figure : group.figures) {
      const TDistribution& d = figure.distribution;
      if (d.n >= OutlierJudgedRuns && d.median != 0 &&
          (rule.allFigures || IsMainFigure(table.Key(figure.figure)))) {
        judged[figure.figure] = &d;
      }
    }
    for (const int r : group.rows) {
      for (const TRunFigure& figure : rows[r].figures) {
        const auto it = judged.find(figure.figure);
        if (it == judged.end() || !BeyondRule(figure.value, *it->second, rule.percent)) continue;
        const double median = it->second->median;
        outliers.push_back(
            {r, figure.figure, figure.value, median, (figure.value - median) / std::abs(median)});
      }
    }
  }
  std::stable_sort(outliers.begin(), outliers.end(),
                   [](const TOutlier& a, const TOutlier& b) { return a.row < b.row; });
  return outliers;
}

}  // namespace trellion
