// The CSV reader on any bytes: it refuses them with a one-line message that is safe to print, or
// reads a run that its writer writes back as a file read as the same run, whose summary is safe
// to print.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/analysis.h"
#include "fuzz/fuzz_support.h"
#include "reports/summary.h"
#include "results/quoted.h"
#include "results/results_csv.h"

using namespace trellion;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TRunResults results;
  try {
    results = ReadResultsCsv(text);
  } catch (const TCsvError& error) {
    if (!Printable(error.what(), false)) FuzzFault("unsafe message: " + Escaped(error.what()));
    return 0;
  }
  const std::string written = WriteResultsCsv(results);
  const TRunResults again = ReadResultsCsv(written);
  if (!SameRun(again, results)) FuzzFault("the written CSV reads as another run");
  if (WriteResultsCsv(again) != written) FuzzFault("the run is written otherwise the second time");
  if (!Printable(FormatSummary(results, AnalyseRun(results)), true)) FuzzFault("unsafe summary");
  return 0;
}
