#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "front_ends/processor_identity.h"

namespace trellion {

struct TCpuidRegisters {
  std::uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

// What CPUID answers for a leaf and subleaf: the instruction itself, or values recorded from a
// processor for tests.
using TCpuidReader = std::function<TCpuidRegisters(std::uint32_t leaf, std::uint32_t subleaf)>;

// The cpuid instruction on the processor this thread runs on.
TCpuidRegisters ReadCpuid(std::uint32_t leaf, std::uint32_t subleaf);

// Vendor (leaf 0), family, model and stepping with the extended fields folded in, and the
// hypervisor bit (leaf 1), the core type of a hybrid Intel processor (leaf 0x1A), and the
// microarchitecture where the table of known front ends has it. Throws std::runtime_error where
// CPUID has no leaf 1.
TProcessorIdentity ProcessorIdentityFrom(const TCpuidReader& read);

// The TLBs the processor reports, smallest level first: AMD's leaves 0x80000005, 0x80000006 and
// 0x80000019; Intel's leaf 0x18, or leaf 2's descriptors where there is no leaf 0x18. Empty for
// other vendors. Throws std::runtime_error as ProcessorIdentityFrom.
std::vector<TTlbLevel> TlbLevelsFrom(const TCpuidReader& read);

// Single leaves, decoded from their registers.

// AMD leaf 0x80000005: L1 TLBs for 2 MiB pages (EAX) and 4 KiB pages (EBX).
std::vector<TTlbLevel> AmdL1Tlbs(const TCpuidRegisters& leaf80000005);
// AMD leaf 0x80000006: L2 TLBs for 2 MiB pages (EAX) and 4 KiB pages (EBX).
std::vector<TTlbLevel> AmdL2Tlbs(const TCpuidRegisters& leaf80000006);
// AMD leaf 0x80000019: L1 (EAX) and L2 (EBX) TLBs for 1 GiB pages.
std::vector<TTlbLevel> AmdGigaPageTlbs(const TCpuidRegisters& leaf80000019);
// One subleaf of Intel's leaf 0x18: a level per page size it holds; none for a null subleaf.
std::vector<TTlbLevel> IntelTranslationSubleaf(const TCpuidRegisters& subleaf);
// Intel's leaf 2: the TLBs of the descriptors it knows (see the table in cpuid.cpp).
std::vector<TTlbLevel> IntelDescriptorTlbs(const TCpuidRegisters& leaf2);

}  // namespace trellion
