#include "cli/progress.h"

#include <cmath>
#include <cstdio>

namespace trellion {
namespace {

// Carriage return, then erase to the end of the line.
constexpr const char* RewriteLine = "\r\x1b[K";

}  // namespace

std::string TimeLeftText(double seconds) {
  const long total = std::lround(std::max(seconds, 0.0));
  char text[64];
  if (total >= 3600) {
    std::snprintf(text, sizeof text, "about %ld h %02ld min left", total / 3600, total % 3600 / 60);
  } else if (total >= 60) {
    std::snprintf(text, sizeof text, "about %ld min %02ld s left", total / 60, total % 60);
  } else {
    std::snprintf(text, sizeof text, "about %ld s left", total);
  }
  return text;
}

void TProgressReport::Start(const std::string& what, int passes, const TKernelForm& form,
                            int totalPasses) {
  start_ = Clock::now();
  totalPasses_ = totalPasses;
  passesDone_ = 0;
  out_ << what << " with " << form.label << " kernels, " << passes
       << (passes == 1 ? " pass" : " passes") << " each\n"
       << std::flush;
}

void TProgressReport::Pass(const TPassReport& report) {
  ++passesDone_;
  const bool lastOfPattern = report.pass == report.passes;
  if (!style_.terminal && style_.linePerPattern && !lastOfPattern) return;
  if (style_.terminal) out_ << RewriteLine;
  out_ << "pattern " << report.pattern + 1 << "/" << PatternCount << " ("
       << PatternTable[report.pattern].name << ")";
  if (style_.terminal || !style_.linePerPattern) {
    out_ << ", pass " << report.pass << "/" << report.passes;
  }
  out_ << " done";
  if (style_.timeLeft && totalPasses_ > passesDone_) {
    const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
    out_ << ", " << TimeLeftText(elapsed * (totalPasses_ - passesDone_) / passesDone_);
  }
  if (!style_.terminal) out_ << '\n';
  out_ << std::flush;
}

void TProgressReport::Finish() {
  if (style_.terminal) out_ << '\n' << std::flush;
}

}  // namespace trellion
