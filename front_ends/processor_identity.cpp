#include "front_ends/processor_identity.h"

#include <cstdio>

namespace trellion {

std::string IdentityText(const TProcessorIdentity& identity) {
  char text[64];
  std::snprintf(text, sizeof text, "family 0x%X model 0x%02X stepping %d", identity.family,
                identity.model, identity.stepping);
  return text;
}

std::uint64_t TlbReach(const TTlbLevel& tlb) {
  return static_cast<std::uint64_t>(tlb.entries) * tlb.pageBytes;
}

std::string TlbName(const TTlbLevel& tlb) {
  const std::string level = "L" + std::to_string(tlb.level) + " ";
  switch (tlb.kind) {
    case TCacheKind::Instruction:
      return level + "iTLB";
    case TCacheKind::Data:
      return level + "dTLB";
    case TCacheKind::Unified:
      break;
  }
  return level + "TLB";
}

}  // namespace trellion
