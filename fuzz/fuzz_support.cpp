#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>

#include "results/quoted.h"

namespace trellion {

void FuzzFault(const std::string& what) {
  std::fprintf(stderr, "fuzz fault: %s\n", what.c_str());
  std::abort();
}

bool Printable(std::string_view text, bool lines) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = lines ? text.find('\n', start) : std::string_view::npos;
    const std::string_view line = text.substr(start, end - start);
    // Escaped changes nothing in safe text but its backslashes, which it doubles.
    std::string doubled;
    for (const char c : line) doubled += c == '\\' ? std::string(2, c) : std::string(1, c);
    if (Escaped(line) != doubled) return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

namespace {

bool SameCaches(const std::vector<TCacheLevel>& a, const std::vector<TCacheLevel>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].level != b[i].level || a[i].kind != b[i].kind || a[i].bytes != b[i].bytes) {
      return false;
    }
  }
  return true;
}

bool SameClock(const std::optional<TClockSummary>& a, const std::optional<TClockSummary>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->tscGHz == b->tscGHz && a->coreGHzMin == b->coreGHzMin &&
                a->coreGHzMedian == b->coreGHzMedian && a->coreGHzMax == b->coreGHzMax);
}

bool SameSweep(const std::optional<TSweepContext>& a, const std::optional<TSweepContext>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->seed == b->seed && a->pageBytes == b->pageBytes &&
                a->transparentHugePages == b->transparentHugePages);
}

bool SameContext(const std::optional<TRunContext>& a, const std::optional<TRunContext>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->dateTime == b->dateTime && a->hostName == b->hostName &&
                a->processor == b->processor && a->logicalProcessors == b->logicalProcessors &&
                a->boundProcessor == b->boundProcessor && SameCaches(a->caches, b->caches) &&
                SameClock(a->clock, b->clock) && a->passes == b->passes &&
                SameSweep(a->sweep, b->sweep) && a->version == b->version);
}

}  // namespace

bool SameRun(const TRunResults& a, const TRunResults& b) {
  return a.kind == b.kind && a.maxJumps == b.maxJumps && a.memSize == b.memSize &&
         a.perOctave == b.perOctave && a.measured == b.measured && a.forms == b.forms &&
         a.rows == b.rows && a.sweeps == b.sweeps && SameContext(a.context, b.context);
}

}  // namespace trellion
