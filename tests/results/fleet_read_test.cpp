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
  Write("run.csv", "a CSV run is no report");
  Write("broken.json", "{\"context\":");
  Write("other.json", R"({"kind": "someone else's"})");
  Write("null.json", "null");
  Write("number.json", " 42\n");
  // A later Trellion's report, whether or not this one could read it.
  QJsonObject later = QJsonDocument::fromJson(QByteArray::fromStdString(Report({}))).object();
  QJsonObject context = later["context"].toObject();
  context["trellion_version"] = "1.10";
  later["context"] = context;
  Write("later-readable.json", QJsonDocument(later).toJson().toStdString());
  context["passes"] = "many";
  later["context"] = context;
  Write("later.json", QJsonDocument(later).toJson().toStdString());
  // The same from this version is broken, not later.
  context["trellion_version"] = "1.0";
  later["context"] = context;
  Write("same.json", QJsonDocument(later).toJson().toStdString());
  // A link to a report read already, and one that leads nowhere.
  std::filesystem::create_symlink(At("a.json"), At("link.json"));
  std::filesystem::create_symlink(At("gone.json"), At("dangling.json"));

  // The folder named twice, and a report in it named again: each report is read once.
  const TFleet fleet = Read({folder_.path(), folder_.filePath("missing.json"),
                             folder_.filePath("a.json"), folder_.path()});
  EXPECT_EQ(fleet.reports, 4);
  ASSERT_EQ(fleet.rows.size(), 5u);
  // In order of path.
  EXPECT_EQ(fleet.rows[0].host, "node-1");
  EXPECT_EQ(fleet.rows[1].host, "node-h");
  EXPECT_EQ(fleet.rows[2].host, "node-2");
  EXPECT_EQ(fleet.rows[3].coreKind, "kind 1 of 2, IntelAtom");
  EXPECT_EQ(fleet.rows[4].coreKind, "kind 2 of 2, IntelCore");
  EXPECT_EQ(fleet.rows[4].file, At("deeper/still/c.json"));

  const std::vector<std::pair<std::string, std::string>> skipped = {
      {"later-readable.json", "a report of Trellion 1.10, newer than this program (1.0)"},
      {"later.json", "a report of Trellion 1.10, newer than this program (1.0)"},
      {"null.json", "not a Trellion report (JSON, but not an object)"},
      {"number.json", "not a Trellion report (JSON, but not an object)"},
      {"other.json", "not a Trellion report (no context.trellion_version)"},
      {"run.csv", "a CSV run, which records nothing of its machine; fleet reads JSON reports"}};
  ASSERT_EQ(fleet.skipped.size(), skipped.size());
  for (std::size_t i = 0; i < skipped.size(); ++i) {
    EXPECT_EQ(fleet.skipped[i].file, At(skipped[i].first));
    EXPECT_EQ(fleet.skipped[i].reason, skipped[i].second);
  }

  ASSERT_EQ(fleet.failed.size(), 4u);
  EXPECT_EQ(fleet.failed[0].file, At("broken.json"));
  EXPECT_NE(fleet.failed[0].reason.find("not JSON"), std::string::npos) << fleet.failed[0].reason;
  EXPECT_EQ(fleet.failed[1].file, At("dangling.json"));
  EXPECT_EQ(fleet.failed[2].file, At("same.json"));
  EXPECT_NE(fleet.failed[2].reason.find("context.passes"), std::string::npos)
      << fleet.failed[2].reason;
  EXPECT_EQ(fleet.failed[3].file, At("missing.json"));

  // The link, the report named again and every report of the folder named twice.
  ASSERT_EQ(fleet.repeated.size(), 2u + 14u);
  EXPECT_EQ(fleet.repeated[0].file, At("link.json"));
  EXPECT_EQ(fleet.repeated[0].reason, "the same file as a report read already");
  EXPECT_EQ(fleet.repeated[1].file, At("a.json"));
}

// Copies of a run's report count once: the run's id says it is the same run.
TEST_F(FleetFolder, CountsARunOnceWhateverItsReportIsCalled) {
  TRunResults run = FleetRun({"node-1"});
  run.context->provenance = TRunProvenance{"run-1", "6.1", "", std::nullopt, "", {}, {}, {}};
  Write("a.json", JsonOf(run).toStdString());
  Write("copy/a.json", JsonOf(run).toStdString());
  run.context->provenance->runId = "run-2";
  Write("b.json", JsonOf(run).toStdString());
  const TFleet fleet = Read({folder_.path()});
  EXPECT_EQ(fleet.reports, 2);
  ASSERT_EQ(fleet.rows.size(), 2u);
  EXPECT_EQ(RunIdOf(fleet.rows[0]), "run-1");
  EXPECT_EQ(RunIdOf(fleet.rows[1]), "run-2");
  ASSERT_EQ(fleet.repeated.size(), 1u);
  EXPECT_EQ(fleet.repeated[0].file, At("copy/a.json"));
  EXPECT_EQ(fleet.repeated[0].reason, "run run-1 was read already");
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
