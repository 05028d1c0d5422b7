#include "measure/run.h"

namespace trellion {

void MergeMinimum(TTickSeries& row, const TTickSeries& pass) {
  for (int i = 0; i < SampleCount; ++i) {
    if (row[i] == 0 || pass[i] < row[i]) row[i] = pass[i];
  }
}

void MeasureRun(int memoryKB, int passes, const TKernelForm& form, const TAfterPass& afterPass,
                const TPassFunction& measurePass) {
  MemSize = memoryKB * 1024;
  for (int k = 0; k < PatternCount; ++k) {
    Results[k].fill(0);
    for (int pass = 1; pass <= passes; ++pass) {
      TTickSeries ticks;
      const TInstrPattern& pattern = Patterns[k];
      measurePass(form, pattern.Code, pattern.InstrLen, pattern.Len, ticks);
      MergeMinimum(Results[k], ticks);
      HasResults[k] = true;
      ResultKernelForms[k] = form.id;
      if (afterPass) afterPass({k, pass, passes});
    }
  }
}

}  // namespace trellion
