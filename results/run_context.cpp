#include "results/run_context.h"

namespace trellion {

std::string CacheName(const TCacheLevel& cache) {
  const std::string name = "L" + std::to_string(cache.level);
  switch (cache.kind) {
    case TCacheKind::Instruction:
      return name + "i";
    case TCacheKind::Data:
      return name + "d";
    case TCacheKind::Unified:
      break;
  }
  return name;
}

std::string CacheKindName(TCacheKind kind) {
  switch (kind) {
    case TCacheKind::Instruction:
      return "Instruction";
    case TCacheKind::Data:
      return "Data";
    case TCacheKind::Unified:
      break;
  }
  return "Unified";
}

std::optional<TCacheKind> CacheKindNamed(std::string_view name) {
  for (TCacheKind kind : {TCacheKind::Data, TCacheKind::Instruction, TCacheKind::Unified}) {
    if (CacheKindName(kind) == name) return kind;
  }
  return std::nullopt;
}

}  // namespace trellion
