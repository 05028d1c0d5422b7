#include "measure/run.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

namespace trellion {

std::string MemorySizeRule() {
  return "a whole number of KB from " + std::to_string(MinMemoryKB * 1024) + " to " +
         std::to_string(MaxMemoryKB * 1024);
}

void MergeMinimum(TTickSeries& row, const TTickSeries& pass) {
  if (row.size() != pass.size()) {
    throw std::invalid_argument("a pass of " + std::to_string(pass.size()) +
                                " counts cannot merge into a row of " + std::to_string(row.size()));
  }
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (pass[i] != 0 && (row[i] == 0 || pass[i] < row[i])) row[i] = pass[i];
  }
}

namespace {

// One series of a run: how it starts and makes its next pass (its counts in order of size), and
// the passes this run made of it, which decide when it stops whatever a nested run leaves in the
// store.
struct TSeriesRun {
  TSeriesRun(int series, std::function<void()> onBegin, std::function<TTickSeries()> onPass)
      : k(series), begin(std::move(onBegin)), pass(std::move(onPass)) {}

  int k;
  std::function<void()> begin;
  std::function<TTickSeries()> pass;
  std::vector<TTickSeries> made;
  std::vector<TPassTime> times;
  bool done = false;
  // A refinement's passes join those the series has; a run's own replace them.
  bool appends = false;
};

struct TRunState {
  TResultStore& store;
  const TPassRule& rule;
  const TKernelForm& form;
  const TAfterPass& afterPass;
  double start;  // on rule.now
  int series;    // how many it measures
};

void MakePass(const TRunState& run, TSeriesRun& series) {
  const int k = series.k;
  if (series.made.empty() && !series.appends) {
    run.store.passes[k].clear();
    run.store.passTimes[k].clear();
    if (series.begin) series.begin();
  }
  const double start = run.rule.now();
  TTickSeries ticks = series.pass();
  const TPassTime time{start - run.start, run.rule.now() - run.start};
  MergeMinimum(run.store.rows[k], ticks);
  run.store.passes[k].push_back(ticks);
  run.store.passTimes[k].push_back(time);
  series.made.push_back(std::move(ticks));
  series.times.push_back(time);
  run.store.measured[k] = true;
  run.store.forms[k] = run.form.id;
  series.done = !NeedsAnotherPass(run.rule, series.made, series.times);
  if (run.afterPass) {
    run.afterPass({k, static_cast<int>(series.made.size()), run.rule.passes, series.done,
                   run.rule.settle, series.appends, run.series});
  }
}

// Every series' passes in the rule's order; round robin draws each round's order from `random`
// and paces the rounds by the rule.
void MeasureSeries(TResultStore& store, std::vector<TSeriesRun>& series, const TPassRule& rule,
                   const TKernelForm& form, const TAfterPass& afterPass, std::mt19937_64& random) {
  const TRunState run{store, rule, form, afterPass, rule.now(), static_cast<int>(series.size())};
  if (rule.order == TPassOrder::SeriesBySeries) {
    for (TSeriesRun& one : series) {
      while (!one.done) MakePass(run, one);
    }
    return;
  }
  for (double roundStart = run.start;;) {
    for (const int i : ShuffledOrder(static_cast<int>(series.size()), random)) {
      if (!series[i].done) MakePass(run, series[i]);
    }
    if (std::all_of(series.begin(), series.end(), [](const TSeriesRun& one) { return one.done; })) {
      return;
    }
    const double early = roundStart + rule.RoundSeconds() - rule.now();
    if (early > 0) rule.wait(early);
    roundStart = rule.now();
  }
}

}  // namespace

void MeasureRun(TResultStore& store, int memoryKB, const TPassRule& rule, const TKernelForm& form,
                const TAfterPass& afterPass, const TPassFunction& measurePass) {
  store.kind = TRunKindId::Linear;
  store.memSize = memoryKB * 1024;
  store.perOctave = 0;
  std::vector<TSeriesRun> series;
  for (int k = 0; k < PatternCount; ++k) {
    const TInstrPattern& pattern = Patterns[k];
    series.emplace_back(
        k,
        [&store, k] {
          store.rows[k].assign(SampleCount, 0);
          store.refined[k].clear();
        },
        [&store, &form, &pattern, &measurePass, k] {
          TSweep sweep = LinearSweep(store.memSize, pattern);
          TTickSeries ticks;
          measurePass(form, pattern, sweep, ticks);
          store.sweeps[k] = std::move(sweep);
          return ticks;
        });
  }
  // A linear run records no seed: its rounds' orders need only differ from round to round.
  std::mt19937_64 random(0);
  MeasureSeries(store, series, rule, form, afterPass, random);
}

std::vector<int> ShuffledOrder(int count, std::mt19937_64& random) {
  std::vector<int> order(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) order[i] = i;
  // Fisher-Yates with a plain modulo draw: std::shuffle's draws differ between libraries.
  for (int i = count - 1; i > 0; --i) {
    std::swap(order[i], order[random() % static_cast<std::uint64_t>(i + 1)]);
  }
  return order;
}

namespace {

// Series k over `sweep`, each pass in a fresh order drawn from `random`, kept in order of size.
TSeriesRun ShuffledSeries(TResultStore& store, int k, const TInstrPattern& pattern,
                          const TSweep& sweep, std::mt19937_64& random, const TKernelForm& form,
                          const TPassFunction& measurePass) {
  store.rows[k].assign(sweep.size(), 0);
  store.sweeps[k] = sweep;
  store.refined[k].clear();
  return {k, nullptr, [&pattern, &sweep, &random, &form, &measurePass] {
            const std::vector<int> order = ShuffledOrder(static_cast<int>(sweep.size()), random);
            TSweep shuffled;
            for (int i : order) shuffled.push_back(sweep[i]);
            TTickSeries measured;
            measurePass(form, pattern, shuffled, measured);
            if (measured.size() != sweep.size()) {
              throw std::invalid_argument("a pass gave " + std::to_string(measured.size()) +
                                          " counts for " + std::to_string(sweep.size()) + " sizes");
            }
            TTickSeries ticks(sweep.size());
            for (std::size_t j = 0; j < order.size(); ++j) ticks[order[j]] = measured[j];
            return ticks;
          }};
}

}  // namespace

void MeasureSweep(TResultStore& store, const TSweepPlan& plan, const TKernelForm& form,
                  const TAfterPass& afterPass, const TPassFunction& measurePass) {
  store.kind = TRunKindId::LogSweep;
  store.memSize = static_cast<std::int32_t>(plan.maxBytes);
  store.perOctave = plan.perOctave;
  std::mt19937_64 random(plan.seed);
  std::array<TSweep, PatternCount> sweeps;
  std::vector<TSeriesRun> series;
  for (int k = 0; k < PatternCount; ++k) {
    if (!plan.patterns[k]) continue;
    sweeps[k] = LogSweep(plan.maxBytes, plan.perOctave, Patterns[k]);
    series.push_back(ShuffledSeries(store, k, Patterns[k], sweeps[k], random, form, measurePass));
  }
  MeasureSeries(store, series, plan.passes, form, afterPass, random);
}

TSeriesPatterns::TSeriesPatterns(TRunKindId kind) {
  for (int k = 0; k < PatternCount; ++k) {
    if (kind != TRunKindId::Jumps) {
      patterns[k] = Patterns[k];
      continue;
    }
    units[k] = ChainUnit(JumpSeriesTable[k]);
    patterns[k] = ChainPattern(JumpSeriesTable[k], units[k]);
  }
}

void MeasureJumps(TResultStore& store, const TJumpPlan& plan, const TKernelForm& form,
                  const TAfterPass& afterPass, const TPassFunction& measurePass) {
  const TSeriesPatterns chains(TRunKindId::Jumps);
  std::array<TSweep, PatternCount> sweeps;
  store.kind = TRunKindId::Jumps;
  store.perOctave = plan.perOctave;
  store.maxJumps = plan.maxJumps;
  store.memSize = 0;
  for (int k = 0; k < PatternCount; ++k) {
    sweeps[k] = JumpSweep(JumpSeriesTable[k], plan.maxJumps, plan.perOctave);
    store.memSize = std::max(store.memSize, LargestBody(sweeps[k]));
  }
  // The count the chains reach, which a count per doubling may stop short of what was asked.
  store.maxJumps = JumpRunShape(sweeps).maxJumps;
  std::mt19937_64 random(plan.seed);
  std::vector<TSeriesRun> series;
  for (int k = 0; k < PatternCount; ++k) {
    series.push_back(
        ShuffledSeries(store, k, chains.patterns[k], sweeps[k], random, form, measurePass));
  }
  MeasureSeries(store, series, plan.passes, form, afterPass, random);
}

namespace {

// Adds the samples of `samples` (ascending) that series k lacks, in order of body, and returns
// the index each of `samples` has in the series then.
std::vector<int> JoinSamples(TResultStore& store, int k, const TSweep& samples) {
  TSweep& sweep = store.sweeps[k];
  std::vector<int>& refined = store.refined[k];
  std::vector<int> indices;
  for (const TSweepSample& sample : samples) {
    const auto at = std::lower_bound(
        sweep.begin(), sweep.end(), sample.bodyBytes,
        [](const TSweepSample& each, std::int32_t body) { return each.bodyBytes < body; });
    const auto i = static_cast<int>(at - sweep.begin());
    if (at == sweep.end() || at->bodyBytes != sample.bodyBytes) {
      sweep.insert(at, sample);
      store.rows[k].insert(store.rows[k].begin() + i, 0);
      for (TTickSeries& pass : store.passes[k]) pass.insert(pass.begin() + i, 0);
      for (int& index : refined) index += index >= i ? 1 : 0;
      for (int& index : indices) index += index >= i ? 1 : 0;
      refined.insert(std::lower_bound(refined.begin(), refined.end(), i), i);
    }
    indices.push_back(i);
  }
  return indices;
}

// Series k's refining passes over `samples`, at `indices` of the series, each in a fresh order.
TSeriesRun RefiningSeries(TResultStore& store, int k, const TInstrPattern& pattern,
                          const TSweep& samples, std::vector<int> indices, std::mt19937_64& random,
                          const TKernelForm& form, const TPassFunction& measurePass) {
  TSeriesRun series(
      k, nullptr,
      [&store, k, &pattern, samples, indices = std::move(indices), &random, &form, &measurePass] {
        const std::vector<int> order = ShuffledOrder(static_cast<int>(samples.size()), random);
        TSweep shuffled;
        for (const int i : order) shuffled.push_back(samples[i]);
        TTickSeries measured;
        measurePass(form, pattern, shuffled, measured);
        if (measured.size() != samples.size()) {
          throw std::invalid_argument("a pass gave " + std::to_string(measured.size()) +
                                      " counts for " + std::to_string(samples.size()) + " sizes");
        }
        TTickSeries ticks(store.rows[k].size(), 0);
        for (std::size_t j = 0; j < order.size(); ++j) ticks[indices[order[j]]] = measured[j];
        return ticks;
      });
  series.appends = true;
  return series;
}

}  // namespace

void MeasureRefinement(TResultStore& store, const TRefinementPlan& plan, const TPassRule& rule,
                       const TKernelForm& form, const TAfterPass& afterPass,
                       const TPassFunction& measurePass) {
  std::mt19937_64 random(plan.seed);
  std::vector<TSeriesRun> series;
  for (int k = 0; k < PatternCount; ++k) {
    if (plan.samples[k].empty()) continue;
    if (!plan.patterns[k]) throw std::invalid_argument("a refined series needs its pattern");
    std::vector<int> indices = JoinSamples(store, k, plan.samples[k]);
    series.push_back(RefiningSeries(store, k, *plan.patterns[k], plan.samples[k],
                                    std::move(indices), random, form, measurePass));
  }
  if (!series.empty()) MeasureSeries(store, series, rule, form, afterPass, random);
}

}  // namespace trellion
