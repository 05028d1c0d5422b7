#include "machine/refinement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "measure/jump_chain.h"

namespace trellion {
namespace {

constexpr int Sub = 1;  // SUB reg,reg: 2-byte instructions

// Counts of a front end whose rate falls from 7.5 to 7.0 instructions a tick once a body of
// `limit` bytes no longer fits, or, for a jump chain, from 2 to 1 jumps a tick past `limit`
// jumps; `slowPast`, where above 0, slows every body past it by `slowdown`, as a disturbed pass.
struct TModel {
  std::int64_t limit = 12300;
  bool jumps = false;
  std::int64_t slowPast = 0;
  double slowdown = 1;

  TPassFunction Pass() const {
    return [model = *this](const TKernelForm&, const TInstrPattern&, const TSweep& sweep,
                           TTickSeries& T) {
      T.resize(sweep.size());
      for (std::size_t i = 0; i < sweep.size(); ++i) {
        const std::int64_t size = model.jumps ? sweep[i].instructions : sweep[i].bodyBytes;
        double rate =
            model.jumps ? (size > model.limit ? 1.0 : 2.0) : (size > model.limit ? 7.0 : 7.5);
        if (model.slowPast > 0 && size > model.slowPast) rate /= model.slowdown;
        T[i] = static_cast<std::uint32_t>(
            std::lround(20 + sweep[i].instructions * double(sweep[i].iterations) / rate));
      }
    };
  }
};

TRunResults SweptSub(const TPassFunction& pass) {
  TRunResults results;
  TSweepPlan plan;
  plan.maxBytes = 64 * 1024;
  plan.patterns = {false, true, false, false, false, false};
  plan.passes = TPassRule(2);
  MeasureSweep(results, plan, X86_64Kernels, nullptr, pass);
  return results;
}

// One step of SUB: its onset and end sizes.
std::pair<std::int64_t, std::int64_t> OnlyStep(const TRunResults& results, int k) {
  const TStepAnalysis analysis = AnalyseSeries(results, k);
  EXPECT_EQ(analysis.steps.size(), 1u);
  if (analysis.steps.empty()) return {0, 0};
  return {StepSize(results, k, analysis.steps[0]), StepEndSize(results, k, analysis.steps[0])};
}

TEST(Refinement, PlacesASharpStepWithinOneRefinedSample) {
  const TModel model;
  TRunResults results = SweptSub(model.Pass());
  const auto [coarseOnset, coarseEnd] = OnlyStep(results, Sub);
  EXPECT_LE(coarseOnset, model.limit);
  EXPECT_GT(coarseEnd, model.limit);

  const TSeriesPatterns patterns(results.kind);
  const TRefinementPlan plan = RefinementOf(results, patterns, 7);
  const TSweep& samples = plan.samples[Sub];
  ASSERT_FALSE(samples.empty());
  EXPECT_EQ(samples.front().bodyBytes, coarseOnset);
  EXPECT_EQ(samples.back().bodyBytes, coarseEnd);
  for (const TSweepSample& sample : samples) {
    EXPECT_EQ(sample, StraightLineSample(sample.bodyBytes, 2)) << sample.bodyBytes;
  }
  for (int k = 0; k < PatternCount; ++k) EXPECT_EQ(plan.samples[k].empty(), k != Sub);

  const std::size_t coarseSamples = results.sweeps[Sub].size();
  MeasureRefinement(results, plan, TPassRule(2), X86_64Kernels, nullptr, model.Pass());
  const std::vector<int>& refined = results.refined[Sub];
  EXPECT_EQ(results.sweeps[Sub].size(), coarseSamples + refined.size());
  EXPECT_EQ(refined.size(), samples.size() - 2);  // the onset and end were measured again
  ASSERT_EQ(results.passes[Sub].size(), 4u);
  for (std::size_t p = 0; p < 4; ++p) {
    for (const int i : refined) EXPECT_EQ(results.passes[Sub][p][i] == 0, p < 2);
  }
  EXPECT_TRUE(std::is_sorted(
      results.sweeps[Sub].begin(), results.sweeps[Sub].end(),
      [](const TSweepSample& a, const TSweepSample& b) { return a.bodyBytes < b.bodyBytes; }));

  const auto [onset, end] = OnlyStep(results, Sub);
  // Refined samples lie 1/64 of a doubling apart: the onset is the last that fits, the end the
  // first that does not.
  const double apart = std::exp2(1.0 / RefinedPerOctave);
  EXPECT_LE(onset, model.limit);
  EXPECT_GE(onset, model.limit / apart - 2);
  EXPECT_GT(end, model.limit);
  EXPECT_LE(end, model.limit * apart + 2);
}

TEST(Refinement, AStepThatWasADisturbanceGoes) {
  // The run's passes read every body past 12,300 bytes 6 % slow; the refinement's passes, the
  // machine as it is: flat.
  TModel disturbed;
  disturbed.limit = 1 << 30;
  disturbed.slowPast = 12300;
  disturbed.slowdown = 1.06;
  TRunResults results = SweptSub(disturbed.Pass());
  ASSERT_EQ(AnalyseSeries(results, Sub).steps.size(), 1u);

  const TSeriesPatterns patterns(results.kind);
  TModel quiet = disturbed;
  quiet.slowPast = 0;
  MeasureRefinement(results, RefinementOf(results, patterns, 7), TPassRule(2), X86_64Kernels,
                    nullptr, quiet.Pass());
  EXPECT_TRUE(AnalyseSeries(results, Sub).steps.empty());
}

TEST(Refinement, JumpChainsRefineByWholeJumps) {
  TModel model;
  model.jumps = true;
  model.limit = 1030;
  TRunResults results;
  TJumpPlan plan;
  plan.maxJumps = 4096;
  plan.passes = TPassRule(2);
  MeasureJumps(results, plan, X86_64Kernels, nullptr, model.Pass());
  const TSeriesPatterns patterns(results.kind);
  const TRefinementPlan refinement = RefinementOf(results, patterns, 3);
  MeasureRefinement(results, refinement, TPassRule(2), X86_64Kernels, nullptr, model.Pass());
  for (int k = 0; k < PatternCount; ++k) {
    SCOPED_TRACE(JumpSeriesName(JumpSeriesTable[k]));
    for (const TSweepSample& sample : results.sweeps[k]) {
      EXPECT_EQ(sample, JumpSample(JumpSeriesTable[k], sample.instructions));
    }
    const auto [onset, end] = OnlyStep(results, k);
    EXPECT_LE(onset, model.limit);
    EXPECT_GE(onset, model.limit / std::exp2(1.0 / RefinedPerOctave) - 1);
    EXPECT_GT(end, model.limit);
    EXPECT_LE(end, model.limit * std::exp2(1.0 / RefinedPerOctave) + 1);
  }
}

TEST(Refinement, NothingToRefineWithoutSteps) {
  TModel flat;
  flat.limit = 1 << 30;
  TRunResults results = SweptSub(flat.Pass());
  const TSeriesPatterns patterns(results.kind);
  const TRefinementPlan plan = RefinementOf(results, patterns, 1);
  for (const TSweep& samples : plan.samples) EXPECT_TRUE(samples.empty());
  const TRunResults before = results;
  MeasureRefinement(results, plan, TPassRule(2), X86_64Kernels, nullptr, flat.Pass());
  EXPECT_EQ(results.passes[Sub], before.passes[Sub]);
  EXPECT_TRUE(results.refined[Sub].empty());
}

}  // namespace
}  // namespace trellion

namespace trellion {
namespace {

TEST(Refinement, SettlesByTheRunsRuleWithFewerPasses) {
  const TPassRule settling = TPassRule::Settling(16, 3);
  const TPassRule refining = RefiningRule(settling);
  EXPECT_TRUE(refining.settle);
  EXPECT_EQ(refining.passes, MaxRefiningPasses);
  EXPECT_EQ(refining.minSeconds, settling.minSeconds);
  EXPECT_EQ(refining.order, settling.order);
  // A run of a fixed count of passes refines with as many.
  EXPECT_EQ(RefiningRule(TPassRule(7)).passes, 7);
  EXPECT_EQ(RefiningRule(TPassRule::Settling(3, 3)).passes, 3);
}

}  // namespace
}  // namespace trellion

namespace trellion {
namespace {

// A run already at the refinement's density has no size to add: it makes no refining passes, so
// its report keeps the passes it states.
TEST(Refinement, NothingToRefineWhereTheRunIsAsDense) {
  TRunResults results;
  TJumpPlan plan;
  plan.maxJumps = 2048;
  plan.perOctave = RefinedPerOctave;
  plan.passes = TPassRule(1);
  const TPassFunction pass = [](const TKernelForm&, const TInstrPattern&, const TSweep& sweep,
                                TTickSeries& T) {
    T.resize(sweep.size());
    for (std::size_t i = 0; i < sweep.size(); ++i) {
      const int jumps = sweep[i].instructions;
      T[i] = static_cast<std::uint32_t>(20 + jumps * 10 * (jumps > 1030 ? 2 : 1));
    }
  };
  MeasureJumps(results, plan, X86_64Kernels, nullptr, pass);
  ASSERT_FALSE(AnalyseSeries(results, 0).steps.empty());
  const TSeriesPatterns patterns(results.kind);
  const TRefinementPlan refinement = RefinementOf(results, patterns, 1);
  for (const TSweep& samples : refinement.samples) EXPECT_TRUE(samples.empty());
}

}  // namespace
}  // namespace trellion
