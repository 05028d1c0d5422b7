// The Trellion window with made-up passes in place of the timing kernels, so that the program can
// be driven under an X server on machines that cannot run 32-bit code.
#include "measure/executable_memory.h"
#include "measure/patterns.h"
#include "measure/sweep.h"
#include "ui/application.h"
#include "ui/main_window.h"

namespace {

// Each pattern's counts rise gently, then steeply from its own step on, so the six curves part
// even when each is scaled to its own maximum.
void SyntheticPass(const trellion::TKernelForm&, const trellion::TInstrPattern& instructions,
                   const trellion::TSweep& sweep, trellion::TTickSeries& T) {
  int pattern = 0;
  while (pattern + 1 < trellion::PatternCount &&
         trellion::Patterns[pattern].Code != instructions.Code) {
    ++pattern;
  }
  const int step = 64 * (pattern + 1);
  T.resize(sweep.size());
  for (int i = 0; i < static_cast<int>(sweep.size()); ++i) {
    T[i] = static_cast<std::uint32_t>(100 + 10 * i + (i > step ? 40 * (i - step) : 0));
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  trellion::RefuseWritableExecutableMemory();
  trellion::TApplication application(argc, argv);
  trellion::TForm1 form;
  form.SetPassFunction(SyntheticPass);
  form.show();
  return application.exec();
}
