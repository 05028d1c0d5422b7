#include "machine/machine.h"

#include <gtest/gtest.h>

#include "cli_test_support.h"
#include "results/report_text.h"

namespace trellion {
namespace {

std::string Describe(const std::vector<TCacheLevel>& caches) {
  std::string text;
  for (const TCacheLevel& cache : caches) {
    text += CacheName(cache) + " " + SizeText(cache.bytes) + "; ";
  }
  return text;
}

TEST(Machine, CachesOfAProcessorFromASavedTopologyInstructionCacheFirst) {
  const TMachineTopology topology =
      TMachineTopology::FromXml(ReadFile(TRELLION_TEST_DATA "/one-core-topology.xml"));
  EXPECT_EQ(topology.ProcessorCount(), 1);
  EXPECT_EQ(Describe(topology.CachesOf(0)), "L1i 32 KiB; L1d 48 KiB; L2 1280 KiB; L3 32 MiB; ");
  EXPECT_TRUE(topology.CachesOf(1).empty());
  EXPECT_TRUE(topology.CachesOf(-1).empty());
  EXPECT_THROW(TMachineTopology::FromXml("<topology"), std::runtime_error);
}

// Where the operating system lists no caches (as in some virtual machines), hwloc still asks the
// processor.
TEST(Machine, FindsThisProcessorsInstructionCache) {
  const TMachineTopology topology;
  EXPECT_GE(topology.ProcessorCount(), 1);
  const std::vector<TCacheLevel> caches = topology.CachesOf(CurrentProcessor());
  ASSERT_FALSE(caches.empty());
  EXPECT_EQ(caches.front().level, 1) << Describe(caches);
  EXPECT_EQ(caches.front().kind, TCacheKind::Instruction) << Describe(caches);
  EXPECT_GE(caches.front().bytes, 4096u) << Describe(caches);
  EXPECT_FALSE(ProcessorBrand().empty());
}

TEST(Machine, BindingToAProcessorThatIsNotThereSaysWhichAre) {
  const TMachineTopology topology;
  for (int cpu : {-1, 100000}) {
    try {
      topology.BindThisThreadTo(cpu);
      ADD_FAILURE() << "bound to processor " << cpu;
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find("is not available to this process (available: "),
                std::string::npos)
          << error.what();
    }
  }
}

}  // namespace
}  // namespace trellion
