#include "results/run_results.h"

namespace trellion {

TSavedResults CopyResultStore() {
  TSavedResults saved;
  saved.memSize = MemSize;
  saved.rows = Results;
  saved.measured = HasResults;
  saved.forms = ResultKernelForms;
  return saved;
}

void LoadResultStore(const TSavedResults& saved) {
  ResetResultStore();
  MemSize = saved.memSize;
  for (int k = 0; k < PatternCount; ++k) {
    if (saved.measured[k]) Results[k] = saved.rows[k];
    HasResults[k] = saved.measured[k];
    ResultKernelForms[k] = saved.forms[k];
  }
}

}  // namespace trellion
