#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "front_ends/front_ends.h"
#include "front_ends/processor_identity.h"
#include "measure/core_clock.h"
#include "measure/processor_choice.h"

namespace trellion {

// One cache of the processor a run used.
struct TCacheLevel {
  int level = 0;  // 1 for L1
  TCacheKind kind = TCacheKind::Unified;
  std::uint64_t bytes = 0;
};

// "L1i", "L1d", "L2".
std::string CacheName(const TCacheLevel& cache);
// "Instruction", "Data", "Unified".
std::string CacheKindName(TCacheKind kind);
// The kind CacheKindName names `name`, or nullopt.
std::optional<TCacheKind> CacheKindNamed(std::string_view name);

// What a log-spaced sweep records of how it ran.
struct TSweepContext {
  std::uint64_t seed = 0;            // of the order its sizes were measured in
  std::int64_t pageBytes = 0;        // of its code memory
  std::string transparentHugePages;  // the system's setting, as in "madvise"; empty if unknown
};

// What the system's own counters said of other work while a run measured.
struct TSystemLoad {
  bool hypervisor = false;       // the processor says it runs under one
  double stealSeconds = 0;       // that a hypervisor gave the run's processor to others
  double otherRunnableMean = 0;  // tasks besides the run's own running or ready to run, seen
  int otherRunnableMax = 0;      // after each pass
  // The other processors of the run's core (its sibling threads), and the share of the run's
  // time they were busy: they share the core's front end, so the run reads slow while they work.
  // No share where the core has no siblings or their time was not read.
  std::vector<int> coreSiblings;
  std::optional<double> siblingBusyShare;
};

// A kind of core of a machine that has several, as hwloc describes it.
struct TCoreKind {
  int index = 0;  // in hwloc's order of kinds, which runs from the most power-efficient up
  int kinds = 0;  // how many kinds the machine has
  // hwloc's efficiency rank: 0 for the most power-efficient kind, up to kinds - 1 for the
  // fastest; none where hwloc cannot rank the kinds.
  std::optional<int> rank;
  std::string processors;  // every processor of the kind, as in "4-7"
  // What hwloc says of it, as in {"CoreType", "IntelAtom"}, {"FrequencyMaxMHz", "3700"}.
  std::vector<std::pair<std::string, std::string>> infos;
};

// "kind 1 of 2, IntelAtom": its place in hwloc's order and, where hwloc gives one, its core type.
std::string CoreKindName(const TCoreKind& kind);
// CoreKindName with its rank and everything hwloc says of it: "kind 1 of 2, IntelAtom (processors
// 4-7; efficiency rank 0, the most power-efficient; CoreType IntelAtom, FrequencyMaxMHz 3700)".
std::string CoreKindText(const TCoreKind& kind);

// Where and how a run was made, so that a fleet can tell its runs apart and group them.
struct TRunProvenance {
  std::string runId;          // random and unique: 32 hexadecimal digits
  std::string kernelRelease;  // the operating system's kernel, as in "6.1.0-28-amd64"
  std::string microcode;      // the processor's revision, as in "0xa201025"; empty where unreadable
  std::optional<bool> smt;    // whether cores run several threads; none where unknown
  std::string governor;       // the run's processor's frequency governor; empty where unknown
  std::vector<std::string> commandLine;  // empty for a run the window made
  // What the batch scheduler says of the run, as {"slurm_job_id", "812"}, in a fixed order.
  std::vector<std::pair<std::string, std::string>> scheduler;
  std::vector<std::pair<std::string, std::string>> labels;  // the user's key=value, in order
};

// What a run knew of its machine and its own settings.
struct TRunContext {
  std::string dateTime;  // ISO 8601, local time with offset
  std::string hostName;
  std::string processor;  // the processor's brand string
  int logicalProcessors = 0;
  std::optional<int> boundProcessor;  // the processor the run was kept on, if any
  std::optional<TCoreKind> coreKind;  // of the processor the run used, where there are several
  std::vector<TCacheLevel> caches;    // of the processor the run used, L1 instruction first
  // The processor as CPUID names it, and the TLBs it reports (a hypervisor may report them
  // wrongly); none and empty in reports from before they were read.
  std::optional<TProcessorIdentity> identity;
  std::vector<TTlbLevel> tlbs;
  std::optional<TClockSummary> clock;  // where the run estimated its core clock
  int passes = 0;                      // per pattern; while settling, the most
  bool settling = false;               // passes went on until they settled
  double minTimeSeconds = 0;           // while settling, the least span of a series' passes
  std::optional<TProcessorChoice> processorChoice;  // where the run chose its processor
  std::optional<TSystemLoad> load;
  std::optional<TSweepContext> sweep;  // for log-spaced sweeps
  std::string version;
  std::optional<TRunProvenance> provenance;  // none in reports from before it was recorded
};

// The known front end of the processor a run recorded; null where it recorded none.
const TKnownFrontEnd* KnownFrontEndOf(const TRunContext& context);

}  // namespace trellion
