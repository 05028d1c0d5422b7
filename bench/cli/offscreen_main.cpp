// The benchmarks of the command line draw text into pictures, which needs a QGuiApplication.
#include <benchmark/benchmark.h>

#include "cli/offscreen_application.h"
#include "measure/executable_memory.h"

int main(int argc, char** argv) {
  trellion::RefuseWritableExecutableMemory();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const auto application = trellion::StartOffscreenApplication(argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
