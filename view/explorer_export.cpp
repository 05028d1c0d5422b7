#include "view/explorer_export.h"

#include <array>
#include <charconv>
#include <cmath>

#include "measure/jump_chain.h"
#include "results/run_kind.h"
#include "view/readout.h"

namespace trellion {
namespace {

// A field as CSV has it: in quotes, its own quotes doubled, where it holds a separator, a quote
// or a line break.
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// The shortest text that reads back as `value`, whatever the locale.
std::string NumberText(double value) {
  std::array<char, 32> text{};
  const auto end = std::to_chars(text.data(), text.data() + text.size(), value).ptr;
  return std::string(text.data(), end);
}

}  // namespace

std::string ShownDataCsv(std::span<const TExplorerRun> runs, const TExplorerView& view,
                         const TExplorerPicture& picture) {
  std::string csv = "run,series,size,size_unit,value,value_unit,spread,passes_disagree\n";
  if (runs.empty()) return csv;
  const TSeriesForm& form = RunKindFor(runs.front().results.kind).series;
  const std::string valueUnit = DrawnValueUnit(form, view);
  for (std::size_t p = 0; p < picture.lines.panels.size(); ++p) {
    const TSizeWindow& shown = picture.plotShown.at(p);
    for (const TExplorerLine& line : picture.lines.panels[p].lines) {
      const std::string sizeUnit = form.sizeUnit(int(line.series));
      const std::string head =
          CsvField(runs[line.run].label) + "," + CsvField(form.name(line.series)) + ",";
      for (std::size_t i = 0; i < line.points.size(); ++i) {
        const double log2Size = std::log2(line.points[i].size);
        if (log2Size < shown.log2Lowest - 1e-9 || log2Size > shown.log2Highest + 1e-9) continue;
        csv += head + NumberText(line.points[i].size) + "," + sizeUnit + "," +
               NumberText(line.points[i].rate) + "," + valueUnit + "," +
               NumberText(line.spreads[i]) + "," + (line.apart[i] ? "1" : "0") + "\n";
      }
    }
  }
  return csv;
}

}  // namespace trellion
