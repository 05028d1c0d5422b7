#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <string>
#include <vector>

#include "measure/jump_chain.h"
#include "reports/compare.h"
#include "reports/report_json.h"
#include "reports/summary.h"
#include "results/results_csv.h"
#include "results/results_json.h"
#include "tests/results/results_fixtures.h"

namespace trellion {
namespace {

constexpr const char* JumpsFile = "x86-64-jumps.csv";

std::string FixtureCsv() {
  return ReadFile(std::string(TRELLION_TEST_DATA) + "/" + JumpsFile);
}

// The fixture with what a run of this program adds: a context, and two passes of each chain.
TRunResults ReportedJumpRun() {
  TRunResults results = ReadResultsCsv(FixtureCsv());
  for (int k = 0; k < PatternCount; ++k) {
    TTickSeries slower = results.rows[k];
    for (std::uint32_t& count : slower) count += count / 50;
    results.passes[k] = {slower, results.rows[k]};
    results.forms[k] = TKernelFormId::X86_64;
  }
  TRunContext& context = results.context.emplace();
  context.dateTime = "2026-12-16T18:30:00+00:00";
  context.hostName = "bench";
  context.processor = "Some Processor 3000";
  context.logicalProcessors = 2;
  context.caches = {{1, TCacheKind::Instruction, 32768}, {2, TCacheKind::Unified, 1048576}};
  context.clock = TClockSummary{2.0, 3.2, 3.2, 3.2};
  context.passes = 2;
  context.version = "1.0";
  context.sweep = TSweepContext{99, 4096, "madvise"};
  return results;
}

void ExpectSameRun(const TRunResults& read, const TRunResults& written) {
  EXPECT_EQ(read.kind, TRunKindId::Jumps);
  EXPECT_EQ(read.maxJumps, written.maxJumps);
  ExpectSameStore(read, written);
}

// An independent build's run reads as a jump run: its chains, their counts at four per doubling
// (the page chain to 64 MiB) and their spans.
TEST(JumpRun, TheIndependentRunReadsAsSixChains) {
  const TRunResults run = ReadResultsCsv(FixtureCsv());
  EXPECT_EQ(run.kind, TRunKindId::Jumps);
  EXPECT_EQ(run.maxJumps, 65536);
  EXPECT_EQ(run.perOctave, 4);
  EXPECT_EQ(run.memSize, 64 << 20);
  for (int k = 0; k < PatternCount; ++k) {
    EXPECT_TRUE(run.measured[k]);
    EXPECT_EQ(run.sweeps[k], JumpSweep(JumpSeriesTable[k], 65536, 4)) << k;
  }
  EXPECT_EQ(run.sweeps[3].back().bodyBytes, 65536 * 32);
}

TEST(JumpRun, CsvAndJsonReadBackWhatTheyWrote) {
  const TRunResults written = ReportedJumpRun();
  const std::string csv = WriteResultsCsv(written);
  EXPECT_EQ(SplitLines(csv)[1], "jumps,4,1,84,x86-64");
  ExpectSameRun(ReadResultsCsv(csv), written);

  const TRunResults read = ReadResultsJson(JsonOf(written).toStdString());
  ExpectSameRun(read, written);
  EXPECT_EQ(read.passes, written.passes);
  EXPECT_EQ(read.context->sweep->seed, 99u);
}

// The report's series carry their steps as the summary words them: at a count, with the span of
// code the jumps then cover.
TEST(JumpRun, TheReportNamesEachChainAndItsSteps) {
  const std::string json = JsonOf(ReportedJumpRun()).toStdString();
  for (const char* field :
       {"\"series\"", "\"family\": \"pages\"", "\"spacing_bytes\": 4096", "\"kind\": \"jumps\"",
        "\"max_jumps\": 65536", "\"ticks_per_jump_after\"", "\"direction\": \"slower\""}) {
    EXPECT_NE(json.find(field), std::string::npos) << field;
  }
  EXPECT_EQ(json.find("\"patterns\""), std::string::npos);
}

// The page chain from 16 pages on: its first step, where 64 pages outgrow the first level of the
// instruction TLB, is found and named after the TLB the processor reports; the step past 2K
// pages after the published second level, which a hypervisor reports as 64 entries. The report
// carries the same names.
TEST(JumpRun, ThePageChainsStepsAreNamedAfterTheInstructionTlbs) {
  TRunResults results = ReportedJumpRun();
  results.context->identity =
      TProcessorIdentity{AmdVendor, 0x1A, 0x02, 1, true, std::nullopt, "Zen 5"};
  results.context->tlbs = {{1, TCacheKind::Instruction, Page4KiB, 64},
                           {2, TCacheKind::Instruction, Page4KiB, 64}};
  const std::string text = SummaryOf(results);
  for (const char* line : {
           "  step from 64 to 76 pages: slower from 1.25 to 2.45 ticks per jump (2.00 to 3.93 "
           "cycles) (+96.8%); the pages then span 256.0 KiB; L1 iTLB 64 pages on Zen 5 "
           "(published): onset 64 pages, 0.0 %\n",
           "  step from 2,048 to 2,435 pages: slower from 8.79 to 25.53 ticks per jump (14.07 to "
           "40.86 cycles) (+190.4%); the pages then span 8.0 MiB; L2 iTLB 2,048 pages on Zen 5 "
           "(published; the processor reports 64): onset 2,048 pages, 0.0 %\n",
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
  const std::string json = JsonOf(results).toStdString();
  EXPECT_NE(json.find("\"text\": \"L1 iTLB: 64 pages on Zen 5 (published)\""), std::string::npos);
  EXPECT_NE(json.find("\"source\": \"published\""), std::string::npos);
}

// A run's fastest chain well short of the taken-jump rate its front end is published to reach
// (2 per cycle on Zen 5) says the core was shared throughout; within two thirds of it, nothing.
TEST(JumpRun, ARateWellShortOfThePublishedOneSaysTheCoreWasShared) {
  const struct {
    const char* name;
    double tscGHz;  // the fixture's best, 0.35 ticks per jump, at a core clock of 3.2 GHz
    bool warned;
  } rows[] = {
      {"1.8 jumps per cycle", 2.0, false},
      {"0.9 jumps per cycle", 1.0, true},
  };
  for (const auto& row : rows) {
    TRunResults results = ReportedJumpRun();
    results.context->identity =
        TProcessorIdentity{AmdVendor, 0x1A, 0x02, 1, true, std::nullopt, "Zen 5"};
    results.context->clock = TClockSummary{row.tscGHz, 3.2, 3.2, 3.2};
    const std::string text = SummaryOf(results);
    EXPECT_EQ(text.find("well short of the 2 that Zen 5 is published to take") != std::string::npos,
              row.warned)
        << row.name << "\n"
        << text;
  }
  // Without a published rate, nothing to hold the run to.
  EXPECT_EQ(SummaryOf(ReportedJumpRun()).find("well short"), std::string::npos);
}

// What the independent run's curves show: two jumps per cycle up to about 1K jumps at 4 to
// 16 bytes apart, a slower level from there on at the same count whatever the spacing, the
// chains of 32 bytes stepping where they outgrow the 32 KiB instruction cache, every chain
// slowing tenfold past 32K jumps, and the page chain past 1K and 2K pages; but not the fall of
// the loop's own share below 64 jumps. At 4 counts per doubling a level needs only a doubling.
TEST(JumpRun, TheSummaryToldALimitOfJumpsFromALimitOfCode) {
  const std::string text = SummaryOf(ReportedJumpRun());
  for (const char* line : {
           "Jump chains of 1 to 65536 jumps (the page chain to 16384), 4 counts per doubling, "
           "x86-64 kernels.",
           "4-byte jumps: 0.39 ticks per jump (0.63 cycles) at the fewest jumps",
           "  step from 1,218 to 1,448 jumps: slower from 0.39 to 0.63 ticks per jump (0.63 to "
           "1.00 cycles) (+58.6%); the jumps then span 4.8 KiB; 8-byte jumps and 16-byte jumps "
           "step at the same count (a limit of jumps)\n",
           // A gradual rise of the cost: one step from the last count on the level before to
           // the first on the level after.
           "  step from 32,768 to 46,341 jumps: slower from 1.27 to 9.62 ticks per jump (2.04 to "
           "15.39 cycles) (+655.7%); the jumps then span 128.0 KiB; 8-byte jumps and 16-byte "
           "jumps step at the same count (a limit of jumps)\n",
           "  step from 861 to 1,218 jumps: slower from 0.71 to 1.87 ticks per jump (1.13 to 2.99 "
           "cycles) (+164.0%); the jumps then span 26.9 KiB, near the L1i 32 KiB: the code "
           "outgrows it\n",
           "  step from 431 to 1,218 pages: slower from 2.45 to 8.79 ticks per jump (3.93 to "
           "14.07 cycles) (+258.4%); the pages then span 1.7 MiB\n",
           "  step from 2,048 to 2,435 pages: slower from 8.79 to 25.53 ticks per jump",
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
  EXPECT_EQ(text.find(" to 64 jumps:"), std::string::npos) << text;
}

TEST(JumpRun, ComparesWithRunsOfJumpsOnly) {
  const TRunResults jumps = ReportedJumpRun();
  TRunResults patterns = TwoPatternResults();
  const std::vector<TComparedRun> mixed = {{"a", "a.json", jumps}, {"b", "b.csv", patterns}};
  try {
    FormatComparison(mixed, TRateUnit::Tick);
    ADD_FAILURE() << "jump chains were compared with patterns";
  } catch (const TCompareError& error) {
    EXPECT_STREQ(error.what(),
                 "a.json holds jump chains, but b.csv holds instruction patterns; compare runs of "
                 "the same series");
  }
  const std::vector<TComparedRun> two = {{"a", "a.json", jumps}, {"b", "b.json", jumps}};
  const std::string table = FormatComparison(two, TRateUnit::Cycle);
  EXPECT_NE(table.find("Core cycles per jump: ticks x core clock / TSC rate / (10 x jumps).\n"),
            std::string::npos)
      << table;
  EXPECT_NE(table.find("\n16-byte jumps "), std::string::npos) << table;
  EXPECT_NE(table.find("    fewest      most  steps\n"), std::string::npos) << table;
  EXPECT_NE(table.find("from 861 to 1,218 jumps, 26.9 KiB: 1.13 \u2192 2.99, L1i 32 KiB"),
            std::string::npos)
      << table;
}

struct TBadJumpCsv {
  const char* name;
  std::vector<std::string> lines;  // after the header
  const char* message;
};

class BadJumpCsvTest : public testing::TestWithParam<TBadJumpCsv> {};

TEST_P(BadJumpCsvTest, IsRefusedNamingTheLine) {
  const TBadJumpCsv& row = GetParam();
  std::vector<std::string> lines{std::string(JumpCsvHeader)};
  lines.insert(lines.end(), row.lines.begin(), row.lines.end());
  try {
    ReadResultsCsv(JoinLines(lines));
    ADD_FAILURE() << "accepted";
  } catch (const TCsvError& error) {
    EXPECT_STREQ(error.what(), row.message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadJumpCsvTest,
    testing::Values(
        TBadJumpCsv{"CountsThatDoNotRise",
                    {"jumps,4,1,80,ia32", "jumps,4,2,90,ia32", "jumps,4,2,95,ia32"},
                    "line 4: jumps is 2, not above 2 on the line before; a chain's counts must "
                    "rise"},
        TBadJumpCsv{"UnknownSpacing",
                    {"jumps,12,1,80,ia32"},
                    "line 2: spacing_bytes is 12, not 4, 8, 16, 32 or 64 for jumps"},
        TBadJumpCsv{"PagesOfAnotherSize",
                    {"pages,8192,1,80,ia32"},
                    "line 2: spacing_bytes is 8192, not 4096 for pages"},
        TBadJumpCsv{"UnknownFamily",
                    {"calls,4,1,80,ia32"},
                    "line 2: family is \"calls\", not jumps or pages"},
        TBadJumpCsv{"ChainsOutOfOrder",
                    {"jumps,8,1,80,ia32", "jumps,4,1,80,ia32"},
                    "line 3: 4-byte jumps comes after 8-byte jumps; the chains come in the order "
                    "4, 8, 16, 32, 64 bytes, pages"},
        TBadJumpCsv{"PastTheLongestPageChain",
                    {"pages,4096,16385,80,ia32"},
                    "line 2: jumps is 16385, outside 1 to 16384 for page chain"},
        TBadJumpCsv{"NoJumps",
                    {"jumps,4,0,80,ia32"},
                    "line 2: jumps is 0, outside 1 to 65536 for 4-byte jumps"},
        TBadJumpCsv{"TwoFormsInOneChain",
                    {"jumps,4,1,80,ia32", "jumps,4,2,80,x86-64"},
                    "line 3: kernels is x86-64, but 4-byte jumps was measured with ia32 kernels "
                    "on the lines before; one chain has one form"}),
    [](const testing::TestParamInfo<TBadJumpCsv>& info) { return info.param.name; });

// The JSON reader holds a jump run's series to the same rules, naming the field.
TEST(JumpRun, JsonSeriesThatDoNotHoldAreRefusedWithTheirPath) {
  const std::string good = JsonOf(ReportedJumpRun()).toStdString();
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  };
  const struct {
    std::string text;
    const char* message;
  } rows[] = {
      {replaced("\"spacing_bytes\": 8,", "\"spacing_bytes\": 12,"),
       "series[1].spacing_bytes is 12, not 4, 8, 16, 32 or 64 for jumps"},
      {replaced("\"jumps\": [\n                1,\n                2,",
                "\"jumps\": [\n                1,\n                1,"),
       "series[0].jumps[1] is 1, not above 1; the counts must rise"},
      {replaced("\"series\"", "\"chains\""), "series is missing from a report of jump chains"},
      // The words of the context must be what the counts say.
      {replaced("\"max_jumps\": 65536", "\"max_jumps\": 8"),
       "context.sweep.max_jumps is 8, but the chains reach 65536 jumps"},
      {replaced("\"per_octave\": 4", "\"per_octave\": 2"),
       "context.sweep.per_octave is 2, but the counts of the 4-byte jumps are not 2 to a doubling "
       "up to 65536"},
  };
  for (const auto& row : rows) {
    try {
      ReadResultsJson(row.text);
      ADD_FAILURE() << "accepted: " << row.message;
    } catch (const TJsonError& error) {
      EXPECT_STREQ(error.what(), row.message);
    }
  }
}

// Each check the JSON reader makes of a jump run's series, against a real report edited: one row
// per refusal.
TEST(JumpRun, JsonSeriesEditedAreRefusedOneCheckEach) {
  const QJsonObject good = QJsonDocument::fromJson(JsonOf(ReportedJumpRun())).object();
  const auto editSeries = [](QJsonObject& report, int index,
                             const std::function<void(QJsonObject&)>& edit) {
    QJsonArray series = report["series"].toArray();
    QJsonObject entry = series[index].toObject();
    edit(entry);
    series[index] = entry;
    report["series"] = series;
  };
  const auto setElement = [](QJsonObject& entry, const char* member, int at, QJsonValue value) {
    QJsonArray array = entry[member].toArray();
    array[at] = value;
    entry[member] = array;
  };
  const struct {
    const char* name;
    std::function<void(QJsonObject&)> spoil;
    std::string message;
  } rows[] = {
      {"a chain listed twice",
       [](QJsonObject& r) {
         QJsonArray series = r["series"].toArray();
         series.insert(1, series[0]);
         r["series"] = series;
       },
       "series[1] names 4-byte jumps after 4-byte jumps; each chain comes once, in the order 4, 8, "
       "16, 32, 64 bytes, pages"},
      {"a body that is not the chain's span",
       [&](QJsonObject& r) {
         editSeries(r, 2, [&](QJsonObject& e) { setElement(e, "body_bytes", 1, 5); });
       },
       "series[2].body_bytes[1] is not 32, the span of 2 16-byte jumps"},
      {"a memory size that is not the longest chain",
       [](QJsonObject& r) {
         QJsonObject context = r["context"].toObject();
         context["memsize_bytes"] = context["memsize_bytes"].toDouble() - 4;
         r["context"] = context;
       },
       "context.memsize_bytes is 67108860, not 67108864, the largest chain of the series"},
      {"a memory size beyond the longest chain a run makes",
       [](QJsonObject& r) {
         QJsonObject context = r["context"].toObject();
         context["memsize_bytes"] = context["memsize_bytes"].toDouble() + 4;
         r["context"] = context;
       },
       "context.memsize_bytes 67108868 is not the largest chain of a jump run"},
      {"a chain of no jumps",
       [&](QJsonObject& r) {
         editSeries(r, 0, [&](QJsonObject& e) { setElement(e, "jumps", 0, 0); });
       },
       "series[0].jumps[0] is 0, outside 1 to 65536"},
      {"pass tables whose least lies above ticks",
       [&](QJsonObject& r) {
         editSeries(r, 0, [&](QJsonObject& e) {
           QJsonArray passes = e["pass_ticks"].toArray();
           for (qsizetype p = 0; p < passes.size(); ++p) {
             QJsonArray pass = passes[p].toArray();
             pass[3] = pass[3].toDouble() + 1000;
             passes[p] = pass;
           }
           e["pass_ticks"] = passes;
         });
       },
       "series[0].pass_ticks disagrees with ticks: the least count of sample 3 is "},
      {"more than 100 pass tables",
       [&](QJsonObject& r) {
         editSeries(r, 0, [](QJsonObject& e) {
           QJsonArray passes;
           for (int p = 0; p < 101; ++p) passes.append(e["pass_ticks"].toArray()[1]);
           e["pass_ticks"] = passes;
         });
       },
       "series[0].pass_ticks has 101 passes, not 1 to 100"},
      {"a report from before run_kind whose sweep is of patterns, with series",
       [&](QJsonObject& r) {
         QJsonObject context = r["context"].toObject();
         QJsonObject sweep = context["sweep"].toObject();
         sweep["kind"] = "log";
         context["sweep"] = sweep;
         context.remove("run_kind");
         r["context"] = context;
       },
       "series is in a report of instruction patterns"},
      {"a run kind its sweep does not name",
       [&](QJsonObject& r) {
         QJsonObject context = r["context"].toObject();
         QJsonObject sweep = context["sweep"].toObject();
         sweep["kind"] = "log";
         context["sweep"] = sweep;
         r["context"] = context;
       },
       "context.run_kind is jumps, but context.sweep is of kind log"},
      {"a run kind without its sweep",
       [&](QJsonObject& r) {
         QJsonObject context = r["context"].toObject();
         context["sweep"] = QJsonValue();
         r["context"] = context;
       },
       "context.run_kind is jumps, but context.sweep is missing"},
      {"a run kind of no word the reader knows",
       [&](QJsonObject& r) {
         QJsonObject context = r["context"].toObject();
         context["run_kind"] = "loops";
         r["context"] = context;
       },
       "context.run_kind is \"loops\", not linear, sweep or jumps"},
  };
  for (const auto& row : rows) {
    QJsonObject report = good;
    row.spoil(report);
    EXPECT_EQ(JsonRefusal(report).substr(0, row.message.size()), row.message) << row.name;
  }
}

// The report's steadiness figures are what the passes say, for other readers: the unsteady share
// is of sizes whose best two passes lie more than 2 % apart.
TEST(JumpRun, TheReportsUnsteadyShareIsThatOfItsPasses) {
  TRunResults run = ReportedJumpRun();
  for (int i = 0; i < 10; ++i) run.passes[0][0][i] = run.rows[0][i] * 21 / 20;  // 5 % apart
  const QJsonObject context = QJsonDocument::fromJson(JsonOf(run)).object()["context"].toObject();
  EXPECT_DOUBLE_EQ(context["steadiness"].toObject()["unsteady_sample_share"].toDouble(),
                   SteadinessOf(run)->unsteadyShare);
  EXPECT_GT(SteadinessOf(run)->unsteadyShare, 0);
  EXPECT_LT(SteadinessOf(run)->unsteadyShare, 0.1);
}

}  // namespace
}  // namespace trellion
