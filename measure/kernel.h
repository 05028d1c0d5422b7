#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "measure/executable_memory.h"
#include "measure/kernel_form.h"
#include "measure/patterns.h"
#include "measure/stop_token.h"
#include "measure/sweep.h"

namespace trellion {

// Bytes of the data block behind the code, at least: the load patterns read its first 16; a body
// writer's kernels may ask for more (TBodyWriter::DataBytes).
constexpr int DataBlockSize = 4096;
// Loop iterations of the two warm-up runs of a sample, one each.
constexpr std::uint32_t WarmIterations = 2;

// Bytes of data block, in whole pages, that the kernels of `pattern` over `sweep` read.
std::size_t DataBytes(const TInstrPattern& pattern, const TSweep& sweep);

// Ticks a pass over `sweep` spent inside its kernels, from the timed counts T: each covers the
// timed iterations of its sample, of the WarmIterations more that the sample ran in all.
double KernelTicks(const TSweep& sweep, const TTickSeries& T);

// Writes the kernel of sample `sample` of `sweep` exactly as a pass leaves it in its code buffer,
// by running the pass's fill from sample 0 up to it. `buffer` must hold LargestBody(sweep) +
// form.Slack() bytes. A body writer's data block is not written, and its body is written as if
// the buffer started at address 0.
void WriteKernel(const TInstrPattern& pattern, const TSweep& sweep, int sample,
                 std::uint32_t dataBlockAddress, std::span<std::uint8_t> buffer,
                 const TKernelForm& form = Ia32Kernels);
// The same for sample `sample` of LinearSweep(memSize, pattern); `buffer` must hold memSize +
// form.Slack() bytes.
void WriteKernel(const TInstrPattern& pattern, std::int32_t memSize, int sample,
                 std::uint32_t dataBlockAddress, std::span<std::uint8_t> buffer,
                 const TKernelForm& form = Ia32Kernels);

// One pass over `sweep` with `caller` making the calls: for each sample in order builds its
// kernel, calls its warm-up entry twice and its timed entry once, and stores the timed entry's
// result in T, which takes one count per sample. Throws TOutOfMemory.
void RunKernels(const TKernelForm& form, const TInstrPattern& pattern, const TSweep& sweep,
                const TKernelCaller& caller, TTickSeries& T);

// Measures one pattern over `sweep` with kernels of `form`, through the form's own caller.
// Throws TKernelFormUnsupported where the form cannot run, or TOutOfMemory.
void MeasurePass(const TKernelForm& form, const TInstrPattern& pattern, const TSweep& sweep,
                 TTickSeries& T);

// Measures passes as MeasurePass does, but keeps its code memory and caller from one pass to the
// next, growing the memory where a pass needs more: a run of many passes over large bodies then
// maps its buffer and touches its pages once, where systems that are slow to fault pages in would
// otherwise spend more time on that than in the kernels. Copies share that state; one pass at a
// time. Where given `stop`, a pass reads it before each kernel and throws TRunCancelled once it is
// set, so that a long pass stops within one kernel; `stop` must outlive the passes.
class TKernelPasses {
 public:
  // Makes the caller for a form; none: the form's own.
  using TNewCaller = std::function<std::unique_ptr<TKernelCaller>(const TKernelForm&)>;

  explicit TKernelPasses(TNewCaller newCaller = {}, const TStopToken* stop = nullptr);
  void operator()(const TKernelForm& form, const TInstrPattern& pattern, const TSweep& sweep,
                  TTickSeries& T) const;
  // Has the code memory of the kernels of `sweep` now, every page of it, and keeps it for the
  // passes to come, so that memory that is short shows before anything runs. Throws TOutOfMemory.
  void Reserve(const TKernelForm& form, const TSweep& sweep) const;
  // The same with the data block that `pattern`'s kernels over `sweep` read.
  void Reserve(const TKernelForm& form, const TInstrPattern& pattern, const TSweep& sweep) const;

 private:
  struct TState;
  std::shared_ptr<TState> state_;
};

}  // namespace trellion
