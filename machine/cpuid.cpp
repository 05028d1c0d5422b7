#include "machine/cpuid.h"

#include <cpuid.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "front_ends/front_ends.h"

namespace trellion {

namespace {

constexpr std::uint32_t ExtendedLeaves = 0x80000000;

std::uint32_t Bits(std::uint32_t value, int low, int count) {
  return (value >> low) & ((1u << count) - 1);
}

std::string VendorOf(const TCpuidRegisters& leaf0) {
  std::string vendor(12, '\0');
  for (int i = 0; i < 4; ++i) {
    vendor[i] = static_cast<char>(leaf0.ebx >> (8 * i));
    vendor[4 + i] = static_cast<char>(leaf0.edx >> (8 * i));
    vendor[8 + i] = static_cast<char>(leaf0.ecx >> (8 * i));
  }
  return vendor;
}

std::uint32_t MaxBasicLeaf(const TCpuidReader& read) {
  const std::uint32_t max = read(0, 0).eax;
  if (max < 1) {
    throw std::runtime_error(
        "CPUID has no leaf 1, so the processor's family and model are unknown");
  }
  return max;
}

// A kind's entries and associativity, where the associativity 0 says it has no such TLB.
void AddIfPresent(std::vector<TTlbLevel>& tlbs, const TTlbLevel& tlb, std::uint32_t associativity) {
  if (associativity != 0 && tlb.entries != 0) tlbs.push_back(tlb);
}

// The layout of leaf 0x80000005's EAX and EBX: data TLB associativity [31:24] and entries
// [23:16], instruction TLB associativity [15:8] and entries [7:0].
void AddAmdL1Register(std::vector<TTlbLevel>& tlbs, std::uint32_t value, std::uint64_t pageBytes) {
  AddIfPresent(tlbs, {1, TCacheKind::Data, pageBytes, static_cast<int>(Bits(value, 16, 8))},
               Bits(value, 24, 8));
  AddIfPresent(tlbs, {1, TCacheKind::Instruction, pageBytes, static_cast<int>(Bits(value, 0, 8))},
               Bits(value, 8, 8));
}

// The layout of leaf 0x80000006's EAX and EBX and of leaf 0x80000019's: data TLB associativity
// [31:28] and entries [27:16], instruction TLB associativity [15:12] and entries [11:0]. Where
// the data fields are 0 and the instruction fields are not, one TLB serves both and the
// instruction fields describe it.
void AddAmdL2Register(std::vector<TTlbLevel>& tlbs, std::uint32_t value, int level,
                      std::uint64_t pageBytes) {
  const std::uint32_t dataAssociativity = Bits(value, 28, 4);
  const int dataEntries = static_cast<int>(Bits(value, 16, 12));
  const std::uint32_t instructionAssociativity = Bits(value, 12, 4);
  const int instructionEntries = static_cast<int>(Bits(value, 0, 12));
  const bool unified = dataAssociativity == 0 && dataEntries == 0;
  AddIfPresent(tlbs, {level, TCacheKind::Data, pageBytes, dataEntries}, dataAssociativity);
  AddIfPresent(tlbs,
               {level, unified ? TCacheKind::Unified : TCacheKind::Instruction, pageBytes,
                instructionEntries},
               instructionAssociativity);
}

// Leaf 0x18's EDX[4:0]: 1 data, 2 instruction, 3 unified, 4 load-only, 5 store-only.
std::optional<TCacheKind> TranslationKind(std::uint32_t type) {
  switch (type) {
    case 1:
    case 4:
    case 5:
      return TCacheKind::Data;
    case 2:
      return TCacheKind::Instruction;
    case 3:
      return TCacheKind::Unified;
    default:
      return std::nullopt;
  }
}

// Leaf 0x18's EBX[3:0], one bit per page size.
constexpr std::uint64_t TranslationPageSizes[] = {Page4KiB, Page2MiB, Page4MiB, Page1GiB};

struct TTlbDescriptor {
  std::uint8_t descriptor;
  TTlbLevel tlb;
};

// The instruction-TLB descriptors of Intel's leaf 2 (Intel SDM vol. 2A, CPUID, the table of
// cache and TLB descriptors) and its shared second-level TLBs, which also hold code: 01, 02, 0B,
// 50, 51, 52, 55, 61, B0, B1, B2, B6, C1, C3, CA. A descriptor of several page sizes is one row
// per size; B1 is taken as its 2 MiB form. Data TLB, cache and prefetch descriptors are left out.
constexpr TTlbDescriptor TlbDescriptors[] = {
    {0x01, {1, TCacheKind::Instruction, Page4KiB, 32}},
    {0x02, {1, TCacheKind::Instruction, Page4MiB, 2}},
    {0x0B, {1, TCacheKind::Instruction, Page4MiB, 4}},
    {0x50, {1, TCacheKind::Instruction, Page4KiB, 64}},
    {0x50, {1, TCacheKind::Instruction, Page2MiB, 64}},
    {0x51, {1, TCacheKind::Instruction, Page4KiB, 128}},
    {0x51, {1, TCacheKind::Instruction, Page2MiB, 128}},
    {0x52, {1, TCacheKind::Instruction, Page4KiB, 256}},
    {0x52, {1, TCacheKind::Instruction, Page2MiB, 256}},
    {0x55, {1, TCacheKind::Instruction, Page2MiB, 7}},
    {0x61, {1, TCacheKind::Instruction, Page4KiB, 48}},
    {0xB0, {1, TCacheKind::Instruction, Page4KiB, 128}},
    {0xB1, {1, TCacheKind::Instruction, Page2MiB, 8}},
    {0xB2, {1, TCacheKind::Instruction, Page4KiB, 64}},
    {0xB6, {1, TCacheKind::Instruction, Page4KiB, 128}},
    {0xC1, {2, TCacheKind::Unified, Page4KiB, 1024}},
    {0xC1, {2, TCacheKind::Unified, Page2MiB, 1024}},
    {0xC3, {2, TCacheKind::Unified, Page4KiB, 1536}},
    {0xC3, {2, TCacheKind::Unified, Page2MiB, 1536}},
    {0xCA, {2, TCacheKind::Unified, Page4KiB, 512}},
};

void AddDescriptor(std::vector<TTlbLevel>& tlbs, std::uint8_t descriptor) {
  for (const TTlbDescriptor& row : TlbDescriptors) {
    if (row.descriptor == descriptor) tlbs.push_back(row.tlb);
  }
}

void SortByLevel(std::vector<TTlbLevel>& tlbs) {
  std::stable_sort(tlbs.begin(), tlbs.end(),
                   [](const TTlbLevel& a, const TTlbLevel& b) { return a.level < b.level; });
}

std::vector<TTlbLevel> AmdTlbs(const TCpuidReader& read) {
  const std::uint32_t maxExtended = read(ExtendedLeaves, 0).eax;
  std::vector<TTlbLevel> tlbs;
  const auto add = [&](std::uint32_t leaf,
                       std::vector<TTlbLevel> (*decode)(const TCpuidRegisters&)) {
    if (maxExtended < leaf) return;
    const std::vector<TTlbLevel> more = decode(read(leaf, 0));
    tlbs.insert(tlbs.end(), more.begin(), more.end());
  };
  add(0x80000005, AmdL1Tlbs);
  add(0x80000006, AmdL2Tlbs);
  add(0x80000019, AmdGigaPageTlbs);
  SortByLevel(tlbs);
  return tlbs;
}

std::vector<TTlbLevel> IntelTlbs(const TCpuidReader& read, std::uint32_t maxLeaf) {
  std::vector<TTlbLevel> tlbs;
  if (maxLeaf >= 0x18) {
    const std::uint32_t lastSubleaf = read(0x18, 0).eax;
    for (std::uint32_t subleaf = 0; subleaf <= lastSubleaf; ++subleaf) {
      const std::vector<TTlbLevel> more = IntelTranslationSubleaf(read(0x18, subleaf));
      tlbs.insert(tlbs.end(), more.begin(), more.end());
    }
  } else if (maxLeaf >= 2) {
    tlbs = IntelDescriptorTlbs(read(2, 0));
  }
  SortByLevel(tlbs);
  return tlbs;
}

std::optional<int> HybridCoreType(const TCpuidReader& read, std::uint32_t maxLeaf) {
  // Leaf 7's EDX bit 15 says the processor is hybrid; only then does leaf 0x1A name the core type.
  if (maxLeaf < 0x1A || Bits(read(7, 0).edx, 15, 1) == 0) return std::nullopt;
  const int coreType = static_cast<int>(Bits(read(0x1A, 0).eax, 24, 8));
  if (coreType == 0) return std::nullopt;
  return coreType;
}

}  // namespace

TCpuidRegisters ReadCpuid(std::uint32_t leaf, std::uint32_t subleaf) {
  TCpuidRegisters registers;
  __cpuid_count(leaf, subleaf, registers.eax, registers.ebx, registers.ecx, registers.edx);
  return registers;
}

TProcessorIdentity ProcessorIdentityFrom(const TCpuidReader& read) {
  const std::uint32_t maxLeaf = MaxBasicLeaf(read);
  TProcessorIdentity identity;
  identity.vendor = VendorOf(read(0, 0));
  const TCpuidRegisters leaf1 = read(1, 0);
  const int baseFamily = static_cast<int>(Bits(leaf1.eax, 8, 4));
  const int baseModel = static_cast<int>(Bits(leaf1.eax, 4, 4));
  identity.stepping = static_cast<int>(Bits(leaf1.eax, 0, 4));
  identity.family =
      baseFamily == 0xF ? baseFamily + static_cast<int>(Bits(leaf1.eax, 20, 8)) : baseFamily;
  identity.model = baseFamily == 6 || baseFamily == 0xF
                       ? (static_cast<int>(Bits(leaf1.eax, 16, 4)) << 4) + baseModel
                       : baseModel;
  identity.hypervisor = Bits(leaf1.ecx, 31, 1) != 0;
  if (identity.vendor == IntelVendor) identity.coreType = HybridCoreType(read, maxLeaf);
  identity.microarchitecture = MicroarchitectureOf(identity);
  return identity;
}

std::vector<TTlbLevel> TlbLevelsFrom(const TCpuidReader& read) {
  const std::uint32_t maxLeaf = MaxBasicLeaf(read);
  const std::string vendor = VendorOf(read(0, 0));
  if (vendor == AmdVendor) return AmdTlbs(read);
  if (vendor == IntelVendor) return IntelTlbs(read, maxLeaf);
  return {};
}

std::vector<TTlbLevel> AmdL1Tlbs(const TCpuidRegisters& leaf80000005) {
  std::vector<TTlbLevel> tlbs;
  AddAmdL1Register(tlbs, leaf80000005.eax, Page2MiB);
  AddAmdL1Register(tlbs, leaf80000005.ebx, Page4KiB);
  return tlbs;
}

std::vector<TTlbLevel> AmdL2Tlbs(const TCpuidRegisters& leaf80000006) {
  std::vector<TTlbLevel> tlbs;
  AddAmdL2Register(tlbs, leaf80000006.eax, 2, Page2MiB);
  AddAmdL2Register(tlbs, leaf80000006.ebx, 2, Page4KiB);
  return tlbs;
}

std::vector<TTlbLevel> AmdGigaPageTlbs(const TCpuidRegisters& leaf80000019) {
  std::vector<TTlbLevel> tlbs;
  AddAmdL2Register(tlbs, leaf80000019.eax, 1, Page1GiB);
  AddAmdL2Register(tlbs, leaf80000019.ebx, 2, Page1GiB);
  return tlbs;
}

std::vector<TTlbLevel> IntelTranslationSubleaf(const TCpuidRegisters& subleaf) {
  const std::optional<TCacheKind> kind = TranslationKind(Bits(subleaf.edx, 0, 5));
  if (!kind) return {};
  const int level = static_cast<int>(Bits(subleaf.edx, 5, 3));
  const int entries = static_cast<int>(Bits(subleaf.ebx, 16, 16) * subleaf.ecx);
  std::vector<TTlbLevel> tlbs;
  for (int bit = 0; bit < 4; ++bit) {
    if (Bits(subleaf.ebx, bit, 1) != 0) {
      tlbs.push_back({level, *kind, TranslationPageSizes[bit], entries});
    }
  }
  return tlbs;
}

std::vector<TTlbLevel> IntelDescriptorTlbs(const TCpuidRegisters& leaf2) {
  std::vector<TTlbLevel> tlbs;
  const std::uint32_t registers[] = {leaf2.eax, leaf2.ebx, leaf2.ecx, leaf2.edx};
  for (int r = 0; r < 4; ++r) {
    if (Bits(registers[r], 31, 1) != 0) continue;  // the register holds no descriptors
    // EAX's low byte is the count of leaf 2 reads, not a descriptor.
    for (int byte = r == 0 ? 1 : 0; byte < 4; ++byte) {
      AddDescriptor(tlbs, static_cast<std::uint8_t>(Bits(registers[r], 8 * byte, 8)));
    }
  }
  SortByLevel(tlbs);
  return tlbs;
}

}  // namespace trellion
