#include "cli/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "results/report_text.h"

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

void TProgressReport::Start(const std::string& what, const TPassRule& rule, const TKernelForm& form,
                            int patterns) {
  start_ = Clock::now();
  rule_ = rule;
  patterns_ = patterns;
  passesDone_ = patternsDone_ = passesOfPatternsDone_ = 0;
  out_ << what << " with " << form.label << " kernels, ";
  if (rule.settle && rule.minSeconds > 0) {
    out_ << "passes until they settle over at least " << FormatFixed(rule.minSeconds, 1)
         << " s, at most " << rule.passes << " each\n";
  } else if (rule.settle) {
    out_ << "passes until they settle, at most " << rule.passes << " each\n";
  } else {
    out_ << rule.passes << (rule.passes == 1 ? " pass" : " passes") << " each\n";
  }
  out_ << std::flush;
}

void TProgressReport::Pass(const TPassReport& report) {
  ++passesDone_;
  if (report.last) {
    ++patternsDone_;
    passesOfPatternsDone_ += report.pass;
  }
  if (!style_.terminal && style_.linePerPattern && !report.last) return;
  if (style_.terminal) out_ << RewriteLine;
  out_ << style_.kind->series.noun << " " << report.pattern + 1 << "/" << PatternCount << " ("
       << style_.kind->series.name(report.pattern) << ")";
  if (style_.terminal || !style_.linePerPattern) {
    out_ << ", pass " << report.pass;
    if (!report.settling) out_ << "/" << report.passes;
  }
  out_ << " done";
  // A settling pattern is expected to take as many passes as the finished ones did on average,
  // and at least the passes it needs to settle.
  const double perPattern = !rule_.settle ? rule_.passes
                            : patternsDone_ > 0
                                ? static_cast<double>(passesOfPatternsDone_) / patternsDone_
                                : SettledPasses;
  // Passes of the patterns still going, whichever order they come in.
  const int passesGoingOn = passesDone_ - passesOfPatternsDone_;
  const double passesLeft = std::max(perPattern * (patterns_ - patternsDone_) - passesGoingOn, 0.0);
  const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
  // Settling over a span takes at least that span.
  const double secondsLeft =
      std::max(elapsed * passesLeft / passesDone_, rule_.settle ? rule_.minSeconds - elapsed : 0.0);
  if (style_.timeLeft && patternsDone_ < patterns_ && secondsLeft > 0) {
    out_ << ", " << TimeLeftText(secondsLeft);
  }
  if (!style_.terminal) out_ << '\n';
  out_ << std::flush;
}

void TProgressReport::Finish() {
  if (style_.terminal) out_ << '\n' << std::flush;
}

}  // namespace trellion
