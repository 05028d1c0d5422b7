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

// A figure of a row by its name, with its key.
struct TNamedFigure {
  TFigureKey key;
  double value = 0;
  std::string unit;
  bool main = false;
};

std::map<std::string, TNamedFigure> FiguresOf(const TFleetRow& row, const TFigureTable& table) {
  std::map<std::string, TNamedFigure> figures;
  for (const TRunFigure& figure : row.figures) {
    const TFigureKey& key = table.Key(figure.figure);
    // Names without the run's scope, which every figure of the run shares.
    EXPECT_EQ(key.scope, row.scope);
    figures[FigureName(key).substr(row.scope.size() + 1)] = {key, figure.value, key.unit,
                                                             IsMainFigure(key)};
  }
  return figures;
}

TFleetRow RowOf(const TRunResults& run) {
  TFigureTable table;
  return FleetRowOf(run, "a.json", table);
}

std::map<std::string, TNamedFigure> FiguresOf(const TRunResults& run) {
  TFigureTable table;
  return FiguresOf(FleetRowOf(run, "a.json", table), table);
}

TEST(FleetRow, StatesEachLevelInBytesOfCodePerCycleAndEachStepByItsBody) {
  // 8 instructions per tick at 2 cycles per tick, halving at a 64 KiB body.
  TFigureTable table;
  const TFleetRow row = FleetRowOf(FleetRun({}), "a.json", table);
  const auto figures = FiguresOf(row, table);
  EXPECT_EQ(row.scope, "linear_128KB");
  struct {
    const char* metric;
    const char* unit;
    double value;
    bool main;
  } const expected[] = {
      {"nop/level1/bytes_per_cycle", "bytes/cycle", 4, true},   // 8 x 1 byte / 2
      // The level after a step is named after the step, never numbered.
      {"nop/past_near_64KiB/bytes_per_cycle", "bytes/cycle", 2, false},  // 4 x 1 byte / 2
      {"sub/level1/bytes_per_cycle", "bytes/cycle", 8, true},   // 8 x 2 bytes / 2
      {"sub/past_near_64KiB/bytes_per_cycle", "bytes/cycle", 4, false},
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
  const auto named = FiguresOf(run);
  EXPECT_TRUE(named.count("sub/l1i/onset_bytes"));
  EXPECT_TRUE(named.count("sub/past_l1i/bytes_per_cycle"));
  EXPECT_FALSE(named.count("sub/near_64KiB/onset_bytes"));
  EXPECT_EQ(named.at("sub/l1i/onset_bytes").key.role, TFigureRole::Step);
  EXPECT_EQ(named.at("sub/l1i/onset_bytes").key.part, "l1i");

  EXPECT_EQ(row.file, "a.json");
  EXPECT_EQ(row.host, "node-1");
  EXPECT_EQ(row.processor, "Alpha 9000");
  EXPECT_EQ(row.coreKind, "");
  EXPECT_EQ(row.kernels, "x86-64");
  EXPECT_EQ(row.runKind, "linear");
  EXPECT_EQ(row.date, "2026-05-01T10:00:00+02:00");
  EXPECT_EQ(row.processorId, "AuthenticAMD family 0x19 model 0x61 stepping 2");
  EXPECT_EQ(row.steadiness, "unknown");
  EXPECT_TRUE(row.provenance.empty());  // the fixture's report is from before provenance
}

// Runs of other kinds or ranges never share a figure: a 64 KiB run's first level is not a 128
// KiB run's, and the same run read twice shares every one.
TEST(FleetRow, KeysFiguresByTheRunsKindAndRange) {
  TFigureTable table;
  const TFleetRow first = FleetRowOf(FleetRun({}), "a.json", table);
  const int figures = table.Size();
  FleetRowOf(FleetRun({"node-2"}), "b.json", table);
  EXPECT_EQ(table.Size(), figures);
  TRunResults smaller = LinearRun(64 * 1024);
  smaller.measured[0] = true;
  smaller.rows[0] = StepRow(64 * 1024, 0, 8, 4, 128);
  smaller.forms[0] = TKernelFormId::X86_64;
  smaller.context = FleetRun({}).context;
  const TFleetRow other = FleetRowOf(smaller, "c.json", table);
  EXPECT_EQ(other.scope, "linear_64KB");
  for (const TRunFigure& figure : other.figures) {
    EXPECT_GE(figure.figure, figures) << FigureName(table.Key(figure.figure));
  }
  EXPECT_EQ(FigureName(table.Key(first.figures.front().figure)).rfind("linear_128KB/nop/", 0), 0u);
}

// What the report records of where the run was made becomes the row's labels, each found by
// its key as --group-by names it.
TEST(FleetRow, CarriesTheRunsProvenance) {
  TRunResults run = FleetRun({});
  run.context->provenance = TRunProvenance{"id-1", "6.1.0-28-amd64", "0xa201025", false, "",
                                           {"trellion-cli", "sweep"},
                                           {{"slurm_job_id", "812"}, {"slurm_node", "n7"}},
                                           {{"rack", "b4"}}};
  TFigureTable table;
  const TFleetRow row = FleetRowOf(run, "a.json", table);
  EXPECT_EQ(RunIdOf(row), "id-1");
  const std::pair<const char*, const char*> labels[] = {
      {"microcode", "0xa201025"}, {"smt", "off"},           {"governor", ""},
      {"kernel_release", "6.1.0-28-amd64"}, {"command_line", "trellion-cli sweep"},
      {"slurm_node", "n7"},       {"rack", "b4"},           {"processor", "Alpha 9000"},
      {"scope", "linear_128KB"},  {"no_such_key", ""}};
  for (const auto& [key, value] : labels) EXPECT_EQ(RowLabel(row, key), value) << key;
}

// A run whose every series kept two undisturbed passes settled; one that kept a single pass of a
// series did not.
TEST(FleetRow, SaysWhetherTheRunSettled) {
  TRunResults run = FleetRun({});
  for (int k : {0, 1}) run.passes[k] = {run.rows[k], run.rows[k]};
  EXPECT_EQ(RowOf(run).steadiness, "settled");
  run.passes[1].pop_back();
  EXPECT_EQ(RowOf(run).steadiness, "not settled");
}

TEST(FleetRow, StatesRatesPerTickWithoutAClockAndNamesTheCoreKind) {
  TFleetRunPlan plan;
  plan.coreGHz = 0;
  plan.coreKindIndex = 0;
  TFigureTable table;
  const TFleetRow row = FleetRowOf(FleetRun(plan), "b.json", table);
  const auto figures = FiguresOf(row, table);
  ASSERT_TRUE(figures.count("sub/level1/bytes_per_tick"));
  EXPECT_NEAR(figures.at("sub/level1/bytes_per_tick").value, 16, 0.16);
  EXPECT_EQ(figures.at("sub/level1/bytes_per_tick").unit, "bytes/tick");
  EXPECT_FALSE(figures.count("sub/level1/bytes_per_cycle"));
  EXPECT_EQ(row.coreKind, "kind 1 of 2, IntelAtom");
}

TEST(FleetRow, StatesAJumpChainsCostFromItsSteadyCountAndOnlyThePageChainsSteps) {
  TRunResults run = ReadResultsCsv(ReadFile(TRELLION_TEST_DATA "/x86-64-jumps.csv"));
  run.context = FleetRun({}).context;
  TFigureTable table;
  const TFleetRow row = FleetRowOf(run, "jumps.json", table);
  const auto figures = FiguresOf(row, table);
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
