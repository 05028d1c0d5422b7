#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "fleet/fleet_row.h"
#include "results/results_csv.h"
#include "tests/results/fleet_fixtures.h"
#include "tests/results/results_fixtures.h"

namespace trellion {
namespace {

std::map<std::string, TFleetFigure> FiguresOf(const TFleetRow& row) {
  std::map<std::string, TFleetFigure> figures;
  for (const TFleetFigure& figure : row.figures) figures[figure.metric] = figure;
  return figures;
}

TEST(FleetRow, StatesEachLevelInBytesOfCodePerCycleAndEachStepByItsBody) {
  // 8 instructions per tick at 2 cycles per tick, halving at a 64 KiB body.
  const TFleetRow row = FleetRowOf(FleetRun({}), "a.json");
  const auto figures = FiguresOf(row);
  struct {
    const char* metric;
    const char* unit;
    double value;
    bool main;
  } const expected[] = {
      {"nop/level1/bytes_per_cycle", "bytes/cycle", 4, true},   // 8 x 1 byte / 2
      {"nop/level2/bytes_per_cycle", "bytes/cycle", 2, false},  // 4 x 1 byte / 2
      {"sub/level1/bytes_per_cycle", "bytes/cycle", 8, true},   // 8 x 2 bytes / 2
      {"sub/level2/bytes_per_cycle", "bytes/cycle", 4, false},
  };
  for (const auto& e : expected) {
    ASSERT_TRUE(figures.count(e.metric)) << e.metric;
    EXPECT_NEAR(figures.at(e.metric).value, e.value, 0.01 * e.value) << e.metric;
    EXPECT_EQ(figures.at(e.metric).unit, e.unit) << e.metric;
    EXPECT_EQ(figures.at(e.metric).main, e.main) << e.metric;
  }
  // The run records no cache: each step is unnamed, a figure of the power of two nearest its
  // onset, never of its number.
  TRunResults run = FleetRun({});
  for (int k : {0, 1}) {
    const std::string step = std::string(PatternTable[k].word) + "/near_64KiB/onset_bytes";
    ASSERT_TRUE(figures.count(step)) << step;
    const std::vector<TStep> steps = AnalyseSeries(run, k).steps;
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(figures.at(step).value, StepBodyBytes(run, k, steps.front()));
    EXPECT_NEAR(figures.at(step).value, 65536, 65536 / 256.0) << step;
    EXPECT_EQ(figures.at(step).unit, "bytes");
  }
  // Named after a structure, by its name, in the figure's unit: the op cache by instructions.
  run.context->caches = {{1, TCacheKind::Instruction, 64 * 1024}};
  const auto named = FiguresOf(FleetRowOf(run, "a.json"));
  EXPECT_TRUE(named.count("sub/l1i/onset_bytes"));
  EXPECT_FALSE(named.count("sub/near_64KiB/onset_bytes"));

  EXPECT_EQ(row.file, "a.json");
  EXPECT_EQ(row.host, "node-1");
  EXPECT_EQ(row.processor, "Alpha 9000");
  EXPECT_EQ(row.coreKind, "");
  EXPECT_EQ(row.kernels, "x86-64");
  EXPECT_EQ(row.runKind, "linear");
  EXPECT_EQ(row.date, "2026-05-01T10:00:00+02:00");
  EXPECT_EQ(row.processorId, "AuthenticAMD family 0x19 model 0x61 stepping 2");
  EXPECT_EQ(row.steadiness, "unknown");
}

// A run whose every series kept two undisturbed passes settled; one that kept a single pass of a
// series did not.
TEST(FleetRow, SaysWhetherTheRunSettled) {
  TRunResults run = FleetRun({});
  for (int k : {0, 1}) run.passes[k] = {run.rows[k], run.rows[k]};
  EXPECT_EQ(FleetRowOf(run, "a.json").steadiness, "settled");
  run.passes[1].pop_back();
  EXPECT_EQ(FleetRowOf(run, "a.json").steadiness, "not settled");
}

TEST(FleetRow, StatesRatesPerTickWithoutAClockAndNamesTheCoreKind) {
  TFleetRunPlan plan;
  plan.coreGHz = 0;
  plan.coreKindIndex = 0;
  const TFleetRow row = FleetRowOf(FleetRun(plan), "b.json");
  const auto figures = FiguresOf(row);
  ASSERT_TRUE(figures.count("sub/level1/bytes_per_tick"));
  EXPECT_NEAR(figures.at("sub/level1/bytes_per_tick").value, 16, 0.16);
  EXPECT_EQ(figures.at("sub/level1/bytes_per_tick").unit, "bytes/tick");
  EXPECT_FALSE(figures.count("sub/level1/bytes_per_cycle"));
  EXPECT_EQ(row.coreKind, "kind 1 of 2, IntelAtom");
}

TEST(FleetRow, StatesAJumpChainsCostFromItsSteadyCountAndOnlyThePageChainsSteps) {
  TRunResults run = ReadResultsCsv(ReadFile(TRELLION_TEST_DATA "/x86-64-jumps.csv"));
  run.context = FleetRun({}).context;
  const TFleetRow row = FleetRowOf(run, "jumps.json");
  const auto figures = FiguresOf(row);
  EXPECT_EQ(row.runKind, "jumps");
  for (int k = 0; k < PatternCount; ++k) {
    const TJumpSeries& chain = JumpSeriesTable[k];
    const std::string name = JumpSeriesName(chain);
    const TStepAnalysis analysis = AnalyseSeries(run, k);
    if (chain.family == TJumpFamily::Jumps) {
      ASSERT_TRUE(figures.count(name + "/cycles_per_jump")) << name;
      // 2 cycles per tick over jumps per tick.
      EXPECT_DOUBLE_EQ(figures.at(name + "/cycles_per_jump").value, 2 / analysis.atSmallest);
      EXPECT_TRUE(figures.at(name + "/cycles_per_jump").main);
    } else {
      EXPECT_FALSE(figures.count(name + "/cycles_per_jump"));
    }
    int onsets = 0;
    for (const auto& [metric, figure] : figures) {
      if (metric.rfind(name + "/", 0) != 0 || metric.find("/onset_") == std::string::npos) continue;
      ++onsets;
      EXPECT_EQ(figure.unit, JumpFamilyWord(chain.family)) << metric;
    }
    EXPECT_EQ(onsets, static_cast<int>(analysis.steps.size())) << name;
  }
  // The fixture's 4-byte chain slows past 1,218 jumps, its page chain past 2,048 pages.
  EXPECT_EQ(figures.at("4-byte jumps/near_1024/onset_jumps").value, 1218);
  EXPECT_EQ(figures.at("page chain/near_2048/onset_pages").value, 2048);
}

}  // namespace
}  // namespace trellion
