#pragma once

#include <QString>
#include <cstddef>
#include <istream>
#include <string>
#include <vector>

#include "results/run_results.h"

namespace trellion {

// The most a results file may hold. A complete run at 256 KB with the largest counts is about
// 135 KB as CSV and 160 KB as a JSON report; anything near this size is not such a file, and
// reading it whole would only cost memory.
constexpr std::size_t MaxResultsInputBytes = std::size_t{4} << 20;

// How messages name an input: its path, made safe to print, or "standard input" for "-".
std::string InputName(const QString& path);

// The whole content of the file at `path`, or of `standardInput` for "-". Throws
// std::runtime_error naming the input: with the system's reason when it cannot be read, and
// without reading past `limit` bytes when it holds more.
std::string ReadInputFile(const QString& path, std::istream& standardInput, std::size_t limit);

// The runs in the file at `path` (or `standardInput` for "-"): CSV, a JSON report of one run, or
// one of the runs of each kind of core, told apart by their content and read with
// MaxResultsInputBytes as the limit. Throws std::runtime_error whose message starts with the
// input's name.
std::vector<TRunResults> ReadRunsInput(const QString& path, std::istream& standardInput);
// One run from the file at `path`, never standard input; a report of several runs is refused.
// Messages name the file by its absolute path.
TRunResults ReadResultsFile(const QString& path);

}  // namespace trellion
