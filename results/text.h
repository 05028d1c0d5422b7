#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "measure/jump_chain.h"
#include "results/run_results.h"

namespace trellion {

// `value` with `decimals` digits after the point, all its digits before it.
std::string FormatFixed(double value, int decimals);
// A body size as "36864 bytes (36.0 KiB)".
std::string FormatBodySize(int bytes);
// An IPC with two decimals, or "n/a" where there is none (0).
std::string FormatIpc(double ipc);
// A size in the largest unit that holds it whole: "1 GiB", "32 MiB", "1280 KiB", "100 bytes".
std::string SizeText(std::uint64_t bytes);
// A size with one decimal: in KiB, or in MiB from 1000 KiB on, so that it never reads "1024.0 KiB".
std::string ShortSize(std::int64_t bytes);
// "2,048": a count with its thousands apart.
std::string GroupedCount(std::int64_t count);

// Characters as a terminal counts them: UTF-8 continuation bytes take no column.
int Columns(const std::string& text);
// `text` padded with spaces to `width` columns, after it or before it; as it is where it is wider.
std::string PadRight(const std::string& text, int width);
std::string PadLeft(const std::string& text, int width);

// "1 count", "8 counts": a number and the noun that goes with it.
std::string CountText(std::int64_t count, const char* one, const char* many);

// The items as a sentence lists them: "a", "a and b", "a, b and c" with `last` as " and ".
std::string ListText(const std::vector<std::string>& items, const char* last);

// The spacings a jump family takes, for messages: "4, 8, 16, 32 or 64".
std::string SpacingsText(TJumpFamily family);
// The families a report may name: "jumps or pages".
std::string JumpFamiliesText();
// The order of the chains in a report: "4, 8, 16, 32, 64 bytes, pages".
std::string ChainOrderText();

// The kernel forms that measured the measured rows, each once, in the order of AllKernelForms.
std::vector<TKernelFormId> MeasuredForms(const TRunResults& results);

// The kernel forms that measured the results, as in "x86-64" or "IA-32 and x86-64"; empty when
// no row was measured.
std::string KernelFormLabels(const TRunResults& results);
// The same as in "x86-64 kernels", or "no kernels".
std::string KernelsOfRun(const TRunResults& results);

}  // namespace trellion
