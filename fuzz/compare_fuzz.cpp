// compare on two runs read from any bytes, as the command reads its files: a run that cannot be
// read, or compared in the unit asked for, is refused with a one-line message that is safe to
// print; else the table is safe to print, whatever text the files and labels hold, and the
// picture is drawn.
//
// The input: one byte of settings (bits 0-1 the unit: default, tick, cycle; bit 2 a picture),
// then the two runs' files and any labels, apart at NUL bytes.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/compare.h"
#include "cli/offscreen_application.h"
#include "fuzz/fuzz_support.h"
#include "results/input_file.h"
#include "results/quoted.h"

using namespace trellion;

namespace {

// Small, so that drawing does not take over the fuzzer's time.
constexpr int PictureWidth = 240;
constexpr int PictureHeight = 160;

std::vector<std::string_view> Parts(std::string_view text) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\0', start), text.size());
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

void CheckMessage(const std::exception& error) {
  if (!Printable(error.what(), false)) FuzzFault("unsafe message: " + Escaped(error.what()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // The chart's text needs fonts, and so an application, for the whole run.
  static const std::unique_ptr<QGuiApplication> application =
      StartOffscreenApplication(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t settings = data[0];
  const std::vector<std::string_view> parts =
      Parts(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  if (parts.size() < 2) return 0;

  TCompareOptions options;
  const std::vector<QString> paths{"-", "b \x1b[2J.json"};
  std::vector<TComparedRun> runs;
  for (int r = 0; r < 2; ++r) {
    std::istringstream in{std::string(parts[r])};
    try {
      for (TRunResults& results : ReadRunsInput("-", in)) {
        runs.push_back({"", InputName(paths[r]), std::move(results)});
      }
    } catch (const std::runtime_error& error) {
      CheckMessage(error);
      return 0;
    }
  }
  for (std::size_t p = 2; p < parts.size() && options.labels.size() < runs.size(); ++p) {
    if (!parts[p].empty()) options.labels.emplace_back(parts[p]);
  }
  if ((settings & 3) == 1) options.unit = TRateUnit::Tick;
  if ((settings & 3) == 2) options.unit = TRateUnit::Cycle;
  if (settings & 4) {
    options.pngPath = "compare.png";
    options.width = PictureWidth;
    options.height = PictureHeight;
  }
  TComparison comparison;
  try {
    comparison = CompareRuns(options, std::move(runs));
  } catch (const TCompareError& error) {
    CheckMessage(error);
    return 0;
  }
  if (!Printable(comparison.table, true)) FuzzFault("unsafe table");
  if ((settings & 4) && comparison.png.isEmpty()) FuzzFault("no picture");
  return 0;
}
