#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "results/run_context.h"

namespace trellion {

// The machine's processors and caches as hwloc finds them: from the operating system where it
// says, from the processor (CPUID) where it does not.
class TMachineTopology {
 public:
  // This machine. Throws std::runtime_error if hwloc cannot read it.
  TMachineTopology();
  // A topology saved as XML by hwloc, for tests. Throws std::runtime_error.
  static TMachineTopology FromXml(std::string_view xml);
  ~TMachineTopology();
  TMachineTopology(TMachineTopology&& other) noexcept;
  TMachineTopology& operator=(TMachineTopology&&) = delete;
  TMachineTopology(const TMachineTopology&) = delete;
  TMachineTopology& operator=(const TMachineTopology&) = delete;

  // The caches that serve processor `cpu` (its operating-system number), smallest level first and
  // within a level instruction, data, unified. Empty if hwloc knows no such processor or caches.
  std::vector<TCacheLevel> CachesOf(int cpu) const;
  int ProcessorCount() const;
  // Keeps the calling thread on processor `cpu`. Throws std::runtime_error if it is not one this
  // process may use.
  void BindThisThreadTo(int cpu) const;

 private:
  struct TState;
  explicit TMachineTopology(std::unique_ptr<TState> state);
  std::unique_ptr<TState> state_;
};

// The processor's brand string from CPUID, trimmed; empty where the processor gives none.
std::string ProcessorBrand();
// The processor the calling thread runs on now.
int CurrentProcessor();

// The size of the pages code memory is mapped in, in bytes.
std::int64_t CodePageBytes();
// The system's transparent huge page setting, as in "madvise"; empty where it says none.
std::string TransparentHugePages();

}  // namespace trellion
