// The windows are drawn and dispatched as on screen, without needing one.
#include <benchmark/benchmark.h>

#include "measure/executable_memory.h"
#include "ui/application.h"

int main(int argc, char** argv) {
  trellion::RefuseWritableExecutableMemory();
  qputenv("QT_QPA_PLATFORM", "offscreen");
  trellion::TApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
