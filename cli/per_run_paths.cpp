#include "cli/per_run_paths.h"

#include <QFileInfo>
#include <string>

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
