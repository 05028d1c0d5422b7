#include "cli/each_kind.h"

#include <QFileInfo>
#include <stdexcept>

namespace trellion {
namespace {

// A core type as a file name can hold it: letters, digits, '.', '_' and '-'; others become '_'.
std::string FileNamePart(const std::string& text) {
  std::string part = text;
  for (char& c : part) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_' || c == '-';
    if (!plain) c = '_';
  }
  return part;
}

std::string KindSuffix(const TCoreKind& kind) {
  std::string suffix = "-kind" + std::to_string(kind.index + 1);
  for (const auto& [name, value] : kind.infos) {
    if (name == "CoreType" && !value.empty()) suffix += "-" + FileNamePart(value);
  }
  return suffix;
}

}  // namespace

TEachKindPlan PlanEachKind(const TMachineTopology& topology) {
  const std::vector<TMachineCoreKind> kinds = topology.CoreKinds();
  TEachKindPlan plan;
  if (kinds.size() < 2) {
    const int processor = topology.FirstUsableProcessor();
    plan.runs.push_back({processor, std::nullopt});
    plan.note = std::string(kinds.empty() ? "hwloc knows no kinds of core on this machine"
                                          : "this machine has one kind of core") +
                ", so --cpu each-kind measures once, on processor " + std::to_string(processor);
    return plan;
  }
  for (const TMachineCoreKind& kind : kinds) {
    if (kind.firstUsable) {
      plan.runs.push_back({kind.firstUsable, kind.kind});
    } else {
      plan.skipped.push_back(kind.kind);
    }
  }
  if (plan.runs.empty()) {
    throw std::runtime_error("no kind of core has a processor that this process may use:\n" +
                             SkippedKindsText(plan.skipped));
  }
  return plan;
}

std::string SkippedKindsText(const std::vector<TCoreKind>& skipped) {
  std::string text;
  for (const TCoreKind& kind : skipped) {
    text += "Skipped " + CoreKindText(kind) +
            ": its processors are all offline or outside those this process may use.\n";
  }
  return text;
}

std::vector<QString> PerRunPaths(const QString& path,
                                 const std::vector<std::optional<TCoreKind>>& kinds) {
  if (kinds.size() == 1) return {path};
  const QFileInfo file(path);
  const QString suffix = file.suffix();
  const QString stem = suffix.isEmpty() ? path : path.left(path.size() - suffix.size() - 1);
  std::vector<QString> paths;
  for (std::size_t r = 0; r < kinds.size(); ++r) {
    const std::string part = kinds[r] ? KindSuffix(*kinds[r]) : "-run" + std::to_string(r + 1);
    paths.push_back(stem + QString::fromStdString(part) + (suffix.isEmpty() ? "" : "." + suffix));
  }
  return paths;
}

}  // namespace trellion
