#include "cli/progress.h"

namespace trellion {
namespace {

// Carriage return, then erase to the end of the line.
constexpr const char* RewriteLine = "\r\x1b[K";

}  // namespace

void TProgressReport::Start(const std::string& what, int passes, const TKernelForm& form) {
  out_ << what << " with " << form.label << " kernels, " << passes
       << (passes == 1 ? " pass" : " passes") << " each\n"
       << std::flush;
}

void TProgressReport::Pass(const TPassReport& report) {
  if (terminal_) out_ << RewriteLine;
  out_ << "pattern " << report.pattern + 1 << "/" << PatternCount << " ("
       << PatternTable[report.pattern].name << "), pass " << report.pass << "/" << report.passes
       << " done";
  if (!terminal_) out_ << '\n';
  out_ << std::flush;
}

void TProgressReport::Finish() {
  if (terminal_) out_ << '\n' << std::flush;
}

}  // namespace trellion
