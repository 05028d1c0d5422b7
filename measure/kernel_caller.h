#pragma once

#include <cstdint>

namespace trellion {

// Makes the calls into the kernels of one pass. Entries are addresses below 4 GiB.
class TKernelCaller {
 public:
  virtual ~TKernelCaller() = default;
  // Calls the kernel at `entry` and returns the EAX it leaves.
  virtual std::uint32_t Call(std::uint32_t entry) const = 0;
};

}  // namespace trellion
