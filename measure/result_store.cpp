#include "measure/result_store.h"

namespace trellion {

TResultStore TResultStore::Initial(std::int32_t memSize) {
  TResultStore store;
  store.memSize = memSize;
  for (int k = 0; k < PatternCount; ++k) {
    store.rows[k].assign(SampleCount, 0);
    store.sweeps[k] = LinearSweep(store.memSize, Patterns[k]);
  }
  return store;
}

TResultStore WindowResults = TResultStore::Initial();
std::array<TTickSeries, PatternCount>& Results = WindowResults.rows;
std::array<bool, PatternCount>& HasResults = WindowResults.measured;
std::int32_t& MemSize = WindowResults.memSize;
std::array<TKernelFormId, PatternCount>& ResultKernelForms = WindowResults.forms;

void ResetResultStore() {
  WindowResults = TResultStore::Initial();
}

}  // namespace trellion
