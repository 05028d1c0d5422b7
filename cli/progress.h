#pragma once

#include <ostream>
#include <string>

#include "measure/run.h"

namespace trellion {

// Reports where a run stands after each pass. On a terminal one line is rewritten in place;
// otherwise, as in a log file, every pass gets a line of its own.
class TProgressReport {
 public:
  TProgressReport(std::ostream& out, bool terminal) : out_(out), terminal_(terminal) {}

  // "Measuring 6 patterns at 128 KB with x86-64 kernels, 2 passes each".
  void Start(const std::string& what, int passes, const TKernelForm& form);
  void Pass(const TPassReport& report);
  void Finish();

 private:
  std::ostream& out_;
  bool terminal_;
};

}  // namespace trellion
