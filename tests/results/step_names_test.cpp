#include "analysis/step_names.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace trellion {
namespace {

constexpr std::int64_t KiB = 1024, MiB = 1024 * KiB;

// What a run knew of its processor, as StepNameOf takes it.
struct TRunFacts {
  std::vector<TCacheLevel> caches;
  std::vector<TTlbLevel> tlbs;
  const TKnownFrontEnd* frontEnd = nullptr;
};

const TKnownFrontEnd* FrontEndOf(int family, int model) {
  TProcessorIdentity identity;
  identity.vendor = AmdVendor;
  identity.family = family;
  identity.model = model;
  return KnownFrontEndOf(identity);
}

std::vector<TCacheLevel> Zen5Caches() {
  return {{1, TCacheKind::Instruction, 32 * KiB},
          {1, TCacheKind::Data, 48 * KiB},
          {2, TCacheKind::Unified, 1 * MiB},
          {3, TCacheKind::Unified, 32 * MiB}};
}

// This machine: a Zen 5 EPYC under a hypervisor, which reports 64 entries for both iTLBs.
TRunFacts Zen5UnderHypervisor() {
  return {Zen5Caches(),
          {{1, TCacheKind::Data, Page2MiB, 96},
           {1, TCacheKind::Instruction, Page2MiB, 64},
           {1, TCacheKind::Data, Page4KiB, 96},
           {1, TCacheKind::Instruction, Page4KiB, 64},
           {2, TCacheKind::Data, Page4KiB, 128},
           {2, TCacheKind::Instruction, Page4KiB, 64}},
          FrontEndOf(0x1A, 0x02)};
}

// Only what the system reports: caches, and no TLBs or known front end.
TRunFacts UnknownProcessor() {
  return {Zen5Caches(), {{1, TCacheKind::Instruction, Page4KiB, 64}}};
}

TRunFacts Zen4() {
  return {{}, {}, FrontEndOf(0x19, 0x61)};
}

// A processor that reports a shared L2 TLB as large as Golden Cove's.
TRunFacts ReportsItsSharedTlb() {
  return {{}, {{2, TCacheKind::Unified, Page4KiB, 2048}}, FrontEndOf(0x1A, 0x02)};
}

// A body of `bytes` of a pattern of `instructionBytes`-byte instructions.
TMeasuredStep Sweep(std::int64_t bytes, int instructionBytes,
                    std::uint64_t codePageBytes = Page4KiB) {
  return {TStepFamily::Sweep, bytes, bytes / instructionBytes, codePageBytes};
}
TMeasuredStep Jumps(std::int64_t count) {
  return {TStepFamily::Jumps, count, count};
}
TMeasuredStep Pages(std::int64_t count) {
  return {TStepFamily::Pages, count, count};
}

struct TCase {
  const char* name;
  TRunFacts facts;
  TMeasuredStep step;
  const char* expected;  // StepNameText, or empty for no name
};

void Check(const TCase& c) {
  const std::optional<TStepName> name =
      StepNameOf(c.step, c.facts.caches, c.facts.tlbs, c.facts.frontEnd);
  EXPECT_EQ(name ? StepNameText(*name) : "", c.expected) << c.name;
}

TEST(StepNames, StepsOfZen5UnderAHypervisor) {
  const TCase cases[] = {
      {"SUB (2 bytes) at 12.3 KiB: 6.3 K instructions", Zen5UnderHypervisor(), Sweep(12595, 2),
       "op cache: 6 K instructions on Zen 5 (published)"},
      {"LEA (3 bytes) at 17.4 KiB: 5.9 K instructions", Zen5UnderHypervisor(), Sweep(17818, 3),
       "op cache: 6 K instructions on Zen 5 (published)"},
      {"ADD (6 bytes) at 36 KiB: the L1i, reported and published alike, by its published figure",
       Zen5UnderHypervisor(), Sweep(36 * KiB, 6), "L1i: 32 KiB on Zen 5 (published)"},
      {"near 1 MiB", Zen5UnderHypervisor(), Sweep(1100 * KiB, 2), "L2: 1 MiB (reported)"},
      {"8.7 MiB", Zen5UnderHypervisor(), Sweep(8909 * KiB, 2),
       "L2 iTLB: 2,048 pages \u00d7 4 KiB = 8 MiB on Zen 5 (published; the processor reports 64)"},
      {"10.4 MiB: 30% above 8 MiB, within a quarter of the step", Zen5UnderHypervisor(),
       Sweep(10650 * KiB, 2),
       "L2 iTLB: 2,048 pages \u00d7 4 KiB = 8 MiB on Zen 5 (published; the processor reports 64)"},
      {"page chain past 64 pages: the L1 iTLB, whose published figure the processor reports too",
       Zen5UnderHypervisor(), Pages(70), "L1 iTLB: 64 pages on Zen 5 (published)"},
      {"page chain past 2,048 pages", Zen5UnderHypervisor(), Pages(2300),
       "L2 iTLB: 2,048 pages on Zen 5 (published; the processor reports 64)"},
      {"code in 2 MiB pages reaches past the published 4 KiB entries", Zen5UnderHypervisor(),
       Sweep(8909 * KiB, 2, Page2MiB), ""},
  };
  for (const TCase& c : cases) Check(c);
}

TEST(StepNames, TheQuarterOfTheStepAtItsEdges) {
  // 8 MiB lies within a quarter of steps from 8 MiB × 4/5 = 6,710,886.4 to 8 MiB × 4/3 =
  // 11,184,810.67 bytes; 32 KiB from 26,214.4 to 43,690.67.
  const char* l2Itlb =
      "L2 iTLB: 2,048 pages \u00d7 4 KiB = 8 MiB on Zen 5 (published; the processor reports 64)";
  const TCase cases[] = {
      {"just within, above", Zen5UnderHypervisor(), Sweep(11184810, 2), l2Itlb},
      {"just outside, above", Zen5UnderHypervisor(), Sweep(11184812, 2), ""},
      {"just within, below", Zen5UnderHypervisor(), Sweep(6710887, 2), l2Itlb},
      {"just outside, below", Zen5UnderHypervisor(), Sweep(6710886, 2), ""},
      {"a reported cache just within", UnknownProcessor(), Sweep(43690, 2),
       "L1i: 32 KiB (reported)"},
      {"a reported cache just outside", UnknownProcessor(), Sweep(43692, 2), ""},
  };
  for (const TCase& c : cases) Check(c);
  EXPECT_TRUE(WithinAQuarter(8, 10.5)) << "a step 31% above a structure";
  EXPECT_FALSE(WithinAQuarter(10.5, 8)) << "a step 24% below one: a quarter of the step counts";
}

TEST(StepNames, OrderAndNearness) {
  TRunFacts twoCaches = UnknownProcessor();
  twoCaches.caches = {{2, TCacheKind::Unified, 1 * MiB}, {3, TCacheKind::Unified, 1536 * KiB}};
  TRunFacts dataCacheOnly = UnknownProcessor();
  dataCacheOnly.caches = {{1, TCacheKind::Data, 48 * KiB}};
  const TCase cases[] = {
      {"a reported TLB before a published one", ReportsItsSharedTlb(), Sweep(8909 * KiB, 2),
       "L2 TLB: 2,048 pages \u00d7 4 KiB = 8 MiB (reported)"},
      {"the nearest of two reported caches", twoCaches, Sweep(1331 * KiB, 2),
       "L3: 1536 KiB (reported)"},
      {"no data cache names a code step", dataCacheOnly, Sweep(48 * KiB, 2), ""},
      {"an unknown processor: no published op cache", UnknownProcessor(), Sweep(12595, 2), ""},
      {"an unknown processor: its reported iTLB", UnknownProcessor(), Pages(70),
       "L1 iTLB: 64 pages (reported)"},
      {"op cache in ops", Zen4(), Sweep(14000, 2), "op cache: 6.75 K ops on Zen 4 (published)"},
  };
  for (const TCase& c : cases) Check(c);
}

// A TLB reaches its entries times its own page size, and only one of 4 KiB pages tells what the
// processor reports against published entries of 4 KiB pages.
TEST(StepNames, EachTlbInItsOwnPageSize) {
  const TRunFacts largePagesOnly = {{}, {{1, TCacheKind::Instruction, Page2MiB, 32}}, nullptr};
  const TRunFacts zen5LargePages = {
      {}, {{2, TCacheKind::Instruction, Page2MiB, 64}}, FrontEndOf(0x1A, 0x02)};
  const TCase cases[] = {
      {"code in 2 MiB pages, by a TLB of 2 MiB pages", largePagesOnly, Sweep(66 * MiB, 2, Page2MiB),
       "L1 iTLB: 32 pages \u00d7 2 MiB = 64 MiB (reported)"},
      {"nor does a TLB of 2 MiB pages name a step of code in 4 KiB pages", largePagesOnly,
       Sweep(128 * KiB, 2), ""},
      {"a 2 MiB TLB says nothing of the 4 KiB entries", zen5LargePages, Pages(2300),
       "L2 iTLB: 2,048 pages on Zen 5 (published)"},
      {"likewise in a sweep", zen5LargePages, Sweep(8909 * KiB, 2),
       "L2 iTLB: 2,048 pages \u00d7 4 KiB = 8 MiB on Zen 5 (published)"},
  };
  for (const TCase& c : cases) Check(c);
  EXPECT_EQ(TlbReach({1, TCacheKind::Instruction, Page2MiB, 32}), 64u * MiB);
}

TEST(StepNames, JumpChainsByBtbEntries) {
  TRunFacts zen4WithCaches = Zen4();
  zen4WithCaches.caches = {{1, TCacheKind::Instruction, 32 * KiB}};
  const TCase cases[] = {
      {"past the L1 BTB", Zen4(), Jumps(1600), "L1 BTB: 1.5 K entries on Zen 4 (published)"},
      {"past the L2 BTB", Zen4(), Jumps(7000), "L2 BTB: 7 K entries on Zen 4 (published)"},
      {"between them", Zen4(), Jumps(3000), ""},
      {"a jump count is no cache size", zen4WithCaches, Jumps(32 * KiB), ""},
      {"nothing near 64 jumps on Zen 5", Zen5UnderHypervisor(), Jumps(64), ""},
      {"past 1,024 jumps: Zen 5's op cache, where a taken jump ends an entry",
       Zen5UnderHypervisor(), Jumps(1046), "op cache: 1 K entries on Zen 5 (published)"},
      {"past 16 K jumps: Zen 5's L1 BTB", Zen5UnderHypervisor(), Jumps(17000),
       "L1 BTB: 16 K entries on Zen 5 (published)"},
  };
  for (const TCase& c : cases) Check(c);
}

TStepName Name(std::string structure, std::string size, TStepNameSource source,
               std::string microarchitecture, std::optional<int> reported = std::nullopt) {
  TStepName name;
  name.structure = std::move(structure);
  name.size = std::move(size);
  name.source = source;
  name.microarchitecture = std::move(microarchitecture);
  name.reportedEntries = reported;
  return name;
}

TEST(StepNames, Texts) {
  EXPECT_EQ(StepNameText(Name("L1i", "32 KiB", TStepNameSource::Reported, "")),
            "L1i: 32 KiB (reported)");
  EXPECT_EQ(StepNameText(Name("op cache", "5,250 ops", TStepNameSource::Published, "Lion Cove")),
            "op cache: 5,250 ops on Lion Cove (published)");
  EXPECT_EQ(
      StepNameText(Name("L2 iTLB", "2,048 pages", TStepNameSource::Published, "Zen 5", 12345)),
      "L2 iTLB: 2,048 pages on Zen 5 (published; the processor reports 12,345)");
}

// The deviation is the onset's, in the figure's own unit, rounded to a tenth of a percent, signed
// by the side of the figure it lies on.
TEST(StepNames, DeviationOfTheOnsetFromTheFigure) {
  struct TDeviationCase {
    const char* name;
    double measured, figure, percent;
  } const cases[] = {
      {"on the figure", 32768, 32768, 0.0},
      {"1.9 % past", 33390, 32768, 1.9},
      {"short of it", 6049, 6144, -1.5},
      {"an entry limit short of an instruction limit", 5461, 6144, -11.1},
      {"a twentieth of a percent rounds away from 0", 32784.4, 32768, 0.1},
      {"short by less than a twentieth: 0, not -0", 32767, 32768, 0.0},
  };
  for (const TDeviationCase& c : cases) {
    SCOPED_TRACE(c.name);
    const double percent = DeviationPercent(c.measured, c.figure);
    EXPECT_DOUBLE_EQ(percent, c.percent);
    EXPECT_FALSE(std::signbit(percent) && percent == 0);
  }
  const std::optional<TStepName> l1i =
      StepNameOf(Sweep(33390, 6), {}, {}, Zen5UnderHypervisor().frontEnd);
  ASSERT_TRUE(l1i);
  EXPECT_EQ(StepFigureText(*l1i, 33390), "L1i 32 KiB on Zen 5 (published): onset 32.6 KiB, +1.9 %");
  const std::optional<TStepName> opCache =
      StepNameOf(Sweep(12098, 2), {}, {}, Zen5UnderHypervisor().frontEnd);
  ASSERT_TRUE(opCache);
  EXPECT_EQ(opCache->unit, TFigureUnit::Instructions);
  EXPECT_EQ(StepFigureText(*opCache, 6049),
            "op cache 6 K instructions on Zen 5 (published): onset 6,049 instructions, -1.5 %");
  const std::optional<TStepName> l2 = StepNameOf(Sweep(960 * KiB, 2), Zen5Caches(), {}, nullptr);
  ASSERT_TRUE(l2);
  EXPECT_EQ(StepFigureText(*l2, 960 * KiB), "L2 1 MiB (reported): onset 960.0 KiB, -6.3 %");
  EXPECT_EQ(StepFigureText(*l1i, 32767), "L1i 32 KiB on Zen 5 (published): onset 32.0 KiB, 0.0 %");
}

}  // namespace
}  // namespace trellion
