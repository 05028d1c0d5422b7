#include "cli/per_run_paths.h"

#include <gtest/gtest.h>

namespace trellion {
namespace {

TEST(PerRunPaths, NameEachRunsFileAfterItsKind) {
  TCoreKind atom{0, 2, 0, "4-7", {{"CoreType", "IntelAtom"}}};
  TCoreKind unnamed{1, 2, std::nullopt, "0-3", {{"FrequencyMaxMHz", "5000"}}};
  TCoreKind odd{1, 3, 1, "2", {{"CoreType", "big core/2"}}};
  const struct {
    QString path;
    std::vector<std::optional<TCoreKind>> kinds;
    std::vector<QString> paths;
  } rows[] = {
      {"graph.png", {atom}, {"graph.png"}},
      {"out/graph.png", {atom, unnamed}, {"out/graph-kind1-IntelAtom.png", "out/graph-kind2.png"}},
      {"a.b/run", {odd, std::nullopt}, {"a.b/run-kind2-big_core_2", "a.b/run-run2"}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(PerRunPaths(row.path, row.kinds), row.paths) << row.path.toStdString();
  }
}

}  // namespace
}  // namespace trellion
