#include "machine/each_kind.h"

#include <gtest/gtest.h>
#include <sched.h>

#include "machine/machine.h"
#include "tests/results/results_fixtures.h"

namespace trellion {
namespace {

std::string TwoKindXml() {
  return ReadFile(TRELLION_TEST_DATA "/two-kind-topology.xml");
}

// The two-kind machine with only the processors of `allowed` (a hwloc bitmap) open to this
// process.
std::string TwoKindXmlAllowing(const std::string& allowed) {
  std::string xml = TwoKindXml();
  const std::string all = "allowed_cpuset=\"0x000000ff\"";
  xml.replace(xml.find(all), all.size(), "allowed_cpuset=\"" + allowed + "\"");
  return xml;
}

// The two-kind machine with its little cores offline and its fast kind moved to processors 8-11,
// which hwloc does not list: no kind has a processor to run on.
std::string NoKindUsableXml() {
  std::string xml = ReadFile(TRELLION_TEST_DATA "/two-kind-little-cores-offline-topology.xml");
  const std::string fast = "<cpukind cpuset=\"0x0000000f\"";
  xml.replace(xml.find(fast), fast.size(), "<cpukind cpuset=\"0x00000f00\"");
  return xml;
}

std::string Describe(const std::vector<TCacheLevel>& caches) {
  std::string text;
  for (const TCacheLevel& cache : caches) {
    text += CacheName(cache) + " " + std::to_string(cache.bytes / 1024) + "K; ";
  }
  return text;
}

// hwloc orders the kinds by efficiency, not as the file lists them, and each keeps its names.
TEST(CoreKinds, ComeInOrderOfEfficiencyWithTheirNamesAndProcessors) {
  const TMachineTopology topology = TMachineTopology::FromXml(TwoKindXml());
  const std::vector<TMachineCoreKind> kinds = topology.CoreKinds();
  ASSERT_EQ(kinds.size(), 2u);
  EXPECT_EQ(CoreKindText(kinds[0].kind),
            "kind 1 of 2, IntelAtom (processors 4-7; efficiency rank 0, the most "
            "power-efficient; CoreType IntelAtom, FrequencyMaxMHz 3700)");
  EXPECT_EQ(kinds[0].firstUsable, 4);
  EXPECT_EQ(CoreKindText(kinds[1].kind),
            "kind 2 of 2, IntelCore (processors 0-3; efficiency rank 1, the fastest; CoreType "
            "IntelCore, FrequencyMaxMHz 5000)");
  EXPECT_EQ(kinds[1].firstUsable, 0);

  ASSERT_TRUE(topology.CoreKindOf(6).has_value());
  EXPECT_EQ(CoreKindName(*topology.CoreKindOf(6)), "kind 1 of 2, IntelAtom");
  EXPECT_EQ(CoreKindName(*topology.CoreKindOf(3)), "kind 2 of 2, IntelCore");
  EXPECT_FALSE(topology.CoreKindOf(8).has_value());
  EXPECT_FALSE(topology.CoreKindOf(-1).has_value());
  // Each kind has caches of its own.
  EXPECT_EQ(Describe(topology.CachesOf(4)), "L1i 64K; L1d 32K; L2 2048K; L3 12288K; ");
  EXPECT_EQ(Describe(topology.CachesOf(1)), "L1i 32K; L1d 48K; L2 1280K; L3 12288K; ");
}

TEST(CoreKinds, AMachineOfOneKindNamesNone) {
  const TMachineTopology saved =
      TMachineTopology::FromXml(ReadFile(TRELLION_TEST_DATA "/one-core-topology.xml"));
  EXPECT_TRUE(saved.CoreKinds().empty());
  EXPECT_FALSE(saved.CoreKindOf(0).has_value());
  const TMachineTopology thisMachine;
  EXPECT_LE(thisMachine.CoreKinds().size(), static_cast<std::size_t>(thisMachine.ProcessorCount()));
}

std::vector<int> Processors(const TEachKindPlan& plan) {
  std::vector<int> processors;
  for (const TPlannedRun& run : plan.runs) processors.push_back(run.processor.value_or(-1));
  return processors;
}

TEST(PlanEachKind, OneRunOnTheFirstUsableProcessorOfEachKindSkippingKindsWithoutOne) {
  const struct {
    const char* name;
    std::string xml;
    std::vector<int> processors;
    std::vector<std::string> kinds;  // of the runs
    std::string skipped;
  } rows[] = {
      {"BothKinds", TwoKindXml(), {4, 0}, {"kind 1 of 2, IntelAtom", "kind 2 of 2, IntelCore"}, ""},
      {"LittleCoresNotAllowed",
       TwoKindXmlAllowing("0x0000000f"),
       {0},
       {"kind 2 of 2, IntelCore"},
       "Skipped kind 1 of 2, IntelAtom (processors 4-7; "},
      {"LittleCoresOffline",
       ReadFile(TRELLION_TEST_DATA "/two-kind-little-cores-offline-topology.xml"),
       {0},
       {"kind 2 of 2, IntelCore"},
       "Skipped kind 1 of 2, IntelAtom (processors 4-7; "},
      {"FirstThreadOfEachKindNotAllowed",
       TwoKindXmlAllowing("0x000000ae"),
       {5, 1},
       {"kind 1 of 2, IntelAtom", "kind 2 of 2, IntelCore"},
       ""},
  };
  for (const auto& row : rows) {
    const TEachKindPlan plan = PlanEachKind(TMachineTopology::FromXml(row.xml));
    EXPECT_EQ(Processors(plan), row.processors) << row.name;
    std::vector<std::string> kinds;
    for (const TPlannedRun& run : plan.runs) {
      kinds.push_back(run.kind ? CoreKindName(*run.kind) : "none");
    }
    EXPECT_EQ(kinds, row.kinds) << row.name;
    const std::string skipped = SkippedKindsText(plan.skipped);
    EXPECT_EQ(skipped.rfind(row.skipped, 0), 0u) << row.name << ": " << skipped;
    EXPECT_EQ(skipped.empty(), row.skipped.empty()) << row.name;
    if (!skipped.empty()) {
      EXPECT_NE(skipped.find("its processors are all offline or outside those this process may "
                             "use.\n"),
                std::string::npos)
          << skipped;
    }
    EXPECT_TRUE(plan.note.empty()) << row.name;
  }
}

TEST(PlanEachKind, NoUsableProcessorOfAnyKindIsAnErrorNamingEveryKind) {
  try {
    PlanEachKind(TMachineTopology::FromXml(NoKindUsableXml()));
    ADD_FAILURE() << "planned runs without a usable processor";
  } catch (const std::runtime_error& error) {
    const std::string message = error.what();
    EXPECT_EQ(message.rfind("no kind of core has a processor that this process may use:\n"
                            "Skipped kind 1 of 2, IntelAtom",
                            0),
              0u)
        << message;
    EXPECT_NE(message.find("Skipped kind 2 of 2, IntelCore"), std::string::npos) << message;
  }
}

TEST(PlanEachKind, OneKindOrNoneKnownGivesOneRunOnTheFirstUsableProcessorAndSaysSo) {
  const TEachKindPlan saved = PlanEachKind(
      TMachineTopology::FromXml(ReadFile(TRELLION_TEST_DATA "/one-core-topology.xml")));
  EXPECT_EQ(Processors(saved), std::vector<int>{0});
  EXPECT_FALSE(saved.runs.front().kind.has_value());
  EXPECT_EQ(saved.note,
            "hwloc knows no kinds of core on this machine, so --cpu each-kind measures once, on "
            "processor 0");

  std::string oneKind = ReadFile(TRELLION_TEST_DATA "/cacheless-topology.xml");
  oneKind.replace(oneKind.find("</topology>"), std::string("</topology>").size(),
                  "<cpukind cpuset=\"0x00000003\" forced_efficiency=\"0\"/></topology>");
  const TMachineTopology alike = TMachineTopology::FromXml(oneKind);
  ASSERT_EQ(alike.CoreKinds().size(), 1u);
  EXPECT_FALSE(alike.CoreKindOf(1).has_value()) << "a kind is named only among several";
  const TEachKindPlan plan = PlanEachKind(alike);
  EXPECT_EQ(Processors(plan), std::vector<int>{0});
  EXPECT_EQ(plan.note,
            "this machine has one kind of core, so --cpu each-kind measures once, on processor 0");
}

// On this machine every run goes to a processor this process may use, of the run's kind; where
// there is one kind (as on the machine these tests were written on), to the first of them.
TEST(PlanEachKind, OnThisMachineEachRunGoesToAProcessorThisProcessMayUse) {
  const TMachineTopology thisMachine;
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  int first = 0;
  while (!CPU_ISSET(first, &allowed)) ++first;
  const TEachKindPlan plan = PlanEachKind(thisMachine);
  ASSERT_FALSE(plan.runs.empty());
  for (const TPlannedRun& run : plan.runs) {
    ASSERT_TRUE(run.processor.has_value());
    EXPECT_TRUE(CPU_ISSET(*run.processor, &allowed)) << *run.processor;
    const std::optional<TCoreKind> kind = thisMachine.CoreKindOf(*run.processor);
    EXPECT_EQ(kind ? CoreKindName(*kind) : "", run.kind ? CoreKindName(*run.kind) : "");
  }
  if (thisMachine.CoreKinds().size() < 2) {
    EXPECT_EQ(Processors(plan), std::vector<int>{first});
    EXPECT_NE(
        plan.note.find(", so --cpu each-kind measures once, on processor " + std::to_string(first)),
        std::string::npos)
        << plan.note;
  }
}

}  // namespace
}  // namespace trellion
