#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <functional>

#include "analysis/analysis.h"
#include "measure/jump_chain.h"
#include "measure/run.h"
#include "reports/check.h"
#include "reports/report_json.h"
#include "results/results_csv.h"
#include "results/results_json.h"
#include "tests/results/results_fixtures.h"

namespace trellion {
namespace {

constexpr int Sub = 1;
constexpr std::int64_t OpCacheBytes = 12288;  // 6,144 SUB instructions

// Counts of a front end whose SUB runs at 7.5 instructions a tick up to OpCacheBytes, 7 above.
const TPassFunction OpCachePass = FrontEndPass(OpCacheBytes);

// A sweep of SUB to 64 KiB on a Zen 5, refined between its samples around the op cache's end
// every 16 bytes.
TRunResults RefinedSweep() {
  TRunResults results;
  TSweepPlan plan;
  plan.maxBytes = 64 * 1024;
  plan.patterns = {false, true, false, false, false, false};
  plan.passes = TPassRule(2);
  MeasureSweep(results, plan, X86_64Kernels, nullptr, OpCachePass);
  TRefinementPlan refinement;
  refinement.patterns[Sub] = &Patterns[Sub];
  for (std::int32_t body = 11600; body <= 13000; body += 16) {
    refinement.samples[Sub].push_back(StraightLineSample(body, 2));
  }
  MeasureRefinement(results, refinement, TPassRule(2), X86_64Kernels, nullptr, OpCachePass);
  TRunContext& context = results.context.emplace();
  context.dateTime = "2026-12-18T06:00:00+00:00";
  context.hostName = "bench";
  context.processor = "AMD EPYC";
  context.logicalProcessors = 2;
  context.passes = 2;
  context.version = "1.0";
  context.sweep = TSweepContext{5, 4096, "madvise"};
  TProcessorIdentity identity;
  identity.vendor = AmdVendor;
  identity.family = 0x1A;
  identity.model = 0x02;
  identity.microarchitecture = "Zen 5";
  context.identity = identity;
  return results;
}

QJsonObject StepOf(const QJsonObject& report) {
  return report["steps"].toArray()[0].toObject()["steps"].toArray()[0].toObject();
}

void EditStep(QJsonObject& report, const std::function<void(QJsonObject&)>& edit) {
  QJsonArray steps = report["steps"].toArray();
  QJsonObject entry = steps[0].toObject();
  QJsonArray ofPattern = entry["steps"].toArray();
  QJsonObject step = ofPattern[0].toObject();
  edit(step);
  ofPattern[0] = step;
  entry["steps"] = ofPattern;
  steps[0] = entry;
  report["steps"] = steps;
}

void EditSub(QJsonObject& report, const std::function<void(QJsonObject&)>& edit) {
  QJsonArray patterns = report["patterns"].toArray();
  QJsonObject entry = patterns[0].toObject();
  edit(entry);
  patterns[0] = entry;
  report["patterns"] = patterns;
}

TEST(RefinedReport, SaysWhichSamplesRefinementAddedAndWhereTheStepLies) {
  const TRunResults written = RefinedSweep();
  ASSERT_FALSE(written.refined[Sub].empty());
  const QByteArray json = JsonOf(written);
  const QJsonObject report = QJsonDocument::fromJson(json).object();
  const QJsonArray refined =
      report["patterns"].toArray()[0].toObject()["refined_samples"].toArray();
  EXPECT_EQ(refined.size(), static_cast<qsizetype>(written.refined[Sub].size()));

  const QJsonObject step = StepOf(report);
  EXPECT_EQ(step["onset"].toInt(), 12288);
  EXPECT_EQ(step["end"].toInt(), 12304);
  EXPECT_TRUE(step["refined"].toBool());
  EXPECT_EQ(step["structure"].toObject()["name"].toString(), "op cache");
  EXPECT_EQ(step["structure"].toObject()["unit"].toString(), "instructions");
  EXPECT_EQ(step["published"].toDouble(), 6144);
  EXPECT_EQ(step["deviation"].toDouble(), 0.0);
  EXPECT_TRUE(step["source"].toString().startsWith("AMD, Software Optimization Guide"));

  const TRunResults read = ReadResultsJson(json.toStdString());
  EXPECT_EQ(read.sweeps, written.sweeps);
  EXPECT_EQ(read.rows, written.rows);
  EXPECT_EQ(read.passes, written.passes);
  EXPECT_EQ(read.refined, written.refined);
  EXPECT_EQ(JsonOf(read).toStdString(), json.toStdString());
}

TEST(RefinedReport, CsvKeepsTheRefinedSamples) {
  TRunResults written = RefinedSweep();
  const TRunResults read = ReadResultsCsv(WriteResultsCsv(written));
  EXPECT_EQ(read.sweeps[Sub], written.sweeps[Sub]);
  EXPECT_EQ(read.rows[Sub], written.rows[Sub]);
  EXPECT_EQ(read.refined[Sub], written.refined[Sub]);
  EXPECT_EQ(read.perOctave, 8);

  // A jump run's refined counts are the ones no count per doubling makes.
  TRunResults jumps;
  TJumpPlan plan;
  plan.maxJumps = 2048;
  plan.passes = TPassRule(1);
  const auto pass = [](const TKernelForm&, const TInstrPattern&, const TSweep& sweep,
                       TTickSeries& T) {
    T.assign(sweep.size(), 0);
    for (std::size_t i = 0; i < sweep.size(); ++i) T[i] = 100 + 5 * sweep[i].instructions;
  };
  MeasureJumps(jumps, plan, X86_64Kernels, nullptr, pass);
  const TSeriesPatterns chains(TRunKindId::Jumps);
  TRefinementPlan refinement;
  for (int k = 0; k < PatternCount; ++k) {
    refinement.patterns[k] = &chains.patterns[k];
    for (int count = 1000; count <= 1100; count += 7) {
      refinement.samples[k].push_back(JumpSample(JumpSeriesTable[k], count));
    }
  }
  MeasureRefinement(jumps, refinement, TPassRule(1), X86_64Kernels, nullptr, pass);
  const TRunResults readJumps = ReadResultsCsv(WriteResultsCsv(jumps));
  EXPECT_EQ(readJumps.sweeps, jumps.sweeps);
  EXPECT_EQ(readJumps.refined, jumps.refined);
  EXPECT_EQ(readJumps.perOctave, 8);
  EXPECT_EQ(readJumps.maxJumps, 2048);
}

TEST(RefinedReport, OlderReportsWithoutOnsetsReadAsBefore) {
  QJsonObject report = QJsonDocument::fromJson(JsonOf(RefinedSweep())).object();
  EditStep(report, [](QJsonObject& step) {
    for (const char* member : {"onset", "end", "refined", "published", "source", "deviation"}) {
      step.remove(member);
    }
  });
  EXPECT_EQ(JsonRefusal(report), "accepted");
}

TEST(RefinedReport, StatementsThatDoNotFollowAreRefusedNamingTheField) {
  const struct {
    const char* name;
    std::function<void(QJsonObject&)> spoil;
    std::string message;
  } bad[] = {
      {"onset after the end",
       [](QJsonObject& r) { EditStep(r, [](QJsonObject& s) { s["onset"] = 12320; }); },
       "steps[0].steps[0].onset lies at or after the step's end"},
      {"onset not a size of the series",
       [](QJsonObject& r) { EditStep(r, [](QJsonObject& s) { s["onset"] = 12289; }); },
       "steps[0].steps[0].onset is 12289, not a size of the SUB reg,reg (2 bytes) pattern"},
      {"end beyond the series",
       [](QJsonObject& r) { EditStep(r, [](QJsonObject& s) { s["end"] = 1 << 20; }); },
       "steps[0].steps[0].end is 1048576, not a size of the SUB reg,reg (2 bytes) pattern"},
      {"a deviation that does not follow",
       [](QJsonObject& r) { EditStep(r, [](QJsonObject& s) { s["deviation"] = 1.5; }); },
       "steps[0].steps[0].deviation is not 0.0, the onset's deviation from the structure's "
       "figure"},
      {"a published figure not the structure's",
       [](QJsonObject& r) { EditStep(r, [](QJsonObject& s) { s["published"] = 6000; }); },
       "steps[0].steps[0].published is not 6144"},
      {"a deviation for a step named after nothing",
       [](QJsonObject& r) {
         EditStep(r, [](QJsonObject& s) {
           s["structure"] = QJsonValue();
           s["published"] = QJsonValue();
         });
       },
       "steps[0].steps[0].deviation is given for a step named after nothing"},
      {"a refined sample off whole instructions",
       [](QJsonObject& r) {
         EditSub(r, [](QJsonObject& entry) {
           const int at = entry["refined_samples"].toArray()[0].toInt();
           QJsonArray bodies = entry["body_bytes"].toArray();
           bodies[at] = bodies[at].toInt() + 1;
           entry["body_bytes"] = bodies;
         });
       },
       "patterns[0].body_bytes["},
      {"refined samples out of order",
       [](QJsonObject& r) {
         EditSub(r, [](QJsonObject& entry) {
           QJsonArray refined = entry["refined_samples"].toArray();
           refined[1] = refined[0];
           entry["refined_samples"] = refined;
         });
       },
       "patterns[0].refined_samples[1] is "},
      {"the last sample refined",
       [](QJsonObject& r) {
         EditSub(r, [](QJsonObject& entry) {
           QJsonArray refined = entry["refined_samples"].toArray();
           refined.append(entry["body_bytes"].toArray().size());
           entry["refined_samples"] = refined;
         });
       },
       "patterns[0].refined_samples names sample "},
  };
  const QJsonObject report = QJsonDocument::fromJson(JsonOf(RefinedSweep())).object();
  for (const auto& row : bad) {
    QJsonObject spoilt = report;
    row.spoil(spoilt);
    EXPECT_EQ(JsonRefusal(spoilt).substr(0, row.message.size()), row.message) << row.name;
  }

  // The window's linear runs are never refined.
  TRunResults run = TwoPatternResults();
  run.context = RefinedSweep().context;
  run.context->sweep.reset();
  QJsonObject linear = QJsonDocument::fromJson(JsonOf(run)).object();
  EditSub(linear, [](QJsonObject& entry) { entry["refined_samples"] = QJsonArray{3}; });
  EXPECT_EQ(JsonRefusal(linear), "patterns[0].refined_samples is given for a linear run");
}

const TCheckRow* RowNamed(const TCheck& check, const std::string& structure, TFigureUnit unit) {
  for (const TCheckRow& row : check.rows) {
    if (row.name.structure == structure && row.name.unit == unit) return &row;
  }
  return nullptr;
}

TEST(Check, HoldsEachStepToThePublishedFigureOfItsStructure) {
  TRunResults run = RefinedSweep();
  const TRunResults runs[] = {run};
  const TCheck check = CheckOf(runs, 5);
  EXPECT_EQ(check.microarchitecture, "Zen 5");
  const TCheckRow* opCache = RowNamed(check, "op cache", TFigureUnit::Instructions);
  ASSERT_TRUE(opCache);
  ASSERT_TRUE(opCache->onset && opCache->deviation);
  EXPECT_EQ(*opCache->onset, 6144);
  EXPECT_EQ(*opCache->deviation, 0.0);
  EXPECT_EQ(opCache->verdict, TCheckVerdict::Within);
  ASSERT_EQ(opCache->findings.size(), 1u);
  EXPECT_EQ(opCache->findings[0].series, "SUB reg,reg (2 bytes)");
  // Published, but no step of these runs lies near it.
  const TCheckRow* l1i = RowNamed(check, "L1i", TFigureUnit::Bytes);
  ASSERT_TRUE(l1i);
  EXPECT_EQ(l1i->verdict, TCheckVerdict::NotFound);
  for (const char* structure : {"L1 BTB", "L2 BTB", "L1 iTLB", "L2 iTLB"}) {
    EXPECT_TRUE(RowNamed(check, structure, TFigureUnit::Jumps) ||
                RowNamed(check, structure, TFigureUnit::Pages))
        << structure;
  }
  EXPECT_FALSE(check.AnyOff());
  const std::string table = CheckTable(check);
  EXPECT_NE(table.find("  op cache   6 K instructions              6,144 instructions  0.0 %      "
                       "within 5 %\n"),
            std::string::npos)
      << table;

  // An onset on the figure is within any tolerance, none included.
  EXPECT_EQ(RowNamed(CheckOf(runs, 0), "op cache", TFigureUnit::Instructions)->verdict,
            TCheckVerdict::Within);
}

// LEA's 3-byte instructions fill the op cache's entries at 5,461 instructions: of the two
// series named after it, the one that fills it whole gives the row.
TEST(Check, TheLaterOfTwoOnsetsGivesTheRow) {
  TRunResults lea = RefinedSweep();
  for (int k = 0; k < PatternCount; ++k) lea.measured[k] = false;
  lea.measured[2] = true;
  lea.sweeps[2] = LogSweep(64 * 1024, 8, Patterns[2]);
  lea.rows[2].clear();
  for (const TSweepSample& sample : lea.sweeps[2]) {
    const double rate = sample.bodyBytes > 16383 ? 7.0 : 7.5;
    lea.rows[2].push_back(static_cast<std::uint32_t>(
        std::lround(20 + sample.instructions * double(sample.iterations) / rate)));
  }
  const TRunResults runs[] = {RefinedSweep(), lea};
  const TCheck check = CheckOf(runs, 5);
  const TCheckRow* opCache = RowNamed(check, "op cache", TFigureUnit::Instructions);
  ASSERT_TRUE(opCache && opCache->onset);
  ASSERT_EQ(opCache->findings.size(), 2u);
  EXPECT_EQ(*opCache->onset, 6144);
  EXPECT_EQ(opCache->verdict, TCheckVerdict::Within);
}

TEST(Check, AnUnknownProcessorGetsTheStructuresItsStepsAreNamedAfter) {
  TRunResults run = RefinedSweep();
  run.context->identity.reset();
  run.context->caches = {{1, TCacheKind::Instruction, 12 * 1024}};  // a made-up 12 KiB L1i
  const TRunResults runs[] = {run};
  const TCheck check = CheckOf(runs, 5);
  EXPECT_TRUE(check.microarchitecture.empty());
  ASSERT_EQ(check.rows.size(), 1u);
  EXPECT_EQ(check.rows[0].name.structure, "L1i");
  EXPECT_EQ(check.rows[0].verdict, TCheckVerdict::NoFigure);
  EXPECT_EQ(*check.rows[0].deviation, 0.0);
  EXPECT_FALSE(check.AnyOff());
  EXPECT_NE(CheckTable(check).find("no published figure"), std::string::npos);
}

TEST(Check, AStepOffItsFigureIsOff) {
  TRunResults run = RefinedSweep();
  // A Zen 4 publishes 6,912 ops: the onset at 6,144 instructions lies 11.1 % short of it.
  run.context->identity->family = 0x19;
  run.context->identity->model = 0x61;
  const TRunResults runs[] = {run};
  const TCheck check = CheckOf(runs, 5);
  EXPECT_EQ(check.microarchitecture, "Zen 4");
  const TCheckRow* opCache = RowNamed(check, "op cache", TFigureUnit::Instructions);
  ASSERT_TRUE(opCache && opCache->deviation);
  EXPECT_EQ(*opCache->deviation, -11.1);
  EXPECT_EQ(opCache->verdict, TCheckVerdict::Off);
  EXPECT_TRUE(check.AnyOff());
  EXPECT_EQ(CheckOf(runs, 11.1).AnyOff(), false);
}

// The passes a report states are the run's own: a refinement's, which read the samples it added,
// come on top of a settling run's most, and do not make up a fixed count.
TEST(RefinedReport, StatedPassesCountTheRunsOwn) {
  TRunResults settled = RefinedSweep();
  settled.context->settling = true;
  ASSERT_EQ(settled.passes[Sub].size(), 4u) << "two of the run's, two of the refinement's";
  EXPECT_EQ(ReadResultsJson(JsonOf(settled).toStdString()).passes[Sub].size(), 4u);

  TRunResults counted = RefinedSweep();
  counted.context->passes = 3;
  try {
    ReadResultsJson(JsonOf(counted).toStdString());
    ADD_FAILURE() << "a run of 3 passes that holds 2 of its own read back";
  } catch (const TJsonError& error) {
    EXPECT_NE(std::string(error.what())
                  .find("pass_ticks holds 2 passes of the run's own, but context.passes is 3"),
              std::string::npos)
        << error.what();
  }
}

}  // namespace
}  // namespace trellion
