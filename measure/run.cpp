#include "measure/run.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace trellion {

std::string MemorySizeRule() {
  return "a whole number of KB from " + std::to_string(MinMemoryKB * 1024) + " to " +
         std::to_string(MaxMemoryKB * 1024);
}

void MergeMinimum(TTickSeries& row, const TTickSeries& pass) {
  if (row.size() != pass.size()) {
    throw std::invalid_argument("a pass of " + std::to_string(pass.size()) +
                                " counts cannot merge into a row of " + std::to_string(row.size()));
  }
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (row[i] == 0 || pass[i] < row[i]) row[i] = pass[i];
  }
}

void MeasureRun(TResultStore& store, int memoryKB, int passes, const TKernelForm& form,
                const TAfterPass& afterPass, const TPassFunction& measurePass) {
  store.memSize = memoryKB * 1024;
  for (int k = 0; k < PatternCount; ++k) {
    const TInstrPattern& pattern = Patterns[k];
    store.rows[k].assign(LinearSweep(store.memSize, pattern).size(), 0);
    for (int pass = 1; pass <= passes; ++pass) {
      TSweep sweep = LinearSweep(store.memSize, pattern);
      TTickSeries ticks;
      measurePass(form, pattern, sweep, ticks);
      MergeMinimum(store.rows[k], ticks);
      store.sweeps[k] = std::move(sweep);
      store.measured[k] = true;
      store.forms[k] = form.id;
      if (afterPass) afterPass({k, pass, passes});
    }
  }
}

}  // namespace trellion
