#include "results/results_json.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>

#include "measure/run.h"
#include "reports/report_json.h"
#include "results/quoted.h"
#include "tests/results/fleet_fixtures.h"
#include "tests/results/results_fixtures.h"

namespace trellion {
namespace {

TRunResults ReportedRun() {
  TRunResults results = TwoPatternResults();
  results.forms = {TKernelFormId::X86_64, TKernelFormId::X86_64, TKernelFormId::X86_64,
                   TKernelFormId::X86_64, TKernelFormId::X86_64, TKernelFormId::X86_64};
  results.rows[2][7] = 4294967295u;
  TRunContext& context = results.context.emplace();
  context.dateTime = "2026-12-16T00:30:00+00:00";
  context.hostName = "bench";
  context.processor = "Some Processor 3000";
  context.logicalProcessors = 2;
  context.boundProcessor = 1;
  context.caches = {{1, TCacheKind::Instruction, 32768},
                    {1, TCacheKind::Data, 49152},
                    {2, TCacheKind::Unified, 1048576}};
  context.clock = TClockSummary{2.1, 3.7, 3.75, 3.8};
  context.passes = 2;
  context.version = "1.0";
  return results;
}

// The run as a settling run reports it: pattern 2's three passes, the least of them its row.
TRunResults SettledRun() {
  TRunResults results = ReportedRun();
  TTickSeries slower = results.rows[2], noisy = results.rows[2];
  for (std::size_t i = 0; i < slower.size(); ++i) {
    if (slower[i] < 4000000000u) slower[i] = slower[i] * 6 / 5;
    if (i % 2 == 0 && noisy[i] < 4000000000u) noisy[i] += 3;
  }
  results.passes[0] = {results.rows[0], results.rows[0]};
  results.passes[2] = {slower, noisy, results.rows[2]};
  results.context->passes = 16;
  results.context->settling = true;
  results.context->load = TSystemLoad{true, 0.25, 1.5, 3, {3}, 0.375};
  results.context->minTimeSeconds = 3;
  results.context->processorChoice = TProcessorChoice{2, {{0, 0.66}, {2, 0.41}}};
  results.passTimes[0] = {{0.001, 0.011}, {3.5, 3.51}};
  results.passTimes[2] = {{0.011, 0.021}, {1.2, 1.21}, {3.51, 3.52}};
  return results;
}

TEST(ResultsJson, ReadsBackWhatItWrote) {
  const TRunResults written = ReportedRun();
  const QByteArray json = JsonOf(written);
  ASSERT_TRUE(LooksLikeJson(json.toStdString()));
  const TRunResults read = ReadResultsJson(json.toStdString());
  EXPECT_EQ(read.memSize, written.memSize);
  EXPECT_EQ(read.measured, written.measured);
  EXPECT_EQ(read.rows, written.rows);
  EXPECT_EQ(read.sweeps, written.sweeps);
  EXPECT_EQ(read.forms[0], TKernelFormId::X86_64);
  EXPECT_EQ(read.forms[2], TKernelFormId::X86_64);
  ASSERT_TRUE(read.context.has_value());
  const TRunContext& context = *read.context;
  EXPECT_EQ(context.dateTime, "2026-12-16T00:30:00+00:00");
  EXPECT_EQ(context.hostName, "bench");
  EXPECT_EQ(context.processor, "Some Processor 3000");
  EXPECT_EQ(context.logicalProcessors, 2);
  EXPECT_EQ(context.boundProcessor, 1);
  ASSERT_EQ(context.caches.size(), 3u);
  EXPECT_EQ(context.caches[0].kind, TCacheKind::Instruction);
  EXPECT_EQ(context.caches[2].bytes, 1048576u);
  ASSERT_TRUE(context.clock.has_value());
  EXPECT_DOUBLE_EQ(context.clock->tscGHz, 2.1);
  EXPECT_DOUBLE_EQ(context.clock->coreGHzMedian, 3.75);
  EXPECT_EQ(context.passes, 2);
  EXPECT_EQ(context.version, "1.0");
  EXPECT_FALSE(context.settling);
  EXPECT_FALSE(context.load.has_value());
  EXPECT_TRUE(read.passes[0].empty());
}

TEST(ResultsJson, ASettlingRunReadsBackWithEveryPassAndWhatTheSystemSaw) {
  const TRunResults written = SettledRun();
  const QByteArray json = JsonOf(written);
  const TRunResults read = ReadResultsJson(json.toStdString());
  EXPECT_EQ(read.passes, written.passes);
  EXPECT_EQ(read.rows, written.rows);
  ASSERT_TRUE(read.context && read.context->load);
  EXPECT_TRUE(read.context->settling);
  EXPECT_EQ(read.context->passes, 16);
  EXPECT_TRUE(read.context->load->hypervisor);
  EXPECT_EQ(read.context->load->stealSeconds, 0.25);
  EXPECT_EQ(read.context->load->otherRunnableMean, 1.5);
  EXPECT_EQ(read.context->load->otherRunnableMax, 3);
  EXPECT_EQ(read.context->load->coreSiblings, std::vector<int>{3});
  EXPECT_EQ(read.context->load->siblingBusyShare, 0.375);
  EXPECT_EQ(read.context->minTimeSeconds, 3);
  EXPECT_EQ(read.context->processorChoice, written.context->processorChoice);
  EXPECT_EQ(read.passTimes, written.passTimes);
  // The figures worked out from the passes, for other readers of the report.
  const QJsonObject steadiness =
      QJsonDocument::fromJson(json).object()["context"].toObject()["steadiness"].toObject();
  EXPECT_EQ(steadiness["passes_made"].toInt(), 5);
  EXPECT_EQ(steadiness["undisturbed_passes"].toInt(), 4);
  EXPECT_NEAR(steadiness["disturbed_median_excess"].toDouble(), 0.2, 0.001);
  EXPECT_EQ(steadiness["settled"].toBool(), true);
  EXPECT_NEAR(steadiness["span_seconds"].toDouble(), 3.519, 1e-9);
  EXPECT_NEAR(steadiness["fast_share"].toDouble(), 0.8, 1e-6);
  EXPECT_NEAR(steadiness["longest_slow_seconds"].toDouble(), 0.01, 1e-9);
  const QJsonObject lea =
      QJsonDocument::fromJson(json).object()["patterns"].toArray()[1].toObject();
  EXPECT_NEAR(lea["pass_excess"].toArray()[0].toDouble(), 0.2, 0.001);
  EXPECT_EQ(lea["pass_excess"].toArray()[2].toDouble(), 0);
  EXPECT_EQ(lea["spreads"].toArray().size(), SampleCount);
  EXPECT_TRUE(QJsonDocument::fromJson(JsonOf(ReportedRun()))
                  .object()["context"]
                  .toObject()["steadiness"]
                  .isNull());
}

TEST(ResultsJson, HoldsTheStepsTheSummaryReports) {
  TRunResults results = ReportedRun();
  // Pattern 0 at 4 KB: 8 bytes a sample, so sample 256 holds 2 KiB.
  // 8i instructions a sample: 40 per tick up to it, 10 from it on.
  for (int i = 0; i < SampleCount; ++i) results.rows[0][i] = i < 256 ? 2 * i : 8 * i;
  results.context->caches = {{1, TCacheKind::Instruction, 2048}};
  const QJsonObject report = QJsonDocument::fromJson(JsonOf(results)).object();
  const QJsonArray steps = report["steps"].toArray();
  ASSERT_EQ(steps.size(), 2);
  EXPECT_EQ(steps[0]["pattern"].toInt(), 0);
  EXPECT_EQ(steps[1]["pattern"].toInt(), 2);
  const QJsonArray found = steps[0]["steps"].toArray();
  ASSERT_EQ(found.size(), 1) << QJsonDocument(report["steps"].toArray()).toJson().toStdString();
  const QJsonObject step = found[0].toObject();
  EXPECT_EQ(step["sample"].toInt(), 256);
  EXPECT_EQ(step["body_bytes"].toInt(), 2048);
  EXPECT_DOUBLE_EQ(step["ipc_before"].toDouble(), 40.0);
  EXPECT_DOUBLE_EQ(step["ipc_after"].toDouble(), 10.0);
  EXPECT_EQ(step["direction"].toString(), "fell");
  EXPECT_EQ(step["nearest_cache"].toString(), "L1i");
}

TEST(ResultsJson, AnUnboundRunWithoutAClockEstimateReadsBackSo) {
  TRunResults written = ReportedRun();
  written.context->boundProcessor.reset();
  written.context->clock.reset();
  const TRunResults read = ReadResultsJson(JsonOf(written).toStdString());
  EXPECT_FALSE(read.context->boundProcessor.has_value());
  EXPECT_FALSE(read.context->clock.has_value());
}

// Some editors start a file with a byte-order mark; the report still reads as JSON.
TEST(ResultsJson, AByteOrderMarkBeforeAReportIsSkipped) {
  const std::string mark = "\xef\xbb\xbf";
  const TRunResults written = ReportedRun();
  const std::string json = mark + JsonOf(written).toStdString();
  ASSERT_TRUE(LooksLikeJson(json));
  const TRunResults read = ReadResultsJson(json);
  EXPECT_EQ(read.rows, written.rows);
  EXPECT_EQ(read.context->processor, written.context->processor);
  // Offsets still count from the start of the file.
  const auto message = [](const std::string& text) -> std::string {
    try {
      ReadResultsJson(text);
    } catch (const TJsonError& error) {
      return error.what();
    }
    return "accepted";
  };
  EXPECT_EQ(message("{]"), "not JSON: unterminated object at offset 2");
  EXPECT_EQ(message(mark + "{]"), "not JSON: unterminated object at offset 5");
}

TEST(ResultsJson, CsvAndJsonAreToldApartByContent) {
  EXPECT_TRUE(LooksLikeJson(" \n\t{\"context\": {}}"));
  EXPECT_TRUE(LooksLikeJson("[1]"));
  EXPECT_FALSE(LooksLikeJson(std::string(CsvHeader) + "\n"));
  EXPECT_FALSE(LooksLikeJson(""));
  EXPECT_FALSE(LooksLikeJson("  \n"));
}

struct TBadJsonCase {
  std::string name;
  std::string text;                         // the document, or empty for a spoilt report
  std::function<void(QJsonObject&)> spoil;  // spoils a good report where `text` is empty
  std::string message;                      // the whole message, or its start
};

void PrintTo(const TBadJsonCase& row, std::ostream* out) {
  *out << row.name;
}

// Applies `edit` to pattern entry `pattern` of `report`.
void EditPattern(QJsonObject& report, int pattern, const std::function<void(QJsonObject&)>& edit) {
  QJsonArray patterns = report["patterns"].toArray();
  QJsonObject entry = patterns[pattern].toObject();
  edit(entry);
  patterns[pattern] = entry;
  report["patterns"] = patterns;
}

// Replaces element `index` of array `name` in pattern entry `pattern` of `report`, or appends
// one past its end.
void SetPatternElement(QJsonObject& report, int pattern, const char* name, int index,
                       QJsonValue value) {
  EditPattern(report, pattern, [&](QJsonObject& entry) {
    QJsonArray array = entry[name].toArray();
    if (index < array.size()) {
      array[index] = value;
    } else {
      array.append(value);
    }
    entry[name] = array;
  });
}

void SetContext(QJsonObject& report, const char* name, QJsonValue value) {
  QJsonObject context = report["context"].toObject();
  if (value.isUndefined()) {
    context.remove(name);
  } else {
    context[name] = value;
  }
  report["context"] = context;
}

class BadJsonTest : public testing::TestWithParam<TBadJsonCase> {};

TEST_P(BadJsonTest, IsRefusedNamingWhatIsWrong) {
  const TBadJsonCase& row = GetParam();
  std::string text = row.text;
  if (text.empty()) {
    QJsonObject report = QJsonDocument::fromJson(JsonOf(ReportedRun())).object();
    row.spoil(report);
    text = QJsonDocument(report).toJson().toStdString();
  }
  try {
    ReadResultsJson(text);
    ADD_FAILURE() << "accepted";
  } catch (const TJsonError& error) {
    EXPECT_EQ(std::string(error.what()).substr(0, row.message.size()), row.message);
  }
}

// A counter that read 0 in a later pass leaves the row as the earlier passes had it, and the
// report of such a run reads back.
TEST(ResultsJson, ARunWhoseLaterPassReadZeroReadsBack) {
  TRunResults run = ReportedRun();
  run.context->settling = true;
  TTickSeries zero = run.rows[0];
  zero[100] = 0;
  TTickSeries row = run.rows[0];
  MergeMinimum(row, zero);
  EXPECT_EQ(row, run.rows[0]);
  run.passes[0] = {run.rows[0], zero};
  const TRunResults read = ReadResultsJson(JsonOf(run).toStdString());
  EXPECT_EQ(read.rows[0], run.rows[0]);
  EXPECT_EQ(read.passes[0], run.passes[0]);
}

TEST(ResultsJson, PassTablesAndLoadThatDisagreeAreRefused) {
  const struct {
    const char* name;
    std::function<void(QJsonObject&)> spoil;
    std::string message;
  } rows[] = {
      {"a pass below the best count",
       [](QJsonObject& r) {
         EditPattern(r, 1, [](QJsonObject& entry) {
           QJsonArray passes = entry["pass_ticks"].toArray();
           QJsonArray pass = passes[2].toArray();
           pass[5] = pass[5].toDouble() - 1;
           passes[2] = pass;
           entry["pass_ticks"] = passes;
         });
       },
       "patterns[1].pass_ticks disagrees with ticks: the least count of sample 5 is "},
      {"a pass one count short",
       [](QJsonObject& r) {
         EditPattern(r, 1, [](QJsonObject& entry) {
           QJsonArray passes = entry["pass_ticks"].toArray();
           QJsonArray pass = passes[1].toArray();
           pass.removeLast();
           passes[1] = pass;
           entry["pass_ticks"] = passes;
         });
       },
       "patterns[1].pass_ticks[1] has 512 elements, not 513"},
      {"no passes",
       [](QJsonObject& r) {
         EditPattern(r, 1, [](QJsonObject& entry) { entry["pass_ticks"] = QJsonArray(); });
       },
       "patterns[1].pass_ticks has 0 passes, not 1 to 100"},
      {"settling not a truth value", [](QJsonObject& r) { SetContext(r, "settling", "yes"); },
       "context.settling is not true or false"},
      {"negative steal time",
       [](QJsonObject& r) {
         QJsonObject load = r["context"].toObject()["system_load"].toObject();
         load["steal_seconds"] = -1;
         SetContext(r, "system_load", load);
       },
       "context.system_load.steal_seconds is not a number of at least 0"},
      {"a pass that ends before it starts",
       [](QJsonObject& r) {
         EditPattern(r, 1, [](QJsonObject& entry) {
           QJsonArray times = entry["pass_seconds"].toArray();
           times[1] = QJsonArray{1.3, 1.2};
           entry["pass_seconds"] = times;
         });
       },
       "patterns[1].pass_seconds[1] ends before it starts"},
      {"a time for each pass but one",
       [](QJsonObject& r) {
         EditPattern(r, 1, [](QJsonObject& entry) {
           QJsonArray times = entry["pass_seconds"].toArray();
           times.removeLast();
           entry["pass_seconds"] = times;
         });
       },
       "patterns[1].pass_seconds has 2 elements, not 3"},
      {"a span beyond a week",
       [](QJsonObject& r) {
         QJsonObject steadiness = r["context"].toObject()["steadiness"].toObject();
         steadiness["span_seconds"] = 1e9;
         SetContext(r, "steadiness", steadiness);
       },
       "context.steadiness.span_seconds is 1000000000, outside 0 to a week of seconds"},
      {"a fast share above 1",
       [](QJsonObject& r) {
         QJsonObject steadiness = r["context"].toObject()["steadiness"].toObject();
         steadiness["fast_share"] = 1.5;
         SetContext(r, "steadiness", steadiness);
       },
       "context.steadiness.fast_share is 1.5, outside 0 to 1"},
      {"a slow stretch longer than the span",
       [](QJsonObject& r) {
         QJsonObject steadiness = r["context"].toObject()["steadiness"].toObject();
         steadiness["longest_slow_seconds"] = 10;
         SetContext(r, "steadiness", steadiness);
       },
       "context.steadiness.longest_slow_seconds is longer than span_seconds"},
      {"a minimum time beyond a week",
       [](QJsonObject& r) { SetContext(r, "min_time_seconds", 7 * 24 * 3600 + 1); },
       "context.min_time_seconds is 604801, outside 0 to a week of seconds"},
      {"a negative minimum time", [](QJsonObject& r) { SetContext(r, "min_time_seconds", -3); },
       "context.min_time_seconds is not a number of at least 0"},
      {"a minimum time on a run that did not settle",
       [](QJsonObject& r) { SetContext(r, "settling", false); },
       "context.min_time_seconds is 3, but the run did not settle (context.settling is false)"},
      {"fewer passes than a run of a fixed count made",
       [](QJsonObject& r) {
         SetContext(r, "settling", false);
         SetContext(r, "min_time_seconds", 0);
         SetContext(r, "passes", 3);
       },
       "patterns[0].pass_ticks holds 2 passes of the run's own, but context.passes is 3, the "
       "passes the run made of each series"},
      {"more passes than a settling run makes", [](QJsonObject& r) { SetContext(r, "passes", 2); },
       "patterns[1].pass_ticks holds 3 passes of the run's own, but context.passes is 2, the most "
       "a settling run makes"},
      {"a chosen processor that was not the fastest",
       [](QJsonObject& r) {
         QJsonObject choice = r["context"].toObject()["processor_choice"].toObject();
         choice["chosen"] = 0;
         SetContext(r, "processor_choice", choice);
       },
       "context.processor_choice.chosen is processor 0, but processor 2 ran the probe faster: 0.41 "
       "against 0.66 ticks per jump"},
      {"a chosen processor without a probe",
       [](QJsonObject& r) {
         QJsonObject choice = r["context"].toObject()["processor_choice"].toObject();
         choice["chosen"] = 1;
         SetContext(r, "processor_choice", choice);
       },
       "context.processor_choice.chosen is processor 1, which has no probe"},
      {"a sibling's busy share without siblings",
       [](QJsonObject& r) {
         QJsonObject load = r["context"].toObject()["system_load"].toObject();
         load["core_siblings"] = QJsonArray();
         SetContext(r, "system_load", load);
       },
       "context.system_load.sibling_busy_share is given for a core without siblings"},
      {"a sibling's busy share above 1",
       [](QJsonObject& r) {
         QJsonObject load = r["context"].toObject()["system_load"].toObject();
         load["sibling_busy_share"] = 1.01;
         SetContext(r, "system_load", load);
       },
       "context.system_load.sibling_busy_share is 1.01, outside 0 to 1"},
  };
  for (const auto& row : rows) {
    QJsonObject report = QJsonDocument::fromJson(JsonOf(SettledRun())).object();
    row.spoil(report);
    EXPECT_EQ(JsonRefusal(report).substr(0, row.message.size()), row.message) << row.name;
  }
}

// A run that read its processor's identity and TLBs: they read back, the microarchitecture
// looked up anew; a report from before them reads without them.
TEST(ResultsJson, TheProcessorsIdentityAndTlbsReadBack) {
  TRunResults written = ReportedRun();
  written.context->identity =
      TProcessorIdentity{AmdVendor, 0x1A, 0x02, 1, true, std::nullopt, "Zen 5"};
  written.context->tlbs = {{1, TCacheKind::Instruction, Page4KiB, 64},
                           {2, TCacheKind::Unified, Page2MiB, 2048}};
  QJsonObject report = QJsonDocument::fromJson(JsonOf(written)).object();
  const TRunResults read = ReadResultsJson(QJsonDocument(report).toJson().toStdString());
  ASSERT_TRUE(read.context->identity.has_value());
  EXPECT_EQ(read.context->identity->model, 0x02);
  EXPECT_EQ(read.context->identity->microarchitecture, "Zen 5");
  EXPECT_EQ(read.context->tlbs, written.context->tlbs);
  // Every field, both ways.
  for (const TProcessorIdentity& identity :
       {TProcessorIdentity{AmdVendor, 0x1A, 0x02, 1, true, std::nullopt, ""},
        TProcessorIdentity{IntelVendor, 6, 0xB7, 1, false, IntelCoreCoreType, ""}}) {
    written.context->identity = identity;
    const TProcessorIdentity back =
        *ReadResultsJson(JsonOf(written).toStdString()).context->identity;
    EXPECT_EQ(back.vendor, identity.vendor);
    EXPECT_EQ(back.family, identity.family);
    EXPECT_EQ(back.model, identity.model);
    EXPECT_EQ(back.stepping, identity.stepping);
    EXPECT_EQ(back.hypervisor, identity.hypervisor) << identity.vendor;
    EXPECT_EQ(back.coreType, identity.coreType) << identity.vendor;
  }

  QJsonObject context = report["context"].toObject();
  context.remove("processor_identity");
  context.remove("reported_tlbs");
  report["context"] = context;
  EXPECT_FALSE(ReadResultsJson(QJsonDocument(report).toJson().toStdString()).context->identity);
}

TEST(ResultsJson, AnIdentityOrTlbOutOfRangeIsRefusedNamingTheField) {
  const auto identity = [](const char* field, QJsonValue value) {
    return [=](QJsonObject& r) {
      QJsonObject object = r["context"].toObject()["processor_identity"].toObject();
      object[field] = value;
      SetContext(r, "processor_identity", object);
    };
  };
  const auto tlb = [](const char* field, QJsonValue value) {
    return [=](QJsonObject& r) {
      QJsonArray tlbs = r["context"].toObject()["reported_tlbs"].toArray();
      QJsonObject first = tlbs[0].toObject();
      first[field] = value;
      tlbs[0] = first;
      SetContext(r, "reported_tlbs", tlbs);
    };
  };
  const struct {
    const char* name;
    std::function<void(QJsonObject&)> spoil;
    std::string message;
  } rows[] = {
      {"a family beyond CPUID's", identity("family", 0x200),
       "context.processor_identity.family is 512, outside 0 to 270"},
      {"a model beyond a byte", identity("model", 256),
       "context.processor_identity.model is 256, outside 0 to 255"},
      {"a stepping beyond four bits", identity("stepping", 16),
       "context.processor_identity.stepping is 16, outside 0 to 15"},
      {"a vendor that is no text", identity("vendor", 7),
       "context.processor_identity.vendor is not a string"},
      {"a page size no processor has", tlb("page_bytes", 8192),
       "context.reported_tlbs[0].page_bytes is 8192, not a page size"},
      {"a TLB of no entries", tlb("entries", 0),
       "context.reported_tlbs[0].entries is 0, outside 1 to 1048576"},
      {"an identity without its TLBs",
       [](QJsonObject& r) {
         QJsonObject context = r["context"].toObject();
         context.remove("reported_tlbs");
         r["context"] = context;
       },
       "context.reported_tlbs is missing"},
  };
  TRunResults run = ReportedRun();
  run.context->identity = TProcessorIdentity{AmdVendor, 0x19, 0x01, 1, true, std::nullopt, ""};
  run.context->tlbs = {{1, TCacheKind::Instruction, Page4KiB, 64}};
  for (const auto& row : rows) {
    QJsonObject report = QJsonDocument::fromJson(JsonOf(run)).object();
    row.spoil(report);
    EXPECT_EQ(JsonRefusal(report).substr(0, row.message.size()), row.message) << row.name;
  }
}

// The run of one kind of core of a machine with two.
TRunResults KindRun(int index) {
  TRunResults results = ReportedRun();
  results.context->boundProcessor = index == 0 ? 4 : 0;
  results.context->coreKind = TCoreKind{
      index,
      2,
      index,
      index == 0 ? "4-7" : "0-3",
      {{"CoreType", index == 0 ? "IntelAtom" : "IntelCore"}, {"FrequencyMaxMHz", "3700"}}};
  results.rows[0][3] += index;
  return results;
}

TEST(ResultsJson, ARunOfEachKindReadsBackAsItsRunsInOrder) {
  const std::vector<TRunResults> written{KindRun(0), KindRun(1)};
  const QByteArray json = RunsJsonOf(written);
  const QJsonObject document = QJsonDocument::fromJson(json).object();
  EXPECT_EQ(document.keys(), QStringList{"runs"});
  EXPECT_EQ(document["runs"].toArray()[1].toObject(),
            QJsonDocument::fromJson(JsonOf(written[1])).object());

  const std::vector<TRunResults> read = ReadRunsJson(json.toStdString());
  ASSERT_EQ(read.size(), 2u);
  for (std::size_t r = 0; r < read.size(); ++r) {
    EXPECT_EQ(read[r].rows, written[r].rows) << r;
    EXPECT_EQ(read[r].context->boundProcessor, written[r].context->boundProcessor) << r;
    ASSERT_TRUE(read[r].context->coreKind.has_value());
    const TCoreKind& kind = *read[r].context->coreKind;
    const TCoreKind& expected = *written[r].context->coreKind;
    EXPECT_EQ(kind.index, expected.index);
    EXPECT_EQ(kind.kinds, 2);
    EXPECT_EQ(kind.rank, expected.rank);
    EXPECT_EQ(kind.processors, expected.processors);
    EXPECT_EQ(kind.infos, expected.infos);
  }
  // ReadResultsJson reads one run and says what it found instead.
  EXPECT_THROW(ReadResultsJson(json.toStdString()), TJsonError);
}

// A report of one run stays as it was, and reads as one run; a kind whose rank hwloc does not
// know reads back without one.
TEST(ResultsJson, OneRunIsTheReportOfOneRun) {
  const TRunResults plain = ReportedRun();
  EXPECT_EQ(RunsJsonOf(std::vector<TRunResults>{plain}), JsonOf(plain));
  EXPECT_FALSE(QJsonDocument::fromJson(JsonOf(plain))["context"].toObject().contains("core_kind"));
  const std::vector<TRunResults> read = ReadRunsJson(JsonOf(plain).toStdString());
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read.front().rows, plain.rows);
  EXPECT_FALSE(read.front().context->coreKind.has_value());

  TRunResults unranked = KindRun(1);
  unranked.context->coreKind->rank.reset();
  const TRunResults back = ReadResultsJson(JsonOf(unranked).toStdString());
  ASSERT_TRUE(back.context->coreKind.has_value());
  EXPECT_FALSE(back.context->coreKind->rank.has_value());
  EXPECT_EQ(back.context->coreKind->index, 1);
}

TEST(ResultsJson, RunsAndKindsThatDoNotHoldAreRefusedWithTheirPath) {
  const auto kindReport = [] {
    return QJsonDocument::fromJson(RunsJsonOf(std::vector<TRunResults>{KindRun(0), KindRun(1)}))
        .object();
  };
  // Sets `name` of run r's core kind.
  const auto setKind = [](QJsonObject& report, int r, const char* name, QJsonValue value) {
    QJsonArray runs = report["runs"].toArray();
    QJsonObject run = runs[r].toObject();
    QJsonObject context = run["context"].toObject();
    QJsonObject kind = context["core_kind"].toObject();
    kind[name] = value;
    context["core_kind"] = kind;
    run["context"] = context;
    runs[r] = run;
    report["runs"] = runs;
  };
  const struct {
    const char* name;
    std::function<void(QJsonObject&)> spoil;
    std::string message;
  } rows[] = {
      {"no runs", [](QJsonObject& r) { r["runs"] = QJsonArray(); },
       "runs is empty; the report holds no results"},
      {"runs not an array", [](QJsonObject& r) { r["runs"] = 2; }, "runs is not an array"},
      {"a run spoilt",
       [](QJsonObject& r) {
         QJsonArray runs = r["runs"].toArray();
         QJsonObject run = runs[1].toObject();
         run.remove("patterns");
         runs[1] = run;
         r["runs"] = runs;
       },
       "runs[1].patterns is missing"},
      {"index past the kinds", [&](QJsonObject& r) { setKind(r, 1, "index", 2); },
       "runs[1].context.core_kind.index is 2, outside 0 to 1"},
      {"one kind", [&](QJsonObject& r) { setKind(r, 0, "kinds", 1); },
       "runs[0].context.core_kind.kinds is 1, outside 2 to "},
      {"rank not a number", [&](QJsonObject& r) { setKind(r, 0, "efficiency_rank", "0"); },
       "runs[0].context.core_kind.efficiency_rank is not a number"},
      {"rank beyond the kinds", [&](QJsonObject& r) { setKind(r, 1, "efficiency_rank", 2); },
       "runs[1].context.core_kind.efficiency_rank is 2, outside 0 to 1"},
      {"info without a value",
       [&](QJsonObject& r) {
         setKind(r, 1, "infos", QJsonArray{QJsonObject{{"name", "CoreType"}}});
       },
       "runs[1].context.core_kind.infos[0].value is missing"},
  };
  for (const auto& row : rows) {
    QJsonObject report = kindReport();
    row.spoil(report);
    try {
      ReadRunsJson(QJsonDocument(report).toJson().toStdString());
      ADD_FAILURE() << row.name << ": accepted";
    } catch (const TJsonError& error) {
      EXPECT_EQ(std::string(error.what()).substr(0, row.message.size()), row.message) << row.name;
    }
  }
}

// A log-spaced sweep to 4 MiB, 2 sizes per doubling, of patterns 0 and 5: its largest bodies run
// fewer timed iterations.
TRunResults SweepRun() {
  TRunResults results;
  results.kind = TRunKindId::LogSweep;
  results.memSize = 4 << 20;
  results.perOctave = 2;
  for (int k : {0, 5}) {
    results.measured[k] = true;
    results.forms[k] = TKernelFormId::X86_64;
    results.sweeps[k] = LogSweep(4 << 20, 2, Patterns[k]);
    for (const TSweepSample& sample : results.sweeps[k]) {
      results.rows[k].push_back(static_cast<std::uint32_t>(sample.bodyBytes / 2 + 60));
    }
  }
  TRunContext& context = results.context.emplace();
  context.processor = "Some Processor 3000";
  context.logicalProcessors = 2;
  context.passes = 2;
  context.sweep = TSweepContext{4294967295u, 4096, "madvise"};
  return results;
}

TEST(ResultsJson, ASweepReadsBackWithItsSettingsAndIterations) {
  const TRunResults written = SweepRun();
  ASSERT_EQ(written.sweeps[0].back().iterations, 4u);
  const QByteArray json = JsonOf(written);
  const TRunResults read = ReadResultsJson(json.toStdString());
  EXPECT_EQ(read.memSize, 4 << 20);
  EXPECT_EQ(read.perOctave, 2);
  EXPECT_EQ(read.sweeps, written.sweeps);
  EXPECT_EQ(read.rows, written.rows);
  ASSERT_TRUE(read.context && read.context->sweep);
  EXPECT_EQ(read.context->sweep->seed, 4294967295u);
  EXPECT_EQ(read.context->sweep->pageBytes, 4096);
  EXPECT_EQ(read.context->sweep->transparentHugePages, "madvise");
  EXPECT_EQ(JsonOf(read), json);

  const struct {
    const char* name;
    std::function<void(QJsonObject&)> spoil;
    std::string message;
  } bad[] = {
      {"IterationsOffTheRule",
       [](QJsonObject& r) { SetPatternElement(r, 0, "iterations", 24, 10); },
       "patterns[0].iterations[24] is not 4, the timed iterations of a body of 4194304 bytes"},
      {"SizeOffTheSweep", [](QJsonObject& r) { SetPatternElement(r, 1, "body_bytes", 1, 1440); },
       "patterns[1].body_bytes[1] is not 1446"},
      {"PerOctaveOutOfRange",
       [](QJsonObject& r) {
         QJsonObject sweep = r["context"].toObject()["sweep"].toObject();
         sweep["per_octave"] = 65;
         SetContext(r, "sweep", sweep);
       },
       "context.sweep.per_octave is 65, outside 1 to 64"},
      {"LargestAboveAGiB", [](QJsonObject& r) { SetContext(r, "memsize_bytes", 2147483647); },
       "context.memsize_bytes 2147483647 is not a sweep's largest body, from 2048 to 1073741824 "
       "bytes"},
  };
  for (const auto& row : bad) {
    QJsonObject report = QJsonDocument::fromJson(json).object();
    row.spoil(report);
    try {
      ReadResultsJson(QJsonDocument(report).toJson().toStdString());
      ADD_FAILURE() << row.name << " accepted";
    } catch (const TJsonError& error) {
      EXPECT_EQ(std::string(error.what()).substr(0, row.message.size()), row.message) << row.name;
    }
  }
}

// Pattern entry 1 is pattern 2 (three-byte instructions).
INSTANTIATE_TEST_SUITE_P(
    Table, BadJsonTest,
    testing::Values(
        TBadJsonCase{"NotJson", "memsize_bytes,pattern", {}, "not JSON: "},
        TBadJsonCase{"CutShort", "{\"context\": {", {}, "not JSON: "},
        TBadJsonCase{"TopLevelArray", "[1, 2]", {}, "the report is not a JSON object"},
        TBadJsonCase{"NoContext", "", [](auto& r) { r.remove("context"); }, "context is missing"},
        TBadJsonCase{"NoPatterns", "", [](auto& r) { r.remove("patterns"); },
                     "patterns is missing"},
        TBadJsonCase{"MissingMemorySize", "",
                     [](auto& r) { SetContext(r, "memsize_bytes", QJsonValue::Undefined); },
                     "context.memsize_bytes is missing"},
        TBadJsonCase{"MemorySizeAString", "",
                     [](auto& r) { SetContext(r, "memsize_bytes", "4096"); },
                     "context.memsize_bytes is not a number"},
        TBadJsonCase{"MemorySizeNotWholeKB", "",
                     [](auto& r) { SetContext(r, "memsize_bytes", 5000); },
                     "context.memsize_bytes 5000 is not a whole number of KB"},
        TBadJsonCase{"UnknownKernelForm", "", [](auto& r) { SetContext(r, "kernels", "arm64"); },
                     "context.kernels is \"arm64\", not ia32 or x86-64"},
        TBadJsonCase{"NegativeTicks", "", [](auto& r) { SetPatternElement(r, 1, "ticks", 17, -1); },
                     "patterns[1].ticks[17] is -1, outside 0 to 4294967295"},
        TBadJsonCase{"FractionalTicks", "",
                     [](auto& r) { SetPatternElement(r, 1, "ticks", 17, 12.5); },
                     "patterns[1].ticks[17] is not a whole number"},
        TBadJsonCase{"TicksAbove32Bits", "",
                     [](auto& r) { SetPatternElement(r, 1, "ticks", 17, 4294967296.0); },
                     "patterns[1].ticks[17] is 4294967296, outside 0 to 4294967295"},
        TBadJsonCase{"TicksNull", "",
                     [](auto& r) { SetPatternElement(r, 0, "ticks", 3, QJsonValue()); },
                     "patterns[0].ticks[3] is not a number"},
        TBadJsonCase{"OneSampleTooMany", "",
                     [](auto& r) { SetPatternElement(r, 0, "ticks", 513, 5); },
                     "patterns[0].ticks has 514 elements, not 513"},
        TBadJsonCase{"OneSampleTooFew", "",
                     [](auto& r) {
                       EditPattern(r, 0, [](QJsonObject& entry) {
                         QJsonArray ticks = entry["ticks"].toArray();
                         ticks.removeLast();
                         entry["ticks"] = ticks;
                       });
                     },
                     "patterns[0].ticks has 512 elements, not 513"},
        TBadJsonCase{"BodyNotGOfI", "",
                     [](auto& r) { SetPatternElement(r, 1, "body_bytes", 2, 16); },
                     "patterns[1].body_bytes[2] is not 15"},
        TBadJsonCase{"PatternTwice", "",
                     [](auto& r) {
                       QJsonArray patterns = r["patterns"].toArray();
                       patterns.append(patterns[0]);
                       r["patterns"] = patterns;
                     },
                     "patterns[2].pattern 0 comes twice"},
        TBadJsonCase{"PatternKernelsUnknown", "",
                     [](auto& r) {
                       EditPattern(r, 1, [](QJsonObject& entry) { entry["kernels"] = "x86_64"; });
                     },
                     "patterns[1].kernels is \"x86_64\", not ia32 or x86-64"},
        TBadJsonCase{"CacheOfUnknownType", "",
                     [](auto& r) {
                       QJsonObject context = r["context"].toObject();
                       QJsonArray caches = context["caches"].toArray();
                       QJsonObject cache = caches[1].toObject();
                       cache["type"] = "Trace";
                       caches[1] = cache;
                       context["caches"] = caches;
                       r["context"] = context;
                     },
                     "context.caches[1].type is \"Trace\", not Data, Instruction or Unified"},
        TBadJsonCase{"NoResults", "", [](auto& r) { r["patterns"] = QJsonArray(); },
                     "patterns is empty; the report holds no results"},
        // What a message quotes is made safe to print and never cuts the message short.
        TBadJsonCase{"TerminalEscapesInAString", "",
                     [](auto& r) { SetContext(r, "kernels", "\x1b]0;title\x07\x1b[2J"); },
                     "context.kernels is \"\\x1b]0;title\\x07\\x1b[2J\", not ia32 or x86-64"},
        TBadJsonCase{"NulInAString",
                     "{\"context\": {\"date_time\": \"\", \"host_name\": \"\", "
                     "\"processor\": \"\", \"logical_processors\": 1, \"bound_processor\": "
                     "null, \"caches\": [], \"tsc_ghz\": null, \"core_ghz\": null, "
                     "\"kernels\": \"ia32\\u0000x\"}}",
                     {},
                     "context.kernels is \"ia32\\0x\", not ia32 or x86-64"},
        TBadJsonCase{"LongString", "", [](auto& r) { SetContext(r, "kernels", QString(100, 'x')); },
                     "context.kernels is \"" + std::string(QuotedCharacters, 'x') +
                         "…\" (100 bytes), not ia32 or x86-64"},
        TBadJsonCase{"MemorySizeBelowFourKB", "",
                     [](auto& r) { SetContext(r, "memsize_bytes", 2048); },
                     "context.memsize_bytes 2048 is not a whole number of KB from 4096 to 262144"},
        TBadJsonCase{"MemorySizeAbove256KB", "",
                     [](auto& r) { SetContext(r, "memsize_bytes", 263168); },
                     "context.memsize_bytes 263168 is not a whole number of KB"},
        TBadJsonCase{"InstructionLengthOfAnotherPattern", "",
                     [](auto& r) {
                       EditPattern(r, 1,
                                   [](QJsonObject& entry) { entry["instruction_bytes"] = 2; });
                     },
                     "patterns[1].instruction_bytes is 2, but pattern 2 has 3-byte instructions"},
        TBadJsonCase{"CounterRateNoProcessorHas", "",
                     [](auto& r) { SetContext(r, "tsc_ghz", 1e308); },
                     "context.tsc_ghz is 1e+308, outside 0.01 to 100 GHz"},
        TBadJsonCase{"CounterRateTooSlow", "", [](auto& r) { SetContext(r, "tsc_ghz", 0.005); },
                     "context.tsc_ghz is 0.0050000000000000001, outside 0.01 to 100 GHz"},
        TBadJsonCase{"CoreClockNearZero", "",
                     [](auto& r) {
                       SetContext(r, "core_ghz",
                                  QJsonObject{{"min", 5e-324}, {"median", 3.75}, {"max", 3.8}});
                     },
                     "context.core_ghz.min is 4.9406564584124654e-324, outside 0.01 to 100 GHz"},
        TBadJsonCase{
            "CoreClockTooFast", "",
            [](auto& r) {
              SetContext(r, "core_ghz", QJsonObject{{"min", 3.7}, {"median", 3.75}, {"max", 150}});
            },
            "context.core_ghz.max is 150, outside 0.01 to 100 GHz"},
        TBadJsonCase{
            "CoreClockOutOfOrder", "",
            [](auto& r) {
              SetContext(r, "core_ghz", QJsonObject{{"min", 3.8}, {"median", 3.75}, {"max", 3.9}});
            },
            "context.core_ghz is not in order"},
        TBadJsonCase{"HalfAClockEstimate", "",
                     [](auto& r) { SetContext(r, "core_ghz", QJsonValue()); },
                     "context.tsc_ghz and context.core_ghz must both be null or both be given"}),
    [](const testing::TestParamInfo<TBadJsonCase>& info) { return info.param.name; });

}  // namespace
}  // namespace trellion

namespace trellion {
namespace {

// Where a run was made reads back as written; a report from before it has none, and a report
// whose provenance is malformed is refused, naming the member.
TEST(ResultsJson, ReadsBackTheRunsProvenance) {
  TRunResults run = FleetRun({});
  EXPECT_FALSE(ReadResultsJson(JsonOf(run).toStdString()).context->provenance);
  run.context->provenance = TRunProvenance{"4f1c", "6.1.0-28-amd64", "0xa201025", true, "",
                                           {"trellion-cli", "sweep", "--label", "rack=b4"},
                                           {{"slurm_job_id", "812"}, {"slurm_node", "n7"}},
                                           {{"rack", "b4"}, {"room", "2"}}};
  const QByteArray text = JsonOf(run);
  const std::optional<TRunProvenance> read =
      ReadResultsJson(text.toStdString()).context->provenance;
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->runId, "4f1c");
  EXPECT_EQ(read->kernelRelease, "6.1.0-28-amd64");
  EXPECT_EQ(read->microcode, "0xa201025");
  EXPECT_EQ(read->smt, true);
  EXPECT_EQ(read->governor, "");
  EXPECT_EQ(read->commandLine, run.context->provenance->commandLine);
  EXPECT_EQ(read->scheduler, run.context->provenance->scheduler);
  EXPECT_EQ(read->labels, run.context->provenance->labels);

  const QJsonObject report = QJsonDocument::fromJson(text).object();
  const struct {
    const char* member;
    QJsonValue value;
    const char* message;
  } cases[] = {
      {"run_id", "", "context.provenance.run_id is empty"},
      {"run_id", 7, "context.provenance.run_id is not a string"},
      {"smt", "yes", "context.provenance.smt is not true or false"},
      {"scheduler", QJsonObject{{"slurm_job_id", 812}},
       "context.provenance.scheduler.slurm_job_id is not a string"},
      {"labels", QJsonArray{}, "context.provenance.labels is not an object"},
      {"command_line", QJsonArray{1}, "context.provenance.command_line[0] is not a string"},
  };
  for (const auto& c : cases) {
    QJsonObject context = report["context"].toObject();
    QJsonObject provenance = context["provenance"].toObject();
    provenance[c.member] = c.value;
    context["provenance"] = provenance;
    QJsonObject broken = report;
    broken["context"] = context;
    try {
      ReadResultsJson(QJsonDocument(broken).toJson().toStdString());
      ADD_FAILURE() << c.member << " was read";
    } catch (const TJsonError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace trellion
