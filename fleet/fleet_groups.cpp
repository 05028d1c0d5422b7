#include "fleet/fleet_groups.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstdlib>
#include <map>
#include <set>
#include <string_view>
#include <utility>

namespace trellion {
namespace {

// A group's figures in the order its runs first list them, each with the values of its runs.
struct TFigureValues {
  std::string unit;
  bool main = false;
  std::vector<double> values;
};

// Where a figure stands in its group's list: with its series (in the order the series first
// come), its rate or levels (in the order of their numbers) before its steps.
struct TFigurePlace {
  std::size_t series = 0;
  int part = 0;    // 0: a rate of the whole series, 1: a level, 2: a step
  int number = 0;  // of a level

  auto operator<=>(const TFigurePlace&) const = default;
};

TFigurePlace PlaceOf(const std::string& metric, std::map<std::string, std::size_t>& seriesOrder) {
  const std::size_t slash = metric.find('/');
  const std::string series = metric.substr(0, slash);
  TFigurePlace place{seriesOrder.try_emplace(series, seriesOrder.size()).first->second, 0, 0};
  const std::string middle =
      slash == std::string::npos
          ? ""
          : metric.substr(slash + 1, metric.find('/', slash + 1) - slash - 1);
  const std::string_view level = "level";
  if (middle.rfind(level, 0) == 0 && middle.size() > level.size()) {
    place.part = 1;
    place.number = std::atoi(middle.c_str() + level.size());
  }
  // Steps keep the order their runs list them in.
  if (metric.find("/onset_") != std::string::npos) place.part = 2;
  return place;
}

// The metrics in their places.
void SortByPlace(std::vector<std::string>& metrics) {
  std::map<std::string, std::size_t> seriesOrder;
  std::vector<std::pair<TFigurePlace, std::string>> placed;
  for (std::string& metric : metrics)
    placed.emplace_back(PlaceOf(metric, seriesOrder), std::move(metric));
  std::stable_sort(placed.begin(), placed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  metrics.clear();
  for (auto& [place, metric] : placed) metrics.push_back(std::move(metric));
}

std::vector<TGroupFigure> GroupFigures(const std::vector<TFleetRow>& rows,
                                       const std::vector<int>& members) {
  std::vector<std::string> order;
  std::map<std::string, TFigureValues> byMetric;
  for (const int r : members) {
    for (const TFleetFigure& figure : rows[r].figures) {
      auto [it, added] =
          byMetric.try_emplace(figure.metric, TFigureValues{figure.unit, figure.main, {}});
      if (added) order.push_back(figure.metric);
      it->second.values.push_back(figure.value);
    }
  }
  SortByPlace(order);
  std::vector<TGroupFigure> figures;
  for (const std::string& metric : order) {
    TFigureValues& values = byMetric[metric];
    figures.push_back({metric, values.unit, values.main, DistributionOf(std::move(values.values))});
  }
  return figures;
}

int HostCount(const std::vector<TFleetRow>& rows, const std::vector<int>& members) {
  std::set<std::string> hosts;
  for (const int r : members) hosts.insert(rows[r].host);
  return static_cast<int>(hosts.size());
}

}  // namespace

std::string GroupName(const TFleetGroup& group) {
  const std::string processor = group.processor.empty() ? "unknown processor" : group.processor;
  return group.coreKind.empty() ? processor : processor + " (" + group.coreKind + ")";
}

std::vector<TFleetGroup> GroupFleet(const std::vector<TFleetRow>& rows) {
  std::vector<TFleetGroup> groups;
  std::map<std::pair<std::string, std::string>, std::size_t> index;
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const auto key = std::make_pair(rows[r].processor, rows[r].coreKind);
    auto [it, added] = index.try_emplace(key, groups.size());
    if (added) groups.push_back({key.first, key.second, {}, 0, {}});
    groups[it->second].rows.push_back(r);
  }
  for (TFleetGroup& group : groups) {
    group.hosts = HostCount(rows, group.rows);
    group.figures = GroupFigures(rows, group.rows);
  }
  return groups;
}

std::vector<TOutlier> FindOutliers(const std::vector<TFleetRow>& rows,
                                   const std::vector<TFleetGroup>& groups, double percent) {
  std::vector<TOutlier> outliers;
  for (const TFleetGroup& group : groups) {
    std::map<std::string, const TDistribution*> judged;
    for (const TGroupFigure& figure : group.figures) {
      if (figure.distribution.n >= OutlierJudgedRuns && figure.distribution.median != 0) {
        judged[figure.metric] = &figure.distribution;
      }
    }
    for (const int r : group.rows) {
      for (const TFleetFigure& figure : rows[r].figures) {
        const auto it = judged.find(figure.metric);
        if (it == judged.end()) continue;
        const double median = it->second->median;
        const double distance = (figure.value - median) / std::abs(median);
        if (std::abs(distance) * 100 > percent) {
          outliers.push_back({r, figure.metric, figure.unit, figure.value, median, distance});
        }
      }
    }
  }
  std::stable_sort(outliers.begin(), outliers.end(),
                   [](const TOutlier& a, const TOutlier& b) { return a.row < b.row; });
  return outliers;
}

}  // namespace trellion
