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

namespace {

std::string InfoValue(const TCoreKind& kind, const std::string& name) {
  for (const auto& [infoName, value] : kind.infos) {
    if (infoName == name) return value;
  }
  return "";
}

}  // namespace

std::string CoreKindName(const TCoreKind& kind) {
  const std::string coreType = InfoValue(kind, "CoreType");
  return "kind " + std::to_string(kind.index + 1) + " of " + std::to_string(kind.kinds) +
         (coreType.empty() ? "" : ", " + coreType);
}

std::string CoreKindText(const TCoreKind& kind) {
  const bool one = kind.processors.find_first_of(",-") == std::string::npos;
  std::string text =
      CoreKindName(kind) + (one ? " (processor " : " (processors ") + kind.processors + "; ";
  if (!kind.rank) {
    text += "efficiency unknown";
  } else {
    text += "efficiency rank " + std::to_string(*kind.rank);
    if (*kind.rank == 0) text += ", the most power-efficient";
    if (*kind.rank == kind.kinds - 1) text += ", the fastest";
  }
  for (std::size_t i = 0; i < kind.infos.size(); ++i) {
    text += (i == 0 ? "; " : ", ") + kind.infos[i].first + " " + kind.infos[i].second;
  }
  return text + ")";
}

const TKnownFrontEnd* KnownFrontEndOf(const TRunContext& context) {
  return context.identity ? KnownFrontEndOf(*context.identity) : nullptr;
}

}  // namespace trellion
