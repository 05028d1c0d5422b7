#pragma once

#include <QString>
#include <filesystem>
#include <string>
#include <vector>

#include "measure/patterns.h"
#include "tests/results/results_fixtures.h"

namespace trellion {

// Stands in for MeasurePass: a deterministic series on the body sizes of the current MemSize,
// rising steeper from the middle on.
void SyntheticPass(const TKernelForm& form, const std::uint8_t* Code, std::int32_t InstrLen,
                   std::int32_t Len, TTickSeries& T);

struct TProcessResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs the built trellion-cli with `arguments` and `input` on its standard input.
TProcessResult RunExecutable(const std::vector<std::string>& arguments,
                             const std::string& input = "");

// Names of the entries in `folder`, sorted.
std::vector<std::string> FilesIn(const std::filesystem::path& folder);

inline std::filesystem::path Path(const QString& folder) {
  return folder.toStdString();
}

}  // namespace trellion
