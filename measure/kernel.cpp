#include "measure/kernel.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

namespace trellion {
namespace {

void putLittleEndian32(std::span<std::uint8_t> buffer, std::size_t offset, std::uint32_t value) {
  for (int byte = 0; byte < 4; ++byte)
    buffer[offset + byte] = static_cast<std::uint8_t>(value >> (8 * byte));
}

// Builds the kernels of one pass in one buffer, in any order of sizes. The body is the pattern's
// endless repetition, written forward once up to the largest body a pass asks for; a sample only
// moves the tail, putting back the body bytes the previous tail covered. So a pass costs one
// fill of its largest body, and a tail's worth of bytes per sample.
class KernelBuilder {
 public:
  KernelBuilder(const TKernelForm& form, const TInstrPattern& pattern,
                std::span<std::uint8_t> buffer, std::uint32_t dataBlockAddress)
      : form_(form), pattern_(pattern), buffer_(buffer) {
    write(TimedEntry, NopRun);
    write(KernelHeadOffset, form_.head);
    putLittleEndian32(buffer_, form_.iterationCountAt, TimedIterations);
    putLittleEndian32(buffer_, form_.dataAddressAt, dataBlockAddress);
  }

  // Makes the buffer hold the kernel of `sample`.
  void place(const TSweepSample& sample) {
    restoreBody();
    const int tail = KernelBodyOffset + sample.bodyBytes;
    const std::span<const std::uint8_t> copy(pattern_.Code, static_cast<std::size_t>(pattern_.Len));
    // Whole copies, so the last may run into the tail's place; the tail covers it.
    while (clean_ < tail) {
      write(clean_, copy);
      clean_ += pattern_.Len;
    }
    write(tail, form_.tail);
    // The loop jumps back to the body's first byte, counting from the end of the jump.
    const int distance = KernelBodyOffset - (tail + form_.jumpEndAt);
    putLittleEndian32(buffer_, static_cast<std::size_t>(tail + form_.jumpDistanceAt),
                      static_cast<std::uint32_t>(distance));
    putLittleEndian32(buffer_, form_.iterationCountAt, sample.iterations);
    tail_ = tail;
  }

 private:
  static constexpr std::array<std::uint8_t, KernelHeadOffset - TimedEntry> NopRun = {
      0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90};

  void write(int offset, std::span<const std::uint8_t> bytes) {
    if (static_cast<std::size_t>(offset) + bytes.size() > buffer_.size()) {
      throw std::out_of_range("kernel code runs past the end of its buffer");
    }
    std::memcpy(buffer_.data() + offset, bytes.data(), bytes.size());
  }

  // Puts the pattern's bytes back where the last tail stood inside the written body.
  void restoreBody() {
    const int end = std::min(tail_ + static_cast<int>(form_.tail.size()), clean_);
    for (int at = tail_; at < end; ++at) {
      buffer_[at] = pattern_.Code[(at - KernelBodyOffset) % pattern_.Len];
    }
  }

  const TKernelForm& form_;
  const TInstrPattern& pattern_;
  std::span<std::uint8_t> buffer_;
  int clean_ = KernelBodyOffset;  // the body is the pattern's repetition up to here
  int tail_ = KernelBodyOffset;   // where the last tail was written; none yet
};

}  // namespace

double KernelTicks(const TSweep& sweep, const TTickSeries& T) {
  double ticks = 0;
  for (std::size_t i = 0; i < sweep.size() && i < T.size(); ++i) {
    ticks +=
        static_cast<double>(T[i]) * (sweep[i].iterations + WarmIterations) / sweep[i].iterations;
  }
  return ticks;
}

void WriteKernel(const TInstrPattern& pattern, const TSweep& sweep, int sample,
                 std::uint32_t dataBlockAddress, std::span<std::uint8_t> buffer,
                 const TKernelForm& form) {
  if (sample < 0 || static_cast<std::size_t>(sample) >= sweep.size()) {
    throw std::out_of_range("sample " + std::to_string(sample) + " is not in the sweep");
  }
  KernelBuilder builder(form, pattern, buffer, dataBlockAddress);
  for (int i = 0; i <= sample; ++i) builder.place(sweep[i]);
}

void WriteKernel(const TInstrPattern& pattern, std::int32_t memSize, int sample,
                 std::uint32_t dataBlockAddress, std::span<std::uint8_t> buffer,
                 const TKernelForm& form) {
  WriteKernel(pattern, LinearSweep(memSize, pattern), sample, dataBlockAddress, buffer, form);
}

namespace {

// Code buffer bytes for the kernels of `sweep`, up to the data block.
std::size_t CodeBytes(const TKernelForm& form, const TSweep& sweep) {
  return roundUpToPages(static_cast<std::size_t>(LargestBody(sweep)) + form.slack());
}

// One pass in `code`, whose first `codeSize` bytes hold the kernels and whose next page is the
// data block: the kernels only read it, and one mapping costs less than two where the system is
// slow to map memory.
void RunKernelsIn(const DualMappedCode& code, std::size_t codeSize, const TKernelForm& form,
                  const TInstrPattern& pattern, const TSweep& sweep, const TKernelCaller& caller,
                  TTickSeries& T) {
  const std::uint32_t dataBlock = code.executableAddress() + static_cast<std::uint32_t>(codeSize);
  KernelBuilder builder(form, pattern, code.writable().first(codeSize), dataBlock);
  const std::uint32_t timedEntry = code.executableAddress() + TimedEntry;
  const std::uint32_t warmEntry = code.executableAddress() + form.warmEntry;

  T.assign(sweep.size(), 0);
  for (std::size_t i = 0; i < sweep.size(); ++i) {
    builder.place(sweep[i]);
    caller.Call(warmEntry);
    caller.Call(warmEntry);
    T[i] = caller.Call(timedEntry);
  }
}

}  // namespace

void RunKernels(const TKernelForm& form, const TInstrPattern& pattern, const TSweep& sweep,
                const TKernelCaller& caller, TTickSeries& T) {
  const std::size_t codeSize = CodeBytes(form, sweep);
  const DualMappedCode code(codeSize + DataBlockSize);
  RunKernelsIn(code, codeSize, form, pattern, sweep, caller, T);
}

struct TKernelPasses::TState {
  TNewCaller newCaller;
  const TKernelForm* form = nullptr;
  std::unique_ptr<TKernelCaller> caller;
  std::unique_ptr<DualMappedCode> code;
  std::size_t codeSize = 0;
};

TKernelPasses::TKernelPasses(TNewCaller newCaller) : state_(std::make_shared<TState>()) {
  state_->newCaller = std::move(newCaller);
}

void TKernelPasses::operator()(const TKernelForm& form, const TInstrPattern& pattern,
                               const TSweep& sweep, TTickSeries& T) const {
  TState& state = *state_;
  if (!state.newCaller) RequireRunsHere(form);
  if (state.form != &form) {
    state.caller = state.newCaller ? state.newCaller(form) : form.newCaller();
    state.form = &form;
  }
  const std::size_t codeSize = CodeBytes(form, sweep);
  if (!state.code || codeSize > state.codeSize) {
    state.code.reset();  // before the larger mapping, so the two never need room at once
    state.code = std::make_unique<DualMappedCode>(codeSize + DataBlockSize);
    state.codeSize = codeSize;
  }
  RunKernelsIn(*state.code, state.codeSize, form, pattern, sweep, *state.caller, T);
}

void MeasurePass(const TKernelForm& form, const TInstrPattern& pattern, const TSweep& sweep,
                 TTickSeries& T) {
  TKernelPasses()(form, pattern, sweep, T);
}

}  // namespace trellion
