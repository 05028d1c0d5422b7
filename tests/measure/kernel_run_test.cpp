#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <sstream>
#include <string>

#include "measure/executable_memory.h"
#include "measure/ia32_gate.h"
#include "measure/kernel.h"

namespace trellion {
namespace {

class RealKernels : public testing::Test {
 protected:
  void SetUp() override {
    if (!Ia32Supported()) GTEST_SKIP() << "this system cannot run 32-bit code";
    saved_ = MemSize;
  }
  void TearDown() override { MemSize = saved_; }

 private:
  std::int32_t saved_ = 4096;
};

TTickSeries measure(int pattern, std::int32_t memSize) {
  MemSize = memSize;
  TTickSeries ticks{};
  MeasurePass(Patterns[pattern].Code, Patterns[pattern].InstrLen, Patterns[pattern].Len, ticks);
  return ticks;
}

TEST_F(RealKernels, EverySampleOfEveryPatternGetsACount) {
  for (std::int32_t memSize : {4096, 262144}) {
    for (int k = 0; k < PatternCount; ++k) {
      const TTickSeries ticks = measure(k, memSize);
      for (int i = 0; i < SampleCount; ++i) {
        ASSERT_GT(ticks[i], 0u) << "pattern " << k << " sample " << i << " at " << memSize;
      }
    }
  }
}

// Needs a real time-stamp counter: under an emulator, ticks follow translation work, not code.
TEST_F(RealKernels, CountsGrowWithTheBody) {
  for (std::int32_t memSize : {4096, 262144}) {
    for (int k = 0; k < PatternCount; ++k) {
      const TTickSeries ticks = measure(k, memSize);
      // Ten passes over thousands of instructions against ten bare DEC/JNZ pairs.
      EXPECT_GT(ticks[512], 4 * ticks[0]) << "pattern " << k << " at " << memSize;
      EXPECT_GT(ticks[512], ticks[64]) << "pattern " << k << " at " << memSize;
    }
  }
}

// The gate must hand back a caller whose locals, callee-saved registers and stack survive the
// switch to 32-bit code and back, thousands of times over.
TEST_F(RealKernels, CallerStateSurvivesThousandsOfCalls) {
  MemSize = 4096;
  std::array<std::uint64_t, 64> before{};
  for (std::size_t i = 0; i < before.size(); ++i) before[i] = 0x9E3779B97F4A7C15ull * (i + 1);
  volatile std::uint64_t guard = 0xFEEDFACECAFEBEEFull;
  std::uint64_t running = 1;
  for (int round = 0; round < 8; ++round) {
    TTickSeries ticks{};
    MeasurePass(Patterns[round % PatternCount].Code, Patterns[round % PatternCount].InstrLen,
                Patterns[round % PatternCount].Len, ticks);
    for (std::size_t i = 0; i < before.size(); ++i) running = running * 31 + before[i];
  }
  std::uint64_t expected = 1;
  for (int round = 0; round < 8; ++round) {
    for (std::size_t i = 0; i < before.size(); ++i) expected = expected * 31 + before[i];
  }
  EXPECT_EQ(running, expected);
  EXPECT_EQ(guard, 0xFEEDFACECAFEBEEFull);
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(before[i], 0x9E3779B97F4A7C15ull * (i + 1));
  }
}

TEST(Ia32Probe, ANonCodeSelectorIsReportedUnsupported) {
  // 0x2B is the user data segment: a far call through it faults, in the probe's child only.
  EXPECT_FALSE(ProbeIa32Support(0x2B));
}

TEST(Ia32Probe, UnsupportedSystemGetsAClearMessage) {
  OverrideIa32SupportForTesting(false);
  TTickSeries ticks{};
  try {
    MeasurePass(Patterns[0].Code, Patterns[0].InstrLen, Patterns[0].Len, ticks);
    ADD_FAILURE() << "MeasurePass ran without 32-bit support";
  } catch (const Ia32Unsupported& error) {
    EXPECT_NE(std::string(error.what()).find("cannot run 32-bit x86 code"), std::string::npos)
        << error.what();
  }
  OverrideIa32SupportForTesting(std::nullopt);
}

TEST(CodeMemory, ExhaustionSaysMemoryRanOut) {
  const std::size_t huge = std::size_t{1} << 40;  // more than the low 2 GiB can hold
  for (auto allocate : {+[](std::size_t size) { DualMappedCode code(size); },
                        +[](std::size_t size) { LowMemory memory(size); }}) {
    try {
      allocate(huge);
      ADD_FAILURE() << "a 1 TiB low mapping succeeded";
    } catch (const OutOfMemory& error) {
      EXPECT_NE(std::string(error.what()).find("Out of memory"), std::string::npos);
    }
  }
}

TEST(CodeMemory, ViewsShareThePagesAndTheExecutableOneIsLow) {
  DualMappedCode code(5000);
  ASSERT_EQ(code.writable().size(), 8192u);
  EXPECT_EQ(code.executableAddress() % PageSize, 0u);
  code.writable()[4097] = 0xC3;
  const auto* executable =
      reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(code.executableAddress()));
  EXPECT_EQ(executable[4097], 0xC3);
}

TEST(CodeMemory, NoMappingIsWritableAndExecutable) {
  DualMappedCode code(PageSize);
  Ia32Gate gate;
  std::ifstream maps("/proc/self/maps");
  std::string line;
  int lines = 0;
  while (std::getline(maps, line)) {
    ++lines;
    std::istringstream fields(line);
    std::string range, permissions;
    fields >> range >> permissions;
    EXPECT_FALSE(permissions.find('w') != std::string::npos &&
                 permissions.find('x') != std::string::npos)
        << line;
  }
  EXPECT_GT(lines, 0);
}

}  // namespace
}  // namespace trellion
