#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace trellion {

// Where Linux describes the caches of the first processor, one folder index0, index1, ... per
// cache.
inline const std::filesystem::path Cpu0CacheFolder = "/sys/devices/system/cpu/cpu0/cache";

struct TCacheLevel {
  int level = 0;
  std::string type;         // "Data", "Instruction", "Unified"
  std::uint64_t bytes = 0;  // 0 when the size is not given or not understood
};

// The caches described under `folder`, in index order. Empty when the folder does not exist.
// Entries without a level are left out.
std::vector<TCacheLevel> ReadCacheLevels(const std::filesystem::path& folder);

// "32 KiB", "1280 KiB", "32 MiB".
std::string FormatCacheSize(std::uint64_t bytes);

}  // namespace trellion
