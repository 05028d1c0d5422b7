#include "front_ends/front_ends.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace trellion {
namespace {

TProcessorIdentity Identity(const char* vendor, int family, int model,
                            std::optional<int> coreType = std::nullopt) {
  TProcessorIdentity identity;
  identity.vendor = vendor;
  identity.family = family;
  identity.model = model;
  identity.coreType = coreType;
  return identity;
}

constexpr std::optional<int> Atom = IntelAtomCoreType, Core = IntelCoreCoreType;

TEST(FrontEnds, LookupByVendorFamilyModelAndCoreType) {
  struct TCase {
    TProcessorIdentity identity;
    const char* expected;  // empty for none
  };
  const TCase cases[] = {
      {Identity(AmdVendor, 0x17, 0x31), "Zen 2"},  // Rome
      {Identity(AmdVendor, 0x17, 0x71), "Zen 2"},  // Matisse
      {Identity(AmdVendor, 0x17, 0x08), ""},       // Zen+
      {Identity(AmdVendor, 0x19, 0x21), "Zen 3"},  // Vermeer
      {Identity(AmdVendor, 0x19, 0x44), "Zen 3"},  // Rembrandt
      {Identity(AmdVendor, 0x19, 0x61), "Zen 4"},  // Raphael
      {Identity(AmdVendor, 0x19, 0x11), "Zen 4"},  // Genoa
      {Identity(AmdVendor, 0x1A, 0x02), "Zen 5"},  // Turin, as this machine
      {Identity(AmdVendor, 0x1A, 0x44), "Zen 5"},  // Granite Ridge
      {Identity(AmdVendor, 0x1A, 0x24), "Zen 5"},  // Strix Point
      {Identity(AmdVendor, 0x1A, 0x50), ""},       // Zen 6
      {Identity(IntelVendor, 6, 0x7E), "Sunny Cove / Cypress Cove"},
      {Identity(IntelVendor, 6, 0xA7), "Sunny Cove / Cypress Cove"},
      {Identity(IntelVendor, 6, 0x8F), "Golden Cove / Raptor Cove"},  // not hybrid
      {Identity(IntelVendor, 6, 0x97, Core), "Golden Cove / Raptor Cove"},
      {Identity(IntelVendor, 6, 0xB7, Core), "Golden Cove / Raptor Cove"},
      {Identity(IntelVendor, 6, 0x97, Atom), "Gracemont"},
      {Identity(IntelVendor, 6, 0x97), ""},  // a hybrid model without its core type
      {Identity(IntelVendor, 6, 0xBE), "Gracemont"},
      {Identity(IntelVendor, 6, 0xC6, Core), "Lion Cove"},
      {Identity(IntelVendor, 6, 0xBD, Atom), "Skymont"},
      {Identity(IntelVendor, 0x1A, 0x02), ""},  // AMD's family and model, Intel's name
      {Identity("HygonGenuine", 0x18, 0x00), ""},
  };
  std::set<std::string> named;
  for (const TCase& c : cases) {
    const TKnownFrontEnd* frontEnd = KnownFrontEndOf(c.identity);
    EXPECT_EQ(frontEnd ? frontEnd->name : "", c.expected) << IdentityText(c.identity);
    EXPECT_EQ(MicroarchitectureOf(c.identity), c.expected) << IdentityText(c.identity);
    if (frontEnd) named.insert(frontEnd->name);
  }
  for (const TKnownFrontEnd& frontEnd : KnownFrontEnds()) {
    EXPECT_TRUE(named.count(frontEnd.name)) << frontEnd.name << " has no case above";
  }
}

TEST(FrontEnds, EveryGivenFigureCarriesItsSource) {
  for (const TKnownFrontEnd& row : KnownFrontEnds()) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(row.modelsSource.empty());
    EXPECT_FALSE(row.models.empty());
    for (const TModelRange& range : row.models) EXPECT_LE(range.first, range.last);
    const auto check = [](const auto& figure, const char* what) {
      EXPECT_GT(figure.value, 0) << what;
      EXPECT_FALSE(figure.source.empty()) << what;
    };
    if (row.opCache) check(row.opCache->entries, "op cache");
    if (row.l1iBytes) check(*row.l1iBytes, "L1i");
    for (const TBtbLevel& btb : row.btb) check(btb.entries, btb.name.c_str());
    if (row.l1ItlbEntries) check(*row.l1ItlbEntries, "L1 iTLB");
    if (row.l2ItlbEntries) check(*row.l2ItlbEntries, "L2 iTLB");
    if (row.takenJumpsPerCycle) check(*row.takenJumpsPerCycle, "taken jumps per cycle");
  }
}

TEST(FrontEnds, NoTwoRowsClaimOneProcessor) {
  for (const char* vendor : {AmdVendor, IntelVendor}) {
    for (const int family : {6, 0x17, 0x19, 0x1A}) {
      for (int model = 0; model <= 0xFF; ++model) {
        for (const std::optional<int> coreType : {std::optional<int>(), Atom, Core}) {
          int rows = 0;
          for (const TKnownFrontEnd& row : KnownFrontEnds()) {
            if (row.vendor != vendor || row.family != family) continue;
            for (const TModelRange& range : row.models) {
              if (model >= range.first && model <= range.last &&
                  (!range.coreType || range.coreType == coreType)) {
                ++rows;
                break;
              }
            }
          }
          EXPECT_LE(rows, 1) << vendor << " " << IdentityText(Identity(vendor, family, model));
        }
      }
    }
  }
}

TEST(FrontEnds, Zen5FiguresOurMeasurementsExpect) {
  const TKnownFrontEnd* zen5 = KnownFrontEndOf(Identity(AmdVendor, 0x1A, 0x02));
  ASSERT_NE(zen5, nullptr);
  ASSERT_TRUE(zen5->opCache && zen5->l1iBytes && zen5->l1ItlbEntries && zen5->l2ItlbEntries);
  EXPECT_EQ(zen5->opCache->entries.value, 6 * 1024);
  EXPECT_EQ(OpCacheUnitName(zen5->opCache->unit), "instructions");
  EXPECT_EQ(zen5->l1iBytes->value, 32u * 1024);
  EXPECT_EQ(zen5->l1ItlbEntries->value, 64);
  EXPECT_EQ(zen5->l2ItlbEntries->value, 2048);
}

}  // namespace
}  // namespace trellion
