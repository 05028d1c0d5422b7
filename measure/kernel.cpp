#include "measure/kernel.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "measure/body_writer.h"

namespace trellion {
namespace {

// Where a builder puts its bytes: a buffer to look at, or the code memory a pass runs.
class TCodeSink {
 public:
  using TWrite = std::function<void(std::size_t offset, std::span<const std::uint8_t> bytes)>;

  TCodeSink(std::size_t size, TWrite write) : size_(size), write_(std::move(write)) {}

  void Write(std::size_t offset, std::span<const std::uint8_t> bytes) const {
    if (offset > size_ || bytes.size() > size_ - offset) {
      throw std::out_of_range("kernel code runs past the end of its buffer");
    }
    write_(offset, bytes);
  }
  std::size_t size() const { return size_; }
  void WriteLittleEndian32(std::size_t offset, std::uint32_t value) const {
    std::array<std::uint8_t, 4> bytes{};
    for (std::size_t byte = 0; byte < bytes.size(); ++byte) {
      bytes[byte] = static_cast<std::uint8_t>(value >> (8 * byte));
    }
    Write(offset, bytes);
  }

 private:
  std::size_t size_;
  TWrite write_;
};

TCodeSink BufferSink(std::span<std::uint8_t> buffer) {
  return TCodeSink(buffer.size(),
                   [buffer](std::size_t offset, std::span<const std::uint8_t> bytes) {
                     std::memcpy(buffer.data() + offset, bytes.data(), bytes.size());
                   });
}

// What a builder left in its buffer: the body is `pattern`'s repetition in a kernel of `form` up
// to `clean`, and the last tail stands at `tail`. A builder of the same form and pattern in the
// same buffer starts from there rather than writing the body again.
struct TWrittenBody {
  const TKernelForm* form = nullptr;  // none: nothing known to be written
  std::vector<std::uint8_t> pattern;
  int clean = KernelBodyOffset;
  int tail = KernelBodyOffset;
};

// Where a pass's kernels run and read: the body's address and the data block, or none where only
// the code is looked at.
struct TRunPlace {
  std::uint32_t bodyAddress = 0;
  std::optional<TCodeSink> data;
};

// Builds the kernels of one pass in one buffer, in any order of sizes. The body is the pattern's
// endless repetition, written forward once up to the largest body a pass asks for; a sample only
// moves the tail, putting back the body bytes the previous tail covered. So a pass costs one
// fill of its largest body, and a tail's worth of bytes per sample. A pattern with a body writer
// has each sample's body and data written whole instead.
class KernelBuilder {
 public:
  // `written`, where given, says what the buffer holds from an earlier builder and is kept up to
  // date.
  KernelBuilder(const TKernelForm& form, const TInstrPattern& pattern, TCodeSink sink,
                std::uint32_t dataBlockAddress, TRunPlace place = {},
                TWrittenBody* written = nullptr)
      : form_(form),
        pattern_(pattern),
        sink_(std::move(sink)),
        place_(std::move(place)),
        copies_(std::max(2, FillChunkBytes / pattern.Len) * pattern.Len),
        written_(written) {
    if (written_) {
      const std::span<const std::uint8_t> bytes(pattern.Code,
                                                static_cast<std::size_t>(pattern.Len));
      if (written_->form == &form && std::ranges::equal(written_->pattern, bytes)) {
        clean_ = written_->clean;
        tail_ = written_->tail;
      } else {
        *written_ = {&form, {bytes.begin(), bytes.end()}};
      }
      written_->form = nullptr;  // until this builder's writes are done
    }
    sink_.Write(TimedEntry, NopRun);
    sink_.Write(KernelHeadOffset, form_.head);
    sink_.WriteLittleEndian32(form_.iterationCountAt, TimedIterations);
    sink_.WriteLittleEndian32(form_.dataAddressAt, dataBlockAddress);
    for (std::size_t at = 0; at < copies_.size(); ++at)
      copies_[at] = pattern_.Code[at % pattern_.Len];
    Remember();
  }

  // Makes the buffer hold the kernel of `sample`.
  void place(const TSweepSample& sample) {
    // A write that fails leaves the buffer unknown.
    if (written_) written_->form = nullptr;
    if (pattern_.Body) {
      writeWholeBody(sample);
      return;
    }
    restoreBody();
    const int tail = KernelBodyOffset + sample.bodyBytes;
    // Whole copies, so the last may run into the tail's place, which the tail covers; but only as
    // far as the buffer goes, as a copy may be larger than the room past the largest body.
    while (clean_ < tail) {
      const int phase = (clean_ - KernelBodyOffset) % pattern_.Len;
      const int toCopyEnd =
          (tail - clean_ + phase + pattern_.Len - 1) / pattern_.Len * pattern_.Len - phase;
      const int bytes = std::min({toCopyEnd, static_cast<int>(copies_.size()) - phase,
                                  static_cast<int>(sink_.size()) - clean_});
      sink_.Write(clean_, std::span(copies_).subspan(phase, bytes));
      clean_ += bytes;
    }
    writeTail(tail, sample);
    tail_ = tail;
    Remember();
  }

 private:
  static constexpr std::array<std::uint8_t, KernelHeadOffset - TimedEntry> NopRun = {
      0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90};
  // Bytes of body written at a time: few writes for a large body, little memory for a small one.
  // At least two copies, so that the bytes under a tail can be taken from one place whatever
  // copy it starts in.
  static constexpr int FillChunkBytes = 64 * 1024;

  void writeTail(int tail, const TSweepSample& sample) {
    sink_.Write(tail, form_.tail);
    // The loop jumps back to the body's first byte, counting from the end of the jump.
    const int distance = KernelBodyOffset - (tail + form_.jumpEndAt);
    sink_.WriteLittleEndian32(tail + form_.jumpDistanceAt, static_cast<std::uint32_t>(distance));
    sink_.WriteLittleEndian32(form_.iterationCountAt, sample.iterations);
  }

  // The body and data of `sample` from the pattern's writer. The buffer then holds no repetition
  // that a later builder could start from.
  void writeWholeBody(const TSweepSample& sample) {
    std::vector<std::uint8_t> body(static_cast<std::size_t>(sample.bodyBytes));
    std::vector<std::uint8_t> data(static_cast<std::size_t>(pattern_.Body->DataBytes(sample)));
    pattern_.Body->Write(sample, place_.bodyAddress, body, data);
    sink_.Write(KernelBodyOffset, body);
    if (place_.data) place_.data->Write(0, data);
    writeTail(KernelBodyOffset + sample.bodyBytes, sample);
    clean_ = KernelBodyOffset;
    tail_ = KernelBodyOffset;
  }

  // Puts the pattern's bytes back where the last tail stood inside the written body.
  void restoreBody() {
    const int end = std::min(tail_ + static_cast<int>(form_.tail.size()), clean_);
    if (end <= tail_) return;
    const int phase = (tail_ - KernelBodyOffset) % pattern_.Len;
    sink_.Write(tail_, std::span(copies_).subspan(phase, end - tail_));
  }

  void Remember() {
    if (!written_ || pattern_.Body) return;
    written_->form = &form_;
    written_->clean = clean_;
    written_->tail = tail_;
  }

  const TKernelForm& form_;
  const TInstrPattern& pattern_;
  TCodeSink sink_;
  TRunPlace place_;
  std::vector<std::uint8_t> copies_;  // the pattern repeated, whole copies
  TWrittenBody* written_;
  int clean_ = KernelBodyOffset;  // the body is the pattern's repetition up to here
  int tail_ = KernelBodyOffset;   // where the last tail was written; none yet
};

}  // namespace

std::size_t DataBytes(const TInstrPattern& pattern, const TSweep& sweep) {
  std::int32_t bytes = DataBlockSize;
  if (pattern.Body) {
    for (const TSweepSample& sample : sweep)
      bytes = std::max(bytes, pattern.Body->DataBytes(sample));
  }
  return RoundUpToPages(static_cast<std::size_t>(bytes));
}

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
  KernelBuilder builder(form, pattern, BufferSink(buffer), dataBlockAddress);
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
  return RoundUpToPages(static_cast<std::size_t>(LargestBody(sweep)) + form.Slack());
}

// One pass in `code`, whose first `codeSize` bytes hold the kernels and whose other pages are the
// data block: the kernels only read it, and one mapping costs less than two where the system is
// slow to map memory.
void RunKernelsIn(const TCodeMemory& code, std::size_t codeSize, const TKernelForm& form,
                  const TInstrPattern& pattern, const TSweep& sweep, const TKernelCaller& caller,
                  TTickSeries& T, TWrittenBody* written = nullptr,
                  const TStopToken* stop = nullptr) {
  const std::uint32_t dataBlock = code.executableAddress() + static_cast<std::uint32_t>(codeSize);
  const auto writeAt = [&code](std::size_t from) {
    return [&code, from](std::size_t offset, std::span<const std::uint8_t> bytes) {
      code.Write(from + offset, bytes);
    };
  };
  const TCodeSink sink(codeSize, writeAt(0));
  TRunPlace place{code.executableAddress() + KernelBodyOffset,
                  TCodeSink(code.size() - codeSize, writeAt(codeSize))};
  KernelBuilder builder(form, pattern, sink, dataBlock, std::move(place), written);
  const std::uint32_t timedEntry = code.executableAddress() + TimedEntry;
  const std::uint32_t warmEntry = code.executableAddress() + form.warmEntry;

  T.assign(sweep.size(), 0);
  for (std::size_t i = 0; i < sweep.size(); ++i) {
    if (stop) stop->ThrowIfStopped();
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
  const TCodeMemory code(codeSize + DataBytes(pattern, sweep));
  RunKernelsIn(code, codeSize, form, pattern, sweep, caller, T);
}

struct TKernelPasses::TState {
  TNewCaller newCaller;
  const TStopToken* stop = nullptr;
  const TKernelForm* form = nullptr;
  std::unique_ptr<TKernelCaller> caller;
  std::unique_ptr<TCodeMemory> code;
  std::size_t codeSize = 0;
  // Passes of one pattern in a row write its body once: a pass of a 64 MiB body would otherwise
  // spend as long writing it as running the short kernels.
  TWrittenBody written;

  // Code memory of at least `codeBytes` up to a data block of at least `dataBytes`.
  void GrowCode(std::size_t codeBytes, std::size_t dataBytes) {
    const std::size_t hasData = code ? code->size() - codeSize : 0;
    if (code && codeBytes <= codeSize && dataBytes <= hasData) return;
    codeBytes = std::max(codeBytes, codeSize);
    dataBytes = std::max(dataBytes, hasData);
    code.reset();  // before the larger mapping, so the two never need room at once
    written = {};
    code = std::make_unique<TCodeMemory>(codeBytes + dataBytes);
    codeSize = codeBytes;
  }
};

TKernelPasses::TKernelPasses(TNewCaller newCaller, const TStopToken* stop)
    : state_(std::make_shared<TState>()) {
  state_->newCaller = std::move(newCaller);
  state_->stop = stop;
}

void TKernelPasses::operator()(const TKernelForm& form, const TInstrPattern& pattern,
                               const TSweep& sweep, TTickSeries& T) const {
  TState& state = *state_;
  if (!state.newCaller) RequireRunsHere(form);
  if (state.form != &form) {
    state.caller = state.newCaller ? state.newCaller(form) : form.newCaller();
    state.form = &form;
  }
  state.GrowCode(CodeBytes(form, sweep), DataBytes(pattern, sweep));
  RunKernelsIn(*state.code, state.codeSize, form, pattern, sweep, *state.caller, T, &state.written,
               state.stop);
}

void TKernelPasses::Reserve(const TKernelForm& form, const TSweep& sweep) const {
  state_->GrowCode(CodeBytes(form, sweep), DataBlockSize);
  state_->code->Allocate();
}

void TKernelPasses::Reserve(const TKernelForm& form, const TInstrPattern& pattern,
                            const TSweep& sweep) const {
  state_->GrowCode(CodeBytes(form, sweep), DataBytes(pattern, sweep));
  state_->code->Allocate();
}

void MeasurePass(const TKernelForm& form, const TInstrPattern& pattern, const TSweep& sweep,
                 TTickSeries& T) {
  TKernelPasses()(form, pattern, sweep, T);
}

}  // namespace trellion
