#include "machine/cpuid.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace trellion {

void PrintTo(const TTlbLevel& tlb, std::ostream* out) {
  *out << TlbName(tlb) << " of " << tlb.pageBytes << "-byte pages, " << tlb.entries << " entries";
}

namespace {

using TLeaf = std::pair<std::uint32_t, std::uint32_t>;
using TRecording = std::map<TLeaf, TCpuidRegisters>;

// Answers from a recording; a leaf it does not hold reads as zeros.
TCpuidReader Recorded(TRecording recording) {
  return [recording = std::move(recording)](std::uint32_t leaf, std::uint32_t subleaf) {
    const auto found = recording.find({leaf, subleaf});
    return found == recording.end() ? TCpuidRegisters{} : found->second;
  };
}

constexpr TCpuidRegisters AmdVendorLeaf(std::uint32_t maxLeaf) {
  return {maxLeaf, 0x68747541, 0x444d4163, 0x69746e65};  // "AuthenticAMD"
}
constexpr TCpuidRegisters IntelVendorLeaf(std::uint32_t maxLeaf) {
  return {maxLeaf, 0x756e6547, 0x6c65746e, 0x49656e69};  // "GenuineIntel"
}

// An AMD EPYC of family 0x1A model 0x02 (Zen 5) under a hypervisor, as it answered. The
// hypervisor reports 64 entries for the L2 iTLB, where AMD publishes 2,048 for Zen 5, and
// leaf 0x80000019 empty.
TRecording Zen5UnderHypervisor() {
  return {
      {{0, 0}, AmdVendorLeaf(0x0d)},
      {{1, 0}, {0x00b00f21, 0x6efe0800, 0xfed83203, 0x178bfbff}},
      {{0x80000000, 0}, {0x80000021, 0x68747541, 0x444d4163, 0x69746e65}},
      {{0x80000005, 0}, {0xff60ff40, 0xff60ff40, 0x300c0140, 0x20080140}},
      {{0x80000006, 0}, {0x40802040, 0x60804040, 0x04006140, 0x0fe09140}},
      {{0x80000019, 0}, {0, 0, 0, 0}},
  };
}

// An Alder Lake P-core (family 6 model 0x97, Golden Cove), with leaf 0x18 built from Intel's
// documented layout (Intel SDM vol. 2A, CPUID leaf 0x18) for its published TLBs: an L1 iTLB of
// 256 entries for 4 KiB pages and 32 for 2/4 MiB pages (Intel Architecture Day 2021, as reported
// by WikiChip Fuse, "Intel Details Golden Cove", 2021) and a shared STLB of 2,048 entries for
// 4 KiB and 2 MiB pages (Intel Optimization Reference Manual, Golden Cove TLB parameters). The
// ways and sets are chosen to give those entries; the 96-entry load dTLB stands for the data
// subleaves.
TRecording GoldenCove() {
  return {
      {{0, 0}, IntelVendorLeaf(0x20)},
      {{1, 0}, {0x00090672, 0, 0x7ffafbff, 0}},
      {{7, 0}, {0, 0, 0, 1u << 15}},  // hybrid
      {{0x1A, 0}, {0x40000001, 0, 0, 0}},
      {{0x18, 0}, {4, 0x00080001, 32, 0x22}},   // 8 ways × 32 sets, 4 KiB, L1 instruction
      {{0x18, 1}, {0, 0x00080006, 4, 0x22}},    // 8 × 4, 2 and 4 MiB, L1 instruction
      {{0x18, 2}, {0, 0x00060001, 16, 0x24}},   // 6 × 16, 4 KiB, L1 load-only
      {{0x18, 3}, {0, 0x00100003, 128, 0x43}},  // 16 × 128, 4 KiB and 2 MiB, L2 unified
      {{0x18, 4}, {0, 0, 0, 0}},                // null
  };
}

constexpr TCacheKind Data = TCacheKind::Data;
constexpr TCacheKind Instruction = TCacheKind::Instruction;
constexpr TCacheKind Unified = TCacheKind::Unified;

TEST(Cpuid, IdentityFoldsInTheExtendedFamilyAndModel) {
  struct TCase {
    const char* name;
    std::uint32_t leaf1Eax;
    int family, model, stepping;
  };
  const TCase cases[] = {
      {"Zen 5 EPYC, family 0x1A", 0x00b00f21, 0x1A, 0x02, 1},
      {"Zen 4 Raphael, family 0x19 model 0x61", 0x00a60f12, 0x19, 0x61, 2},
      {"Alder Lake, family 6 model 0x97", 0x00090672, 6, 0x97, 2},
      {"family 0xF adds a zero extended family", 0x00000f29, 0xF, 0x02, 9},
      {"family 5 ignores the extended model", 0x00010543, 5, 0x04, 3},
  };
  for (const TCase& c : cases) {
    const TProcessorIdentity identity =
        ProcessorIdentityFrom(Recorded({{{0, 0}, AmdVendorLeaf(1)}, {{1, 0}, {c.leaf1Eax}}}));
    EXPECT_EQ(identity.family, c.family) << c.name;
    EXPECT_EQ(identity.model, c.model) << c.name;
    EXPECT_EQ(identity.stepping, c.stepping) << c.name;
  }
}

TEST(Cpuid, IdentityOfRecordedProcessors) {
  const TProcessorIdentity zen5 = ProcessorIdentityFrom(Recorded(Zen5UnderHypervisor()));
  EXPECT_EQ(zen5.vendor, "AuthenticAMD");
  EXPECT_EQ(IdentityText(zen5), "family 0x1A model 0x02 stepping 1");
  EXPECT_TRUE(zen5.hypervisor);
  EXPECT_FALSE(zen5.coreType);
  EXPECT_EQ(zen5.microarchitecture, "Zen 5");

  const TProcessorIdentity alderLake = ProcessorIdentityFrom(Recorded(GoldenCove()));
  EXPECT_EQ(alderLake.vendor, "GenuineIntel");
  EXPECT_FALSE(alderLake.hypervisor);
  EXPECT_EQ(alderLake.coreType, IntelCoreCoreType);
  EXPECT_EQ(alderLake.microarchitecture, "Golden Cove / Raptor Cove");

  TRecording eCore = GoldenCove();
  eCore[{0x1A, 0}] = {0x20000001, 0, 0, 0};
  EXPECT_EQ(ProcessorIdentityFrom(Recorded(eCore)).microarchitecture, "Gracemont");
  TRecording notHybrid = GoldenCove();
  notHybrid[{7, 0}] = {};
  EXPECT_FALSE(ProcessorIdentityFrom(Recorded(notHybrid)).coreType)
      << "leaf 0x1A is read only on a hybrid processor";
}

TEST(Cpuid, NoLeafOneIsAnError) {
  const TCpuidReader empty = Recorded({{{0, 0}, AmdVendorLeaf(0)}});
  EXPECT_THROW(ProcessorIdentityFrom(empty), std::runtime_error);
  try {
    TlbLevelsFrom(empty);
    FAIL() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("no leaf 1"), std::string::npos) << error.what();
  }
}

TEST(Cpuid, TlbsOfRecordedZen5UnderHypervisor) {
  const std::vector<TTlbLevel> expected = {
      {1, Data, Page2MiB, 96},  {1, Instruction, Page2MiB, 64},
      {1, Data, Page4KiB, 96},  {1, Instruction, Page4KiB, 64},
      {2, Data, Page2MiB, 128}, {2, Instruction, Page2MiB, 64},
      {2, Data, Page4KiB, 128}, {2, Instruction, Page4KiB, 64},
  };
  EXPECT_EQ(TlbLevelsFrom(Recorded(Zen5UnderHypervisor())), expected);

  TRecording oldLeaves = Zen5UnderHypervisor();
  oldLeaves[{0x80000000, 0}].eax = 0x80000005;
  EXPECT_EQ(TlbLevelsFrom(Recorded(oldLeaves)).size(), 4u)
      << "leaves past the largest extended leaf are not read";
}

TEST(Cpuid, AmdSecondLevelFields) {
  struct TCase {
    const char* name;
    TCpuidRegisters leaf80000006;
    std::vector<TTlbLevel> expected;
  };
  const TCase cases[] = {
      {"split: data [27:16], instruction [11:0]",
       {0, 0x65124200, 0, 0},
       {{2, Data, Page4KiB, 0x512}, {2, Instruction, Page4KiB, 0x200}}},
      {"data fields 0: one TLB for both, in the instruction fields",
       {0, 0x00006800, 0, 0},
       {{2, Unified, Page4KiB, 0x800}}},
      {"associativity 0: no TLB, whatever the entries",
       {0x00400040, 0x06000000 | 0x0040, 0, 0},
       {}},
      {"the 2 MiB register on its own",
       {0x40802040, 0, 0, 0},
       {{2, Data, Page2MiB, 128}, {2, Instruction, Page2MiB, 64}}},
      {"all zero", {}, {}},
  };
  for (const TCase& c : cases) EXPECT_EQ(AmdL2Tlbs(c.leaf80000006), c.expected) << c.name;
}

TEST(Cpuid, AmdFirstLevelAndGigaPageFields) {
  EXPECT_EQ(AmdL1Tlbs({0x00000000, 0xff40ff00, 0, 0}),
            (std::vector<TTlbLevel>{{1, Data, Page4KiB, 64}}))
      << "an iTLB of 0 entries is absent";
  EXPECT_EQ(
      AmdGigaPageTlbs({0xf040f040, 0x00006010, 0, 0}),
      (std::vector<TTlbLevel>{
          {1, Data, Page1GiB, 64}, {1, Instruction, Page1GiB, 64}, {2, Unified, Page1GiB, 16}}));
}

TEST(Cpuid, IntelTranslationLeaf) {
  const std::vector<TTlbLevel> expected = {
      {1, Instruction, Page4KiB, 256}, {1, Instruction, Page2MiB, 32},
      {1, Instruction, Page4MiB, 32},  {1, Data, Page4KiB, 96},
      {2, Unified, Page4KiB, 2048},    {2, Unified, Page2MiB, 2048},
  };
  EXPECT_EQ(TlbLevelsFrom(Recorded(GoldenCove())), expected);
  // Leaf 0x18's EAX names its last subleaf, which counts: here the L2 rather than a null one.
  TRecording lastIsTheL2 = GoldenCove();
  lastIsTheL2[{0x18, 0}].eax = 3;
  lastIsTheL2.erase({0x18, 4});
  EXPECT_EQ(TlbLevelsFrom(Recorded(lastIsTheL2)), expected);
  EXPECT_EQ(IntelTranslationSubleaf({0, 0x00040008, 4, 0x43}),
            (std::vector<TTlbLevel>{{2, Unified, Page1GiB, 16}}));
  EXPECT_TRUE(IntelTranslationSubleaf({0, 0x00080001, 32, 0x00}).empty()) << "type 0 is null";
}

TEST(Cpuid, IntelDescriptorsWhereThereIsNoTranslationLeaf) {
  TRecording skylakeLike = {
      {{0, 0}, IntelVendorLeaf(0x16)},
      {{1, 0}, {0x000506e3, 0, 0, 0}},
      // EAX: the count 01, then B0 and 55; EBX: CA; ECX is marked invalid, so its 50 is no
      // descriptor.
      {{2, 0}, {0x0055b001, 0x000000ca, 0x80000050, 0}},
      {{0x18, 0}, {0, 0x00080001, 32, 0x22}},  // beyond the largest leaf: never read
  };
  const std::vector<TTlbLevel> expected = {
      {1, Instruction, Page4KiB, 128}, {1, Instruction, Page2MiB, 7}, {2, Unified, Page4KiB, 512}};
  EXPECT_EQ(TlbLevelsFrom(Recorded(skylakeLike)), expected);
  EXPECT_TRUE(IntelDescriptorTlbs({0x00000052, 0, 0, 0}).empty())
      << "EAX's low byte is the count, not descriptor 52";
}

TEST(Cpuid, OtherVendorsReportNoTlbs) {
  TRecording other = Zen5UnderHypervisor();
  other[{0, 0}] = {0x0d, 0x6f677948, 0x656e6975, 0x6e65476e};  // "HygonGenuine"
  EXPECT_TRUE(TlbLevelsFrom(Recorded(other)).empty());
  EXPECT_EQ(ProcessorIdentityFrom(Recorded(other)).microarchitecture, "");
}

TEST(Cpuid, ThisProcessorAnswers) {
  const TProcessorIdentity identity = ProcessorIdentityFrom(ReadCpuid);
  EXPECT_EQ(identity.vendor.size(), 12u);
  EXPECT_GT(identity.family, 0);
  for (const TTlbLevel& tlb : TlbLevelsFrom(ReadCpuid)) {
    EXPECT_GT(tlb.entries, 0) << TlbName(tlb);
    EXPECT_GE(tlb.level, 1) << TlbName(tlb);
  }
}

}  // namespace
}  // namespace trellion
