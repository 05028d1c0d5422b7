#include "cli/summary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "measure/kernel.h"

namespace trellion {
namespace {

// A row costing `before` ticks per byte of body up to sample `bend` and `after` from there on,
// on a fixed loop overhead.
TTickSeries Row(std::int32_t memSize, int pattern, double before, double after, int bend) {
  TTickSeries row;
  const int step = kernelStep(memSize);
  const int bendBody = sampleBodySize(step, Patterns[pattern].InstrLen, bend);
  for (int i = 0; i < SampleCount; ++i) {
    const int body = sampleBodySize(step, Patterns[pattern].InstrLen, i);
    const double ticks =
        60 + before * std::min(body, bendBody) + after * std::max(body - bendBody, 0);
    row[i] = static_cast<std::uint32_t>(std::lround(ticks));
  }
  return row;
}

TEST(Summary, InstructionsPerTickCountTheTimedIterations) {
  // Ten iterations at 2.5 ticks per byte of one-byte instructions: 4 instructions per tick.
  EXPECT_DOUBLE_EQ(InstructionsPerTick(2.5, 1), 4.0);
  EXPECT_DOUBLE_EQ(InstructionsPerTick(2.5, 2), 2.0);
  EXPECT_EQ(InstructionsPerTick(0, 1), 0);
  EXPECT_EQ(InstructionsPerTick(-1, 1), 0);
}

TEST(Summary, ListsEachMeasuredPatternWithItsRatesAndSteps) {
  TSavedResults results;
  results.memSize = 128 * 1024;
  results.measured[0] = true;
  results.rows[0] = Row(results.memSize, 0, 2.5, 2.5, 0);
  results.measured[1] = true;
  results.rows[1] = Row(results.memSize, 1, 0.5, 2.0, 256);

  const std::string text = FormatSummary(results);
  EXPECT_NE(text.find("Memory size 128 KB (131072 bytes)"), std::string::npos) << text;
  EXPECT_NE(text.find("0 NOP (1 byte): IPC 4.00 at the smallest bodies, 4.00 at the largest\n"
                      "  no steps\n"),
            std::string::npos)
      << text;
  // Two-byte instructions at half a tick per byte: 10 instructions per tick, then 2.5 from
  // sample 256, a body of 64 KiB.
  EXPECT_NE(text.find("1 SUB reg,reg (2 bytes): IPC 10.00 at the smallest bodies, 2.50 at the "
                      "largest\n  step at 65536 bytes (64.0 KiB): IPC 10.00 -> 2.50\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("LEA"), std::string::npos) << "a pattern never measured is left out";
}

TEST(Summary, AnalysesTheSeriesOnItsBodySizes) {
  TSavedResults results;
  results.memSize = 4096;
  results.measured[5] = true;
  results.rows[5] = Row(results.memSize, 5, 1.0, 3.0, 300);
  const TStepAnalysis analysis = AnalyseSeries(results, 5);
  ASSERT_EQ(analysis.steps.size(), 1u);
  EXPECT_NEAR(analysis.steps[0].sample, 300, 2);
  // Pattern 5 has six-byte instructions: g(i) = 8i rounded down to a multiple of 6.
  EXPECT_EQ(analysis.steps[0].bodyBytes, sampleBodySize(8, 6, analysis.steps[0].sample));
  EXPECT_NEAR(analysis.steps[0].slopeBefore, 1.0, 0.02);
  EXPECT_NEAR(analysis.steps[0].slopeAfter, 3.0, 0.02);
}

TEST(Summary, NamesTheKernelFormsThatMeasured) {
  TSavedResults results;
  results.memSize = 4096;
  for (int k : {0, 3}) {
    results.measured[k] = true;
    results.rows[k] = Row(results.memSize, k, 1.0, 1.0, 0);
    results.forms[k] = TKernelFormId::X86_64;
  }
  std::string text = FormatSummary(results);
  EXPECT_EQ(text.substr(0, text.find('.')), "Memory size 4 KB (4096 bytes), x86-64 kernels");
  EXPECT_EQ(text.find("[x86-64 kernels]"), std::string::npos) << text;

  // Rows measured by different runs can differ; each then says which form measured it.
  results.forms[3] = TKernelFormId::Ia32;
  text = FormatSummary(results);
  EXPECT_EQ(text.substr(0, text.find('.')),
            "Memory size 4 KB (4096 bytes), IA-32 and x86-64 kernels");
  EXPECT_NE(text.find("\n0 NOP (1 byte) [x86-64 kernels]: "), std::string::npos) << text;
  EXPECT_NE(text.find("\n3 MOV load (2 bytes) [IA-32 kernels]: "), std::string::npos) << text;
}

}  // namespace
}  // namespace trellion
