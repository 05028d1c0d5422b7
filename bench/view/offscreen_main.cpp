// The charts' text needs a QGuiApplication; no display is needed.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include "measure/executable_memory.h"

int main(int argc, char** argv) {
  trellion::RefuseWritableExecutableMemory();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
