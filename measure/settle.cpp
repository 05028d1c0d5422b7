#include "measure/settle.h"

#include <algorithm>
#include <chrono>

#include "measure/result_store.h"

namespace trellion {
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  if (values.size() % 2 == 1) return *middle;
  return (*middle + *std::max_element(values.begin(), middle)) / 2;
}

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

TPassRule TPassRule::Settling(int maxPasses) {
  TPassRule rule(maxPasses);
  rule.settle = true;
  return rule;
}

TTickSeries BestCounts(std::span<const TTickSeries> passes) {
  TTickSeries best = passes.empty() ? TTickSeries() : passes.front();
  for (const TTickSeries& pass : passes.subspan(std::min<std::size_t>(1, passes.size()))) {
    for (std::size_t i = 0; i < best.size() && i < pass.size(); ++i) {
      if (best[i] == 0 || (pass[i] != 0 && pass[i] < best[i])) best[i] = pass[i];
    }
  }
  return best;
}

double PassExcess(const TTickSeries& pass, const TTickSeries& best) {
  std::vector<double> excess;
  for (std::size_t i = 0; i < pass.size() && i < best.size(); ++i) {
    if (best[i] > 0 && pass[i] > 0) excess.push_back(double(pass[i]) / best[i] - 1);
  }
  return Median(std::move(excess));
}

std::vector<double> SampleSpreads(std::span<const TTickSeries> passes) {
  const std::size_t samples = passes.empty() ? 0 : passes.front().size();
  std::vector<double> spreads(samples, 0);
  for (std::size_t i = 0; i < samples; ++i) {
    std::uint32_t best = 0, second = 0;
    for (const TTickSeries& pass : passes) {
      const std::uint32_t count = i < pass.size() ? pass[i] : 0;
      if (count == 0) continue;
      if (best == 0 || count < best) {
        second = best;
        best = count;
      } else if (second == 0 || count < second) {
        second = count;
      }
    }
    if (second > 0) spreads[i] = double(second) / best - 1;
  }
  return spreads;
}

int UndisturbedPasses(std::span<const TTickSeries> passes) {
  const TTickSeries best = BestCounts(passes);
  return static_cast<int>(std::count_if(passes.begin(), passes.end(), [&](const auto& pass) {
    return PassExcess(pass, best) <= UndisturbedExcess;
  }));
}

bool NeedsAnotherPass(const TPassRule& rule, std::span<const TTickSeries> passes,
                      double firstSeconds, double allSeconds) {
  const int made = static_cast<int>(passes.size());
  if (!rule.settle) return made < rule.passes;
  if (made < SettledPasses) return made < rule.passes;
  if (made >= rule.passes || allSeconds >= MaxSettlingTimeFactor * firstSeconds) return false;
  return UndisturbedPasses(passes) < SettledPasses;
}

std::optional<TSteadiness> SteadinessOf(const TResultStore& store) {
  TSteadiness steadiness;
  std::vector<double> disturbed;
  int samples = 0, unsteady = 0;
  bool any = false;
  steadiness.settled = true;
  for (int k = 0; k < PatternCount; ++k) {
    if (!store.measured[k]) continue;
    const std::vector<TTickSeries>& passes = store.passes[k];
    if (passes.empty()) return std::nullopt;
    any = true;
    const TTickSeries best = BestCounts(passes);
    int undisturbed = 0;
    for (const TTickSeries& pass : passes) {
      const double excess = PassExcess(pass, best);
      if (excess <= UndisturbedExcess) {
        ++undisturbed;
      } else {
        disturbed.push_back(excess);
      }
    }
    steadiness.passes += static_cast<int>(passes.size());
    steadiness.undisturbed += undisturbed;
    steadiness.settled = steadiness.settled && undisturbed >= SettledPasses;
    for (const double spread : SampleSpreads(passes)) {
      ++samples;
      if (spread > UnsteadySpread) ++unsteady;
    }
  }
  if (!any) return std::nullopt;
  steadiness.disturbedExcess = Median(std::move(disturbed));
  steadiness.unsteadyShare = samples > 0 ? double(unsteady) / samples : 0;
  return steadiness;
}

}  // namespace trellion
