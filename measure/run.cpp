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
    if (row[i] == 0 || pass[i] < row[i]) row[i] = pass[i];
  }
}

namespace {

// Measures pattern k's passes into its row, as many as `rule` asks for; `pass` makes one and
// returns its counts in order of size.
void MeasurePattern(TResultStore& store, int k, const TPassRule& rule, const TKernelForm& form,
                    const TAfterPass& afterPass, const std::function<TTickSeries()>& pass) {
  store.passes[k].clear();
  // This run's own passes decide when it stops, whatever a nested run leaves in the store.
  std::vector<TTickSeries> made;
  double firstSeconds = 0, allSeconds = 0;
  for (bool last = false; !last;) {
    const double start = rule.now();
    TTickSeries ticks = pass();
    const double seconds = rule.now() - start;
    if (made.empty()) firstSeconds = seconds;
    allSeconds += seconds;
    MergeMinimum(store.rows[k], ticks);
    store.passes[k].push_back(ticks);
    made.push_back(std::move(ticks));
    store.measured[k] = true;
    store.forms[k] = form.id;
    last = !NeedsAnotherPass(rule, made, firstSeconds, allSeconds);
    if (afterPass) {
      afterPass({k, static_cast<int>(made.size()), rule.passes, last, rule.settle});
    }
  }
}

}  // namespace

void MeasureRun(TResultStore& store, int memoryKB, const TPassRule& rule, const TKernelForm& form,
                const TAfterPass& afterPass, const TPassFunction& measurePass) {
  store.seriesSet = TSeriesSet::Patterns;
  store.memSize = memoryKB * 1024;
  store.perOctave = 0;
  for (int k = 0; k < PatternCount; ++k) {
    const TInstrPattern& pattern = Patterns[k];
    store.rows[k].assign(SampleCount, 0);
    MeasurePattern(store, k, rule, form, afterPass, [&] {
      TSweep sweep = LinearSweep(store.memSize, pattern);
      TTickSeries ticks;
      measurePass(form, pattern, sweep, ticks);
      store.sweeps[k] = std::move(sweep);
      return ticks;
    });
  }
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
void MeasureShuffled(TResultStore& store, int k, const TInstrPattern& pattern, const TSweep& sweep,
                     const TPassRule& rule, std::mt19937_64& random, const TKernelForm& form,
                     const TAfterPass& afterPass, const TPassFunction& measurePass) {
  store.rows[k].assign(sweep.size(), 0);
  store.sweeps[k] = sweep;
  MeasurePattern(store, k, rule, form, afterPass, [&] {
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
  });
}

}  // namespace

void MeasureSweep(TResultStore& store, const TSweepPlan& plan, const TKernelForm& form,
                  const TAfterPass& afterPass, const TPassFunction& measurePass) {
  store.seriesSet = TSeriesSet::Patterns;
  store.memSize = static_cast<std::int32_t>(plan.maxBytes);
  store.perOctave = plan.perOctave;
  std::mt19937_64 random(plan.seed);
  for (int k = 0; k < PatternCount; ++k) {
    if (!plan.patterns[k]) continue;
    const TInstrPattern& pattern = Patterns[k];
    MeasureShuffled(store, k, pattern, LogSweep(plan.maxBytes, plan.perOctave, pattern),
                    plan.passes, random, form, afterPass, measurePass);
  }
}

void MeasureJumps(TResultStore& store, const TJumpPlan& plan, const TKernelForm& form,
                  const TAfterPass& afterPass, const TPassFunction& measurePass) {
  std::array<std::vector<std::uint8_t>, PatternCount> units;
  std::array<TSweep, PatternCount> sweeps;
  std::array<TInstrPattern, PatternCount> chains{};
  store.seriesSet = TSeriesSet::JumpChains;
  store.perOctave = plan.perOctave;
  store.maxJumps = plan.maxJumps;
  store.memSize = 0;
  for (int k = 0; k < PatternCount; ++k) {
    units[k] = ChainUnit(JumpSeriesTable[k]);
    chains[k] = ChainPattern(JumpSeriesTable[k], units[k]);
    sweeps[k] = JumpSweep(JumpSeriesTable[k], plan.maxJumps, plan.perOctave);
    store.memSize = std::max(store.memSize, LargestBody(sweeps[k]));
  }
  std::mt19937_64 random(plan.seed);
  for (int k = 0; k < PatternCount; ++k) {
    MeasureShuffled(store, k, chains[k], sweeps[k], plan.passes, random, form, afterPass,
                    measurePass);
  }
}

}  // namespace trellion
