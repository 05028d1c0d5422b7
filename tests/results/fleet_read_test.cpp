#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "fleet/fleet.h"
#include "reports/report_json.h"
#include "results/results_json.h"
#include "tests/results/fleet_fixtures.h"
#include "tests/results/results_fixtures.h"

namespace trellion {
namespace {

TEST(FleetVersions, CompareWholeNumbersBetweenDots) {
  struct {
    const char* a;
    const char* b;
    bool later;
  } const cases[] = {{"1.10", "1.9", true}, {"1.9", "1.10", false}, {"2", "1.99", true},
                     {"1.0", "1.0", false}, {"1.0.1", "1.0", true}, {"1.0", "1.0.0", false}};
  for (const auto& c : cases) EXPECT_EQ(IsLaterVersion(c.a, c.b), c.later) << c.a << " " << c.b;
}

class FleetFolder : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder_.isValid()); }

  std::string At(const std::string& name) const {
    return folder_.filePath(QString::fromStdString(name)).toStdString();
  }
  void Write(const std::string& name, const std::string& content) const {
    std::filesystem::create_directories(std::filesystem::path(At(name)).parent_path());
    WriteFile(At(name), content);
  }
  static std::string Report(const TFleetRunPlan& plan) {
    return JsonOf(FleetRun(plan)).toStdString();
  }
  TFleet Read(const std::vector<QString>& paths) const {
    std::istringstream in;
    return ReadFleet(paths, in, "1.0");
  }

  QTemporaryDir folder_;
};

TEST_F(FleetFolder, ReadsEveryJsonReportUnderAFolderAndListsWhatItCouldNot) {
  Write("a.json", Report({"node-1"}));
  Write("deeper/b.json", Report({"node-2"}));
  Write("deeper/.hidden.json", Report({"node-h"}));  // hidden files are reports too
  const std::vector<TRunResults> twoKinds = {FleetRun({"node-3", "Gamma", 8, 4, 0}),
                                             FleetRun({"node-3", "Gamma", 8, 4, 1})};
  Write("deeper/still/c.json", RunsJsonOf(twoKinds).toStdString());
  Write("notes.txt", "not a report, and not *.json");
  Write("broken.json", "{\"context\":");
  Write("other.json", R"({"kind": "someone else's"})");
  // A later Trellion's report with a member this one does not know the shape of.
  QJsonObject later = QJsonDocument::fromJson(QByteArray::fromStdString(Report({}))).object();
  QJsonObject context = later["context"].toObject();
  context["trellion_version"] = "1.10";
  context["passes"] = "many";
  later["context"] = context;
  Write("later.json", QJsonDocument(later).toJson().toStdString());
  // The same from this version is broken, not later.
  context["trellion_version"] = "1.0";
  later["context"] = context;
  Write("same.json", QJsonDocument(later).toJson().toStdString());

  const TFleet fleet = Read({folder_.path(), folder_.filePath("missing.json")});
  EXPECT_EQ(fleet.reports, 4);
  ASSERT_EQ(fleet.rows.size(), 5u);
  // In order of path.
  EXPECT_EQ(fleet.rows[0].host, "node-1");
  EXPECT_EQ(fleet.rows[1].host, "node-h");
  EXPECT_EQ(fleet.rows[2].host, "node-2");
  EXPECT_EQ(fleet.rows[3].coreKind, "kind 1 of 2, IntelAtom");
  EXPECT_EQ(fleet.rows[4].coreKind, "kind 2 of 2, IntelCore");
  EXPECT_EQ(fleet.rows[4].file, At("deeper/still/c.json"));

  ASSERT_EQ(fleet.skipped.size(), 2u);
  EXPECT_EQ(fleet.skipped[0].file, At("later.json"));
  EXPECT_EQ(fleet.skipped[0].reason, "a report of Trellion 1.10, newer than this program (1.0)");
  EXPECT_EQ(fleet.skipped[1].file, At("other.json"));
  EXPECT_EQ(fleet.skipped[1].reason, "not a Trellion report (no context.trellion_version)");

  ASSERT_EQ(fleet.failed.size(), 3u);
  EXPECT_EQ(fleet.failed[0].file, At("broken.json"));
  EXPECT_NE(fleet.failed[0].reason.find("not JSON"), std::string::npos) << fleet.failed[0].reason;
  EXPECT_EQ(fleet.failed[1].file, At("same.json"));
  EXPECT_NE(fleet.failed[1].reason.find("context.passes"), std::string::npos)
      << fleet.failed[1].reason;
  EXPECT_EQ(fleet.failed[2].file, At("missing.json"));
}

TEST_F(FleetFolder, ReadsAReportFromStandardInput) {
  std::istringstream in(Report({"piped"}));
  const TFleet fleet = ReadFleet({"-"}, in, "1.0");
  ASSERT_EQ(fleet.rows.size(), 1u);
  EXPECT_EQ(fleet.rows[0].host, "piped");
  EXPECT_EQ(fleet.rows[0].file, "standard input");
}

}  // namespace
}  // namespace trellion
