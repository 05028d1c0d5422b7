#include "cli/progress.h"

#include <algorithm>

#include "reports/report_text.h"

namespace trellion {
namespace {

// Carriage return, then erase to the end of the line.
constexpr const char* RewriteLine = "\r\x1b[K";

}  // namespace

void TProgressReport::Start(const std::string& what, const TPassRule& rule, const TKernelForm& form,
                            int patterns) {
  start_ = Clock::now();
  timeLeft_ = TTimeLeft(rule, patterns);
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
  const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
  const std::optional<double> secondsLeft = timeLeft_.AfterPass(report, elapsed);
  if (!style_.terminal && style_.linePerPattern && !report.last) return;
  if (style_.terminal) out_ << RewriteLine;
  out_ << style_.kind->series.noun << " " << report.pattern + 1 << "/" << PatternCount << " ("
       << style_.kind->series.name(report.pattern) << ")";
  if (style_.terminal || !style_.linePerPattern) {
    out_ << (report.refining ? ", refining pass " : ", pass ") << report.pass;
    if (!report.settling) out_ << "/" << report.passes;
  }
  out_ << (report.refining && !style_.terminal && style_.linePerPattern ? " refined" : " done");
  if (style_.timeLeft && secondsLeft) out_ << ", " << TimeLeftText(*secondsLeft);
  if (!style_.terminal) out_ << '\n';
  out_ << std::flush;
}

void TProgressReport::Finish() {
  if (style_.terminal) out_ << '\n' << std::flush;
}

}  // namespace trellion
