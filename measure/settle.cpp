#include "measure/settle.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "measure/result_store.h"

namespace trellion {
double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void SpinSeconds(double seconds) {
  const double until = SteadySeconds() + seconds;
  while (SteadySeconds() < until) {
  }
}

TPassRule TPassRule::Settling(int maxPasses, double minSeconds) {
  TPassRule rule(maxPasses);
  rule.settle = true;
  rule.minSeconds = minSeconds;
  rule.order = TPassOrder::RoundRobin;
  return rule;
}

double TPassRule::RoundSeconds() const {
  return settle ? minSeconds / PacedRoundsPerSpan : 0;
}

double ApartSeconds(double minSeconds) {
  return std::min(SpreadApartSeconds, minSeconds);
}

namespace {

bool Undisturbed(double excess) {
  return WithinBound(excess, UndisturbedExcess);
}

double Middle(const TPassTime& time) {
  return (time.start + time.end) / 2;
}

}  // namespace

TTickSeries BestCounts(std::span<const TTickSeries> passes) {
  TTickSeries best = passes.empty() ? TTickSeries() : passes.front();
  for (const TTickSeries& pass : passes.subspan(std::min<std::size_t>(1, passes.size()))) {
    for (std::size_t i = 0; i < best.size() && i < pass.size(); ++i) {
      if (best[i] == 0 || (pass[i] != 0 && pass[i] < best[i])) best[i] = pass[i];
    }
  }
  return best;
}

std::vector<double> PassExcesses(std::span<const TTickSeries> passes) {
  const std::size_t samples = passes.empty() ? 0 : passes.front().size();
  std::vector<double> middle(samples, 0);
  for (std::size_t i = 0; i < samples; ++i) {
    std::vector<double> counts;
    for (const TTickSeries& pass : passes) {
      if (i < pass.size() && pass[i] > 0) counts.push_back(pass[i]);
    }
    middle[i] = Median(std::move(counts));
  }
  std::vector<double> levels;
  for (const TTickSeries& pass : passes) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < samples && i < pass.size(); ++i) {
      if (pass[i] > 0) ratios.push_back(pass[i] / middle[i]);
    }
    levels.push_back(Median(std::move(ratios)));
  }
  double least = 0;
  for (const double level : levels) {
    if (level > 0 && (least == 0 || level < least)) least = level;
  }
  std::vector<double> excesses;
  for (const double level : levels)
    excesses.push_back(least > 0 && level > 0 ? level / least - 1 : 0);
  return excesses;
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
  const std::vector<double> excesses = PassExcesses(passes);
  return static_cast<int>(std::count_if(excesses.begin(), excesses.end(), Undisturbed));
}

bool SeriesSettled(std::span<const double> excesses, std::span<const TPassTime> times,
                   double minSeconds) {
  const auto undisturbed = std::count_if(excesses.begin(), excesses.end(), Undisturbed);
  if (undisturbed < SettledPasses) return false;
  if (minSeconds <= 0 || times.size() != excesses.size()) return true;
  if (times.back().end - times.front().start < minSeconds) return false;
  double earliest = INFINITY, latest = -INFINITY;
  for (std::size_t p = 0; p < excesses.size(); ++p) {
    if (!Undisturbed(excesses[p])) continue;
    earliest = std::min(earliest, Middle(times[p]));
    latest = std::max(latest, Middle(times[p]));
  }
  return latest - earliest >= ApartSeconds(minSeconds);
}

bool NeedsAnotherPass(const TPassRule& rule, std::span<const TTickSeries> passes,
                      std::span<const TPassTime> times) {
  const int made = static_cast<int>(passes.size());
  if (!rule.settle || made < SettledPasses) return made < rule.passes;
  if (made >= rule.passes || times.size() != passes.size()) return false;
  double allSeconds = 0;
  for (const TPassTime& time : times) allSeconds += time.end - time.start;
  const double firstSeconds = times.front().end - times.front().start;
  const double span = times.back().end - times.front().start;
  if (allSeconds >= MaxSettlingTimeFactor * firstSeconds &&
      span >= MaxSettlingTimeFactor * rule.minSeconds) {
    return false;
  }
  return !SeriesSettled(PassExcesses(passes), times, rule.minSeconds);
}

std::optional<TSteadinessOverTime> SteadinessOverTime(std::vector<TTimedExcess> passes) {
  if (passes.empty()) return std::nullopt;
  std::sort(passes.begin(), passes.end(), [](const TTimedExcess& a, const TTimedExcess& b) {
    return a.time.start < b.time.start;
  });
  TSteadinessOverTime over;
  // Passes that took no time at all (a clock too coarse for them) count one each.
  const bool timed = std::any_of(passes.begin(), passes.end(), [](const TTimedExcess& pass) {
    return pass.time.end > pass.time.start;
  });
  double first = INFINITY, last = -INFINITY, all = 0, fast = 0;
  std::optional<double> slowSince;  // start of the stretch of slow passes going on
  for (const TTimedExcess& pass : passes) {
    const double seconds = timed ? pass.time.end - pass.time.start : 1;
    first = std::min(first, pass.time.start);
    last = std::max(last, pass.time.end);
    all += seconds;
    if (Undisturbed(pass.excess)) {
      fast += seconds;
      slowSince.reset();
      continue;
    }
    if (!slowSince) slowSince = pass.time.start;
    over.longestSlowSeconds = std::max(over.longestSlowSeconds, pass.time.end - *slowSince);
  }
  over.spanSeconds = std::max(last - first, 0.0);
  over.fastShare = all > 0 ? fast / all : 0;
  return over;
}

std::optional<TSteadiness> SteadinessOf(const TResultStore& store, double minSeconds) {
  TSteadiness steadiness;
  std::vector<double> disturbed;
  std::vector<TTimedExcess> timed;
  bool timesKnown = true;
  int samples = 0, unsteady = 0;
  bool any = false;
  steadiness.passesSettled = true;
  for (int k = 0; k < PatternCount; ++k) {
    if (!store.measured[k]) continue;
    const std::vector<TTickSeries>& passes = store.passes[k];
    if (passes.empty()) return std::nullopt;
    any = true;
    const std::vector<double> excesses = PassExcesses(passes);
    const std::vector<TPassTime>& times = store.passTimes[k];
    timesKnown = timesKnown && times.size() == passes.size();
    int undisturbed = 0;
    for (std::size_t p = 0; p < passes.size(); ++p) {
      const double excess = excesses[p];
      if (Undisturbed(excess)) {
        ++undisturbed;
      } else {
        disturbed.push_back(excess);
      }
      if (p < times.size()) timed.push_back({times[p], excess});
    }
    steadiness.passes += static_cast<int>(passes.size());
    steadiness.undisturbed += undisturbed;
    steadiness.passesSettled =
        steadiness.passesSettled && SeriesSettled(excesses, times, minSeconds);
    for (const double spread : SampleSpreads(passes)) {
      ++samples;
      if (!WithinBound(spread, UnsteadySpread)) ++unsteady;
    }
  }
  if (!any) return std::nullopt;
  steadiness.disturbedExcess = Median(std::move(disturbed));
  steadiness.unsteadyShare = samples > 0 ? double(unsteady) / samples : 0;
  steadiness.settled =
      steadiness.passesSettled && WithinBound(steadiness.unsteadyShare, MostUnsteadyShare);
  if (timesKnown) steadiness.overTime = SteadinessOverTime(std::move(timed));
  return steadiness;
}

}  // namespace trellion
