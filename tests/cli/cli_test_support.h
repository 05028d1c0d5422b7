#pragma once

#include <QString>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/results_csv.h"
#include "measure/patterns.h"

namespace trellion {

// Stands in for MeasurePass: a deterministic series on the body sizes of the current MemSize,
// rising steeper from the middle on.
void SyntheticPass(const TKernelForm& form, const std::uint8_t* Code, std::int32_t InstrLen,
                   std::int32_t Len, TTickSeries& T);

// Patterns 0 and 2 measured at 4 KB, with made-up counts. In its CSV, line 2 holds pattern 0
// sample 0, line 102 its sample 100, and line 515 pattern 2 sample 0.
TSavedResults TwoPatternResults();

// Lines without their newlines; JoinLines puts one after each.
std::vector<std::string> SplitLines(const std::string& text);
std::string JoinLines(const std::vector<std::string>& lines);

struct TProcessResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs the built trellion-cli with `arguments` and `input` on its standard input.
TProcessResult RunExecutable(const std::vector<std::string>& arguments,
                             const std::string& input = "");

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& content);
// Names of the entries in `folder`, sorted.
std::vector<std::string> FilesIn(const std::filesystem::path& folder);

inline std::filesystem::path Path(const QString& folder) {
  return folder.toStdString();
}

}  // namespace trellion
