#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "results/run_results.h"

namespace trellion {

constexpr std::string_view CsvHeader =
    "memsize_bytes,pattern,sample,body_bytes,instructions,ticks,kernels";
// Files written before the kernels had more than one form; they were measured with IA-32 kernels.
constexpr std::string_view CsvHeaderWithoutKernels =
    "memsize_bytes,pattern,sample,body_bytes,instructions,ticks";

// A jump run's: per chain its family ("jumps" or "pages"), spacing, jump count and tick count.
constexpr std::string_view JumpCsvHeader = "family,spacing_bytes,jumps,ticks,kernels";
constexpr std::string_view JumpCsvHeaderWithoutKernels = "family,spacing_bytes,jumps,ticks";

// A header line, then for each measured pattern k in order the samples of its sweep, one per
// line: memory size (a sweep's largest body), k, i, the body size, the instructions it executes
// per iteration, the tick count and the kernel form's name. A jump run is written under
// JumpCsvHeader, a line per count of each measured chain.
std::string WriteResultsCsv(const TRunResults& results);

// Input that is not what WriteResultsCsv writes. what() starts with the line number.
class TCsvError : public std::runtime_error {
 public:
  TCsvError(int line, const std::string& message);
  int line() const { return line_; }

 private:
  int line_;
};

// Reads what WriteResultsCsv wrote, or the same without the kernels column, checking every field
// against the run it claims to come from; one pattern's lines name one form, and at least one
// pattern is there. A file whose first sample is the empty loop is a linear run; one that starts
// at 1 KiB is a log-spaced sweep, and its sizes per doubling are the one count whose LogSweep
// gives every pattern's bodies, line for line. Throws TCsvError naming the first line at fault,
// with the input it quotes made safe to print.
// Under a JumpCsvHeader (with or without kernels), a jump run: the chains in the order of
// JumpSeriesTable, each once, its counts rising within what it takes; its sizes per doubling are
// the one count, if any, whose JumpSweep gives every chain's counts.
TRunResults ReadResultsCsv(std::string_view text);

}  // namespace trellion
