#include "front_ends/front_ends.h"

#include <utility>

namespace trellion {

namespace {

constexpr int Amd17h = 0x17, Amd19h = 0x19, Amd1Ah = 0x1A, IntelFamily6 = 6;
constexpr std::uint64_t KiB = 1024;

// Where each source is cited, so that one document reads the same in every row.
const char* const LinuxAmdModels =
    "Linux kernel, arch/x86/kernel/cpu/amd.c, bsp_init_amd: Zen generations by family and model";
const char* const LinuxIntelModels =
    "Linux kernel, arch/x86/include/asm/intel-family.h; hybrid parts told apart by CPUID leaf "
    "0x1A core type";
const char* const Zen2Guide =
    "AMD, Software Optimization Guide for AMD Family 17h Models 30h and Greater Processors, "
    "pub. 56305, \u00a72 (op cache, instruction cache, TLBs)";
const char* const Zen2Comparison =
    "Hardware Times, 'AMD Zen vs Zen 2 vs Zen 3 vs Zen 4 vs Zen 5: Core Architecture', 2024, "
    "branch predictor";
const char* const Zen3Guide =
    "AMD, Software Optimization Guide for AMD EPYC 7003 Processors, pub. 56665, \u00a72 (branch "
    "prediction, op cache, instruction cache, TLBs)";
const char* const Zen5LeakedSlides =
    "Chips and Cheese, 'Zen 5's Leaked Slides', 2023 (zero-bubble BTB of Zen 3 and Zen 4)";
const char* const Zen4Review =
    "AnandTech (R. Smith, G. Bonshor), 'AMD Zen 4 Ryzen 9 7950X and Ryzen 5 7600X Review', "
    "2022, p. 8";
const char* const Zen4Guide =
    "AMD, Software Optimization Guide for the AMD Zen4 Microarchitecture, pub. 57647, \u00a72 "
    "(instruction cache, TLBs)";
const char* const Zen5Guide =
    "AMD, Software Optimization Guide for the AMD Zen5 Microarchitecture, pub. 58455, rev. 1.00, "
    "August 2024, \u00a72 (branch prediction, op cache)";
const char* const Zen5ChipsAndCheese =
    "Chips and Cheese, Zen 5 articles, 2024 (instruction cache and TLBs)";
const char* const Zen5TwoAhead =
    "Chips and Cheese, 'Zen 5's 2-Ahead Branch Predictor Unit: How a 30 Year Old Idea Allows for "
    "New Tricks', 2024";
const char* const SunnyCoveReview =
    "AnandTech, 'Examining Intel's Ice Lake Processors: Taking a Bite of the Sunny Cove "
    "Microarchitecture', 2019";
const char* const GoldenCoveFuse =
    "Intel Architecture Day 2021, Golden Cove front end, as reported by WikiChip Fuse, 'Intel "
    "Details Golden Cove: Next-Generation Big Core For Client and Server SoCs', 2021";
const char* const GoldenCoveBtbRise =
    "Intel Architecture Day 2021: Golden Cove's 12K branch targets, up from 5K in the "
    "11th-generation Core's (Cypress Cove, the Sunny Cove core on 14 nm)";
const char* const GoldenCoveManual =
    "Intel 64 and IA-32 Architectures Optimization Reference Manual, Golden Cove TLB parameters "
    "(STLB)";
const char* const LionCoveWikipedia =
    "Wikipedia, 'Lion Cove', front end table (from Intel's Lunar Lake architecture briefing, "
    "2024)";
const char* const LionCoveChips =
    "Chips and Cheese, 'Lion Cove: Intel's P-core roars', 2024 (64 KB instruction cache)";
const char* const GracemontFuse =
    "WikiChip Fuse, 'Intel's Gracemont Small Core Eclipses Last-Gen Big Core Performance', 2021";
const char* const SkymontBriefing =
    "Intel Lunar Lake architecture briefing, 2024, Skymont front end (64 KB instruction cache)";

TModelRange Models(int first, int last, std::optional<int> coreType = std::nullopt) {
  TModelRange range;
  range.first = first;
  range.last = last;
  range.coreType = coreType;
  return range;
}

std::vector<TModelRange> HybridModels(int coreType) {
  std::vector<TModelRange> models;
  for (const int model : {0x97, 0x9A, 0xB7, 0xBA, 0xBF}) {
    models.push_back(Models(model, model, coreType));
  }
  return models;
}

std::vector<TModelRange> LunarAndArrowLake(int coreType) {
  return {Models(0xBD, 0xBD, coreType), Models(0xC5, 0xC6, coreType)};
}

TKnownFrontEnd Row(const char* name, const char* vendor, int family,
                   std::vector<TModelRange> models, const char* modelsSource) {
  TKnownFrontEnd row;
  row.name = name;
  row.vendor = vendor;
  row.family = family;
  row.models = std::move(models);
  row.modelsSource = modelsSource;
  return row;
}

TOpCache OpCache(int entries, TOpCacheUnit unit, const char* source) {
  TOpCache opCache;
  opCache.entries = {entries, source};
  opCache.unit = unit;
  return opCache;
}

TFigure<std::uint64_t> Bytes(std::uint64_t bytes, const char* source) {
  return {bytes, source};
}
TFigure<int> Entries(int entries, const char* source) {
  return {entries, source};
}
TBtbLevel Btb(const char* name, int entries, const char* source) {
  return {name, {entries, source}};
}

TKnownFrontEnd Zen2() {
  TKnownFrontEnd row =
      Row("Zen 2", AmdVendor, Amd17h,
          {Models(0x30, 0x4F), Models(0x60, 0x7F), Models(0x90, 0x91), Models(0xA0, 0xAF)},
          LinuxAmdModels);
  row.opCache = OpCache(4096, TOpCacheUnit::Ops, Zen2Guide);
  row.l1iBytes = Bytes(32 * KiB, Zen2Guide);
  row.btb = {Btb("L0 BTB", 16, Zen2Comparison), Btb("L1 BTB", 512, Zen2Comparison),
             Btb("L2 BTB", 7168, Zen2Comparison)};
  row.l1ItlbEntries = Entries(64, Zen2Guide);
  row.l2ItlbEntries = Entries(512, Zen2Guide);
  return row;
}

TKnownFrontEnd Zen3() {
  TKnownFrontEnd row =
      Row("Zen 3", AmdVendor, Amd19h, {Models(0x00, 0x0F), Models(0x20, 0x5F)}, LinuxAmdModels);
  row.opCache = OpCache(4096, TOpCacheUnit::Ops, Zen3Guide);
  row.l1iBytes = Bytes(32 * KiB, Zen3Guide);
  row.btb = {Btb("L1 BTB", 1024, Zen5LeakedSlides), Btb("L2 BTB", 6656, Zen3Guide)};
  row.l1ItlbEntries = Entries(64, Zen3Guide);
  row.l2ItlbEntries = Entries(512, Zen3Guide);
  return row;
}

TKnownFrontEnd Zen4() {
  TKnownFrontEnd row =
      Row("Zen 4", AmdVendor, Amd19h, {Models(0x10, 0x1F), Models(0x60, 0xAF)}, LinuxAmdModels);
  row.opCache = OpCache(6912, TOpCacheUnit::Ops, Zen4Review);  // 6.75 K
  row.l1iBytes = Bytes(32 * KiB, Zen4Guide);
  row.btb = {Btb("L1 BTB", 1536, Zen4Review), Btb("L2 BTB", 7168, Zen4Review)};
  row.l1ItlbEntries = Entries(64, Zen4Guide);
  row.l2ItlbEntries = Entries(512, Zen4Guide);
  return row;
}

TKnownFrontEnd Zen5() {
  TKnownFrontEnd row =
      Row("Zen 5", AmdVendor, Amd1Ah,
          {Models(0x00, 0x2F), Models(0x40, 0x4F), Models(0x60, 0x7F), Models(0xD0, 0xD7)},
          LinuxAmdModels);
  // 64 sets of 16 entries, each of up to six instructions.
  row.opCache = OpCache(6144, TOpCacheUnit::Instructions, Zen5Guide);
  row.opCacheEntries = Entries(1024, Zen5Guide);
  row.l1iBytes = Bytes(32 * KiB, Zen5ChipsAndCheese);
  row.btb = {Btb("L1 BTB", 16384, Zen5Guide), Btb("L2 BTB", 8192, Zen5Guide)};
  row.l1ItlbEntries = Entries(64, Zen5ChipsAndCheese);
  row.l2ItlbEntries = Entries(2048, Zen5ChipsAndCheese);
  row.takenJumpsPerCycle = TFigure<double>{2, Zen5TwoAhead};
  return row;
}

TKnownFrontEnd SunnyCove() {
  TKnownFrontEnd row = Row("Sunny Cove / Cypress Cove", IntelVendor, IntelFamily6,
                           {Models(0x6A, 0x6A), Models(0x6C, 0x6C), Models(0x7D, 0x7E),
                            Models(0x9D, 0x9D), Models(0xA7, 0xA7)},
                           LinuxIntelModels);
  row.opCache = OpCache(2304, TOpCacheUnit::Ops, SunnyCoveReview);  // 2.25 K
  row.l1iBytes = Bytes(32 * KiB, SunnyCoveReview);
  row.btb = {Btb("BTB", 5120, GoldenCoveBtbRise)};
  return row;
}

TKnownFrontEnd GoldenCove() {
  std::vector<TModelRange> models = {Models(0x8F, 0x8F), Models(0xCF, 0xCF)};
  for (const TModelRange& hybrid : HybridModels(IntelCoreCoreType)) models.push_back(hybrid);
  TKnownFrontEnd row =
      Row("Golden Cove / Raptor Cove", IntelVendor, IntelFamily6, models, LinuxIntelModels);
  row.opCache = OpCache(4096, TOpCacheUnit::Ops, GoldenCoveFuse);
  row.l1iBytes = Bytes(32 * KiB, GoldenCoveFuse);
  row.btb = {Btb("L2 BTB", 12288, GoldenCoveFuse)};
  row.l1ItlbEntries = Entries(256, GoldenCoveFuse);
  row.l2ItlbEntries = Entries(2048, GoldenCoveManual);
  return row;
}

TKnownFrontEnd Gracemont() {
  std::vector<TModelRange> models = {Models(0xBE, 0xBE)};
  for (const TModelRange& hybrid : HybridModels(IntelAtomCoreType)) models.push_back(hybrid);
  TKnownFrontEnd row = Row("Gracemont", IntelVendor, IntelFamily6, models, LinuxIntelModels);
  row.l1iBytes = Bytes(64 * KiB, GracemontFuse);
  row.btb = {Btb("BTB", 5120, GracemontFuse)};
  return row;
}

TKnownFrontEnd LionCove() {
  TKnownFrontEnd row = Row("Lion Cove", IntelVendor, IntelFamily6,
                           LunarAndArrowLake(IntelCoreCoreType), LinuxIntelModels);
  row.opCache = OpCache(5250, TOpCacheUnit::Ops, LionCoveWikipedia);
  row.l1iBytes = Bytes(64 * KiB, LionCoveChips);
  return row;
}

TKnownFrontEnd Skymont() {
  TKnownFrontEnd row = Row("Skymont", IntelVendor, IntelFamily6,
                           LunarAndArrowLake(IntelAtomCoreType), LinuxIntelModels);
  row.l1iBytes = Bytes(64 * KiB, SkymontBriefing);
  return row;
}

bool Covers(const TModelRange& range, const TProcessorIdentity& identity) {
  return identity.model >= range.first && identity.model <= range.last &&
         (!range.coreType || range.coreType == identity.coreType);
}

}  // namespace

const std::vector<TKnownFrontEnd>& KnownFrontEnds() {
  static const std::vector<TKnownFrontEnd> table = {Zen2(),      Zen3(),      Zen4(),
                                                    Zen5(),      SunnyCove(), GoldenCove(),
                                                    Gracemont(), LionCove(),  Skymont()};
  return table;
}

const TKnownFrontEnd* KnownFrontEndOf(const TProcessorIdentity& identity) {
  for (const TKnownFrontEnd& frontEnd : KnownFrontEnds()) {
    if (frontEnd.vendor != identity.vendor || frontEnd.family != identity.family) continue;
    for (const TModelRange& range : frontEnd.models) {
      if (Covers(range, identity)) return &frontEnd;
    }
  }
  return nullptr;
}

std::string MicroarchitectureOf(const TProcessorIdentity& identity) {
  const TKnownFrontEnd* frontEnd = KnownFrontEndOf(identity);
  return frontEnd ? frontEnd->name : "";
}

std::string OpCacheUnitName(TOpCacheUnit unit) {
  return unit == TOpCacheUnit::Instructions ? "instructions" : "ops";
}

}  // namespace trellion
