#pragma once

#include <string>
#include <string_view>

#include "results/run_results.h"

namespace trellion {

// Ends the run with `what` on standard error, as a crash, so that the fuzzer keeps the input.
[[noreturn]] void FuzzFault(const std::string& what);

// Whether `text` is safe to print: no control character but the newlines between lines (none at
// all when `lines` is false) and none of the marks that hide or reorder text.
bool Printable(std::string_view text, bool lines);

// Whether two runs hold the same results and the same context.
bool SameRun(const TRunResults& a, const TRunResults& b);

}  // namespace trellion
