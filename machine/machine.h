#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "results/run_context.h"

namespace trellion {

// A kind of core as hwloc lists it, with the first of its processors that this process may use.
struct TMachineCoreKind {
  TCoreKind kind;
  std::optional<int> firstUsable;  // none where all are offline or outside the allowed set
};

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
  // The kinds of core in hwloc's order, by efficiency where hwloc can rank them; empty where it
  // knows none. One kind where all cores are alike.
  std::vector<TMachineCoreKind> CoreKinds() const;
  // The kind of processor `cpu` where the machine has several kinds and hwloc knows its kind.
  std::optional<TCoreKind> CoreKindOf(int cpu) const;
  // The first processor this process may use. Throws std::runtime_error where there is none.
  int FirstUsableProcessor() const;
  // Every processor this process may use, in order.
  std::vector<int> UsableProcessors() const;
  // The other processors of processor `cpu`'s core, in order: its sibling threads. Empty where
  // it has none or hwloc knows no such processor.
  std::vector<int> CoreSiblingsOf(int cpu) const;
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
// Whether the processor says that it runs under a hypervisor (CPUID leaf 1, ECX bit 31).
bool ProcessorReportsHypervisor();
// The processor the calling thread runs on now.
int CurrentProcessor();

// Time some processors spent, summed, in seconds.
struct TProcessorTimes {
  double busy = 0;  // running anything: user, nice, system, irq and softirq time
  double all = 0;   // busy, idle, waiting for input and output, or stolen by a hypervisor
};

// What the system's counters say of other work at one moment.
struct TSystemCounters {
  double stealSeconds = 0;  // of processor `cpu`, or of every processor
  int runnable = 0;         // tasks running or ready to run, the reader's own included
  TProcessorTimes others;   // of the processors asked for
};
// The counters in `procStat`, the text of /proc/stat; the steal time of processor `cpu`, or of
// all where none is given, and the times of processors `others`. `ticksPerSecond`: the unit of
// its times. Zeros where it lacks them.
TSystemCounters ParseSystemCounters(std::string_view procStat, std::optional<int> cpu,
                                    double ticksPerSecond, const std::vector<int>& others = {});
TSystemCounters ReadSystemCounters(std::optional<int> cpu, const std::vector<int>& others = {});
// The share of the time between two readings that the processors were busy; none where no time
// passed.
std::optional<double> BusyShare(const TProcessorTimes& before, const TProcessorTimes& after);

// The size of the pages code memory is mapped in, in bytes.
std::int64_t CodePageBytes();
// The system's transparent huge page setting, as in "madvise"; empty where it says none.
std::string TransparentHugePages();

}  // namespace trellion
