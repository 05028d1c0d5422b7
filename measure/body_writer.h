#pragma once

#include <cstdint>
#include <span>

#include "measure/sweep.h"

namespace trellion {

// Writes loop bodies that are not one unit repeated, such as nested calls and their returns or a
// branch that reads its directions from the data block. A pass writes each sample's body whole,
// then the form's tail right behind it, so a writer never sees the tail; and it writes the data
// block's first DataBytes(sample) bytes, which only that sample's kernel reads. Every byte of a
// body that a correct path never runs must be INT3, so that a wrong target traps.
class TBodyWriter {
 public:
  virtual ~TBodyWriter() = default;

  // Bytes of data block the kernel of `sample` reads, from the block's start.
  virtual std::int32_t DataBytes(const TSweepSample& sample) const = 0;

  // Fills `body`, sample.bodyBytes bytes that run at `bodyAddress`, and `data`, DataBytes(sample)
  // bytes. The data block's address is in ESI when the body starts, as for the patterns.
  virtual void Write(const TSweepSample& sample, std::uint32_t bodyAddress,
                     std::span<std::uint8_t> body, std::span<std::uint8_t> data) const = 0;
};

}  // namespace trellion
