#include "cli/cache_info.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <optional>
#include <system_error>

namespace trellion {
namespace {

std::optional<std::string> ReadLine(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  return line;
}

// Sizes read like "48K" or "32M"; a bare number is bytes.
std::uint64_t ParseSize(const std::string& text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return 0;
  const std::string unit(end, text.data() + text.size());
  if (unit.empty()) return value;
  if (unit == "K") return value << 10;
  if (unit == "M") return value << 20;
  if (unit == "G") return value << 30;
  return 0;
}

// The number in "index12", or nothing for any other name.
std::optional<int> IndexNumber(const std::string& name) {
  const std::string prefix = "index";
  if (name.rfind(prefix, 0) != 0 || name.size() == prefix.size()) return std::nullopt;
  int number = 0;
  const char* first = name.data() + prefix.size();
  const char* last = name.data() + name.size();
  const auto [end, error] = std::from_chars(first, last, number);
  if (error != std::errc() || end != last) return std::nullopt;
  return number;
}

}  // namespace

std::vector<TCacheLevel> ReadCacheLevels(const std::filesystem::path& folder) {
  std::error_code error;
  std::vector<std::pair<int, TCacheLevel>> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::optional<int> index = IndexNumber(entry.path().filename().string());
    if (!index) continue;
    const std::optional<std::string> level = ReadLine(entry.path() / "level");
    TCacheLevel cache;
    if (!level || std::from_chars(level->data(), level->data() + level->size(), cache.level).ec !=
                      std::errc()) {
      continue;
    }
    cache.type = ReadLine(entry.path() / "type").value_or("unknown type");
    cache.bytes = ParseSize(ReadLine(entry.path() / "size").value_or(""));
    found.emplace_back(*index, cache);
  }
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<TCacheLevel> levels;
  for (const auto& [index, cache] : found) levels.push_back(cache);
  return levels;
}

std::string FormatCacheSize(std::uint64_t bytes) {
  constexpr std::uint64_t KiB = 1024, MiB = 1024 * KiB;
  if (bytes >= MiB && bytes % MiB == 0) return std::to_string(bytes / MiB) + " MiB";
  if (bytes % KiB == 0) return std::to_string(bytes / KiB) + " KiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace trellion
