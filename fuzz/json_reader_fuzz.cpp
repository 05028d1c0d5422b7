// The JSON report reader on any bytes: it refuses them with a one-line message that is safe to
// print, or reads a run that its writer writes back as a report read as the same run, whose
// summary is safe to print.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/analysis.h"
#include "fuzz/fuzz_support.h"
#include "reports/report_json.h"
#include "reports/summary.h"
#include "results/quoted.h"
#include "results/results_json.h"

using namespace trellion;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TRunResults results;
  try {
    results = ReadResultsJson(text);
  } catch (const TJsonError& error) {
    if (!Printable(error.what(), false)) FuzzFault("unsafe message: " + Escaped(error.what()));
    return 0;
  }
  const TRunAnalysis analysis = AnalyseRun(results);
  const QByteArray written = WriteResultsJson(results, analysis);
  const TRunResults again = ReadResultsJson(written.toStdString());
  if (!SameRun(again, results)) FuzzFault("the written report reads as another run");
  if (WriteResultsJson(again, AnalyseRun(again)) != written)
    FuzzFault("the run is written otherwise the second time");
  if (!Printable(FormatSummary(results, analysis), true)) FuzzFault("unsafe summary");
  return 0;
}
