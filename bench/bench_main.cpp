// The start of the benchmarks that need no application object: the kernel refuses them
// writable-and-executable memory, as it does the programs they time.
#include <benchmark/benchmark.h>

#include "measure/executable_memory.h"

int main(int argc, char** argv) {
  trellion::RefuseWritableExecutableMemory();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
