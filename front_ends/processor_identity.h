#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace trellion {

enum class TCacheKind { Data, Instruction, Unified };

constexpr const char* AmdVendor = "AuthenticAMD";
constexpr const char* IntelVendor = "GenuineIntel";

// A hybrid Intel processor's kind of core (CPUID leaf 0x1A, EAX[31:24]): one family and model
// covers both kinds there, so only the core type tells their front ends apart.
constexpr int IntelAtomCoreType = 0x20;
constexpr int IntelCoreCoreType = 0x40;

// Which processor a run used, as CPUID names it.
struct TProcessorIdentity {
  std::string vendor;  // "AuthenticAMD", "GenuineIntel"
  // As displayed: with CPUID's extended family and model folded in.
  int family = 0;
  int model = 0;
  int stepping = 0;
  bool hypervisor = false;        // the processor says it runs under one
  std::optional<int> coreType;    // of a hybrid Intel processor's core, as IntelAtomCoreType
  std::string microarchitecture;  // as "Zen 5"; empty where the table of front ends has no row
};

// "family 0x1A model 0x02 stepping 1".
std::string IdentityText(const TProcessorIdentity& identity);

constexpr std::uint64_t Page4KiB = 4096;
constexpr std::uint64_t Page2MiB = 2 * 1024 * 1024;
constexpr std::uint64_t Page4MiB = 4 * 1024 * 1024;
constexpr std::uint64_t Page1GiB = 1024 * 1024 * 1024;

// One TLB of the processor, for one page size, as the processor reports it. A TLB that holds
// several page sizes is one level per size, each with the entries reported for it.
struct TTlbLevel {
  int level = 0;  // 1 for L1
  TCacheKind kind = TCacheKind::Unified;
  std::uint64_t pageBytes = Page4KiB;
  int entries = 0;

  bool operator==(const TTlbLevel&) const = default;
};

// The code or data its entries map at once: entries × page size.
std::uint64_t TlbReach(const TTlbLevel& tlb);
// "L1 iTLB", "L1 dTLB", "L2 TLB" (unified).
std::string TlbName(const TTlbLevel& tlb);

}  // namespace trellion
