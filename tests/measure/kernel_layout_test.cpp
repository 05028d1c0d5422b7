#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "measure/kernel.h"

namespace trellion {
namespace {

constexpr std::uint32_t DataAddress = 0x12345000;

std::string hex(const std::uint8_t* bytes, std::size_t count) {
  std::string text;
  char byte[4];
  for (std::size_t i = 0; i < count; ++i) {
    std::snprintf(byte, sizeof byte, "%02X ", bytes[i]);
    text += byte;
  }
  return text;
}

std::string hex(const std::vector<std::uint8_t>& bytes) {
  return hex(bytes.data(), bytes.size());
}

std::vector<std::uint8_t> kernelFor(int pattern, std::int32_t memSize, int sample) {
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(memSize) + KernelSlack, 0xCC);
  WriteKernel(Patterns[pattern], memSize, sample, DataAddress, buffer);
  return buffer;
}

std::vector<std::uint8_t> slice(const std::vector<std::uint8_t>& bytes, std::size_t from,
                                std::size_t count) {
  return {bytes.begin() + from, bytes.begin() + from + count};
}

std::vector<std::uint8_t> tailFor(int bodySize) {
  const auto jump = static_cast<std::uint32_t>(-(bodySize + 7));
  return {0x49,
          0x0F,
          0x85,
          std::uint8_t(jump),
          std::uint8_t(jump >> 8),
          std::uint8_t(jump >> 16),
          std::uint8_t(jump >> 24),
          0x0F,
          0x31,
          0x5A,
          0x29,
          0xD0,
          0x89,
          0x44,
          0x24,
          0x1C,
          0x61,
          0xC3};
}

TEST(KernelLayout, EmptyBodyPutsTheTailRightBehindTheHead) {
  const auto kernel = kernelFor(0, 4096, 0);
  const std::vector<std::uint8_t> expected = {
      0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90,  // timed entry
      0x60, 0xB9, 0x0A, 0x00, 0x00, 0x00, 0xEB, 0x06,  // pushad; mov ecx, 10; jmp 22
      0x60, 0xB9, 0x01, 0x00, 0x00, 0x00,              // warm entry: pushad; mov ecx, 1
      0xBE, 0x00, 0x50, 0x34, 0x12, 0x89, 0xF7,        // mov esi, data; mov edi, esi
      0x0F, 0x31, 0x50,                                // rdtsc; push eax
      0x49, 0x0F, 0x85, 0xF9, 0xFF, 0xFF, 0xFF,        // dec ecx; jnz 32
      0x0F, 0x31, 0x5A, 0x29, 0xD0, 0x89, 0x44, 0x24, 0x1C, 0x61, 0xC3,
  };
  EXPECT_EQ(hex(slice(kernel, 0, expected.size())), hex(expected));
}

TEST(KernelLayout, LeaPatternAtSampleThree) {
  const auto kernel = kernelFor(2, 4096, 3);
  const std::vector<std::uint8_t> body = {0x8D, 0x04, 0x03, 0x8D, 0x1C, 0x19, 0x8D, 0x14,
                                          0x16, 0x8D, 0x34, 0x37, 0x8D, 0x3C, 0x2F, 0x8D,
                                          0x2C, 0x2C, 0x8D, 0x04, 0x03, 0x8D, 0x1C, 0x19};
  EXPECT_EQ(hex(slice(kernel, 32, 24)), hex(body));
  EXPECT_EQ(kernel[56], 0x49);  // DEC ECX
  EXPECT_EQ(hex(slice(kernel, 56, 18)), hex(tailFor(24)));
  EXPECT_EQ(
      static_cast<std::int32_t>(kernel[59] | kernel[60] << 8 | kernel[61] << 16 | kernel[62] << 24),
      -31);
}

struct LastBodyCase {
  const char* name;
  int pattern;
  std::int32_t memSize;
  int expectedBody;
};

class LastSampleBody : public testing::TestWithParam<LastBodyCase> {};

TEST_P(LastSampleBody, IsMemSizeInWholeInstructions) {
  const LastBodyCase& row = GetParam();
  const int body = sampleBodySize(kernelStep(row.memSize), Patterns[row.pattern].InstrLen, 512);
  EXPECT_EQ(body, row.expectedBody);
  const auto kernel = kernelFor(row.pattern, row.memSize, 512);
  EXPECT_EQ(hex(slice(kernel, 32 + body, 18)), hex(tailFor(body)));
}

INSTANTIATE_TEST_SUITE_P(Sizes, LastSampleBody,
                         testing::Values(LastBodyCase{"Lea4K", 2, 4096, 4095},
                                         LastBodyCase{"Add4K", 5, 4096, 4092},
                                         LastBodyCase{"Nop4K", 0, 4096, 4096},
                                         LastBodyCase{"Nop128K", 0, 131072, 131072},
                                         LastBodyCase{"Sub128K", 1, 131072, 131072},
                                         LastBodyCase{"Load128K", 3, 131072, 131072},
                                         LastBodyCase{"Lea128K", 2, 131072, 131070},
                                         LastBodyCase{"LoadDisp8128K", 4, 131072, 131070},
                                         LastBodyCase{"Add128K", 5, 131072, 131070},
                                         LastBodyCase{"Nop256K", 0, 262144, 262144},
                                         LastBodyCase{"Add256K", 5, 262144, 262140}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KernelLayout, BodySizesOfTheFirstSamples) {
  const int step = kernelStep(4096);
  EXPECT_EQ(step, 8);
  const int lea[] = {0, 6, 15, 24};
  const int add[] = {0, 6, 12, 24};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(sampleBodySize(step, 3, i), lea[i]) << "sample " << i;
    EXPECT_EQ(sampleBodySize(step, 6, i), add[i]) << "sample " << i;
  }
}

// Every sample's body is the first g bytes of the endless repetition of its pattern, even though
// the samples are built one after the other in one buffer.
TEST(KernelLayout, BodyRepeatsThePatternAtEverySample) {
  for (int k = 0; k < PatternCount; ++k) {
    const TInstrPattern& pattern = Patterns[k];
    const std::int32_t memSize = 8192;
    std::vector<std::uint8_t> buffer(memSize + KernelSlack);
    for (int sample : {0, 1, 2, 3, 7, 100, 255, 511, 512}) {
      WriteKernel(pattern, memSize, sample, DataAddress, buffer);
      const int body = sampleBodySize(kernelStep(memSize), pattern.InstrLen, sample);
      for (int t = 0; t < body; ++t) {
        ASSERT_EQ(buffer[32 + t], pattern.Code[t % pattern.Len])
            << "pattern " << k << " sample " << sample << " body byte " << t;
      }
      ASSERT_EQ(hex(slice(buffer, 32 + body, 18)), hex(tailFor(body)))
          << "pattern " << k << " sample " << sample;
    }
  }
}

// The buffer is exactly MemSize + 50 bytes; a write past it throws.
TEST(KernelLayout, NeverWritesPastTheUsableBytes) {
  for (int k = 0; k < PatternCount; ++k) {
    for (std::int32_t kb = 4; kb <= 256; ++kb) {
      const std::int32_t memSize = kb * 1024;
      std::vector<std::uint8_t> buffer(memSize + KernelSlack);
      ASSERT_NO_THROW(WriteKernel(Patterns[k], memSize, 512, DataAddress, buffer))
          << "pattern " << k << " at " << kb << " KB";
    }
  }
}

TEST(KernelLayout, TooSmallABufferIsAnError) {
  std::vector<std::uint8_t> buffer(4096 + KernelSlack - 1);
  EXPECT_THROW(WriteKernel(Patterns[0], 4096, 512, DataAddress, buffer), std::out_of_range);
}

}  // namespace
}  // namespace trellion
