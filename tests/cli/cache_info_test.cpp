#include "cli/cache_info.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

#include "cli/summary.h"

namespace trellion {
namespace {

void WriteCache(const std::filesystem::path& folder, const std::string& level,
                const std::string& type, const std::string& size) {
  std::filesystem::create_directories(folder);
  if (!level.empty()) std::ofstream(folder / "level") << level << '\n';
  if (!type.empty()) std::ofstream(folder / "type") << type << '\n';
  if (!size.empty()) std::ofstream(folder / "size") << size << '\n';
}

TEST(CacheInfo, ReadsEveryIndexInNumericOrderAndSkipsWhatIsNoCache) {
  QTemporaryDir temporary;
  ASSERT_TRUE(temporary.isValid());
  const std::filesystem::path folder = temporary.path().toStdString();
  WriteCache(folder / "index0", "1", "Data", "48K");
  WriteCache(folder / "index1", "1", "Instruction", "32K");
  WriteCache(folder / "index2", "2", "Unified", "1280K");
  WriteCache(folder / "index10", "3", "Unified", "32M");
  WriteCache(folder / "index3", "3", "", "weird");
  WriteCache(folder / "index4", "", "Data", "8K");   // no level: left out
  WriteCache(folder / "uevent", "1", "Data", "1K");  // not an index folder

  const std::vector<TCacheLevel> caches = ReadCacheLevels(folder);
  ASSERT_EQ(caches.size(), 5u);
  EXPECT_EQ(caches[0].level, 1);
  EXPECT_EQ(caches[0].type, "Data");
  EXPECT_EQ(caches[0].bytes, 48u * 1024);
  EXPECT_EQ(caches[1].type, "Instruction");
  EXPECT_EQ(caches[2].bytes, 1280u * 1024);
  EXPECT_EQ(caches[3].level, 3);
  EXPECT_EQ(caches[3].bytes, 0u);
  EXPECT_EQ(caches[4].bytes, 32u * 1024 * 1024);

  const std::string report = FormatCacheLevels(caches);
  EXPECT_NE(report.find("L1 Data: 48 KiB"), std::string::npos) << report;
  EXPECT_NE(report.find("L2 Unified: 1280 KiB"), std::string::npos) << report;
  EXPECT_NE(report.find("L3 unknown type: size unknown"), std::string::npos) << report;
  EXPECT_NE(report.find("L3 Unified: 32 MiB"), std::string::npos) << report;
}

TEST(CacheInfo, AMissingFolderReportsNoCaches) {
  EXPECT_TRUE(ReadCacheLevels("/nonexistent/trellion/cache").empty());
  EXPECT_EQ(FormatCacheLevels({}), "Caches: none reported by this system.\n");
}

TEST(CacheInfo, SizesReadInTheLargestWholeUnit) {
  EXPECT_EQ(FormatCacheSize(32 * 1024), "32 KiB");
  EXPECT_EQ(FormatCacheSize(1536 * 1024), "1536 KiB");
  EXPECT_EQ(FormatCacheSize(2 * 1024 * 1024), "2 MiB");
  EXPECT_EQ(FormatCacheSize(1000), "1000 bytes");
}

}  // namespace
}  // namespace trellion
