#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "measure/kernel.h"
#include "measure/run.h"

namespace trellion {
namespace {

constexpr std::uint32_t DataAddress = 0x12345000;
constexpr std::uint8_t Unwritten = 0xEE;

std::string hex(const std::uint8_t* bytes, std::size_t count) {
  std::string text;
  char byte[4];
  for (std::size_t i = 0; i < count; ++i) {
    std::snprintf(byte, sizeof byte, i ? " %02X" : "%02X", bytes[i]);
    text += byte;
  }
  return text;
}

std::vector<std::uint8_t> kernelFor(const TKernelForm& form, int pattern, std::int32_t memSize,
                                    int sample) {
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(memSize) + form.Slack(), Unwritten);
  WriteKernel(Patterns[pattern], memSize, sample, DataAddress, buffer, form);
  return buffer;
}

std::string hexSlice(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t count) {
  return hex(bytes.data() + from, count);
}

// Counts the hex digit pairs of `text`.
std::size_t byteCount(const std::string& text) {
  return (text.size() + 1) / 3;
}

std::string tailFor(const TKernelForm& form, int bodySize) {
  // The jump goes back to offset 32 from the end of the JNZ.
  char jump[16];
  const auto distance = static_cast<std::uint32_t>(-(bodySize + form.jumpEndAt));
  std::snprintf(jump, sizeof jump, "%02X %02X %02X %02X", distance & 0xFF, (distance >> 8) & 0xFF,
                (distance >> 16) & 0xFF, distance >> 24);
  if (form.id == TKernelFormId::Ia32) {
    return "49 0F 85 " + std::string(jump) + " 0F 31 5A 29 D0 89 44 24 1C 61 C3";
  }
  return "FF C9 0F 85 " + std::string(jump) + " 0F 31 5A 29 D0 5D 5B C3 CC CC";
}

TEST(KernelLayout, HeadsOfBothForms) {
  // The data address 12345000h sits at offset 23 in both forms, little-endian.
  EXPECT_EQ(hexSlice(kernelFor(Ia32Kernels, 0, 4096, 0), 0, 32),
            "90 90 90 90 90 90 90 90 "  // timed entry
            "60 B9 0A 00 00 00 EB 06 "  // pushad; mov ecx, 10; jmp 22
            "60 B9 01 00 00 00 "        // warm entry 16: pushad; mov ecx, 1
            "BE 00 50 34 12 89 F7 "     // mov esi, data; mov edi, esi
            "0F 31 50");                // rdtsc; push eax
  EXPECT_EQ(hexSlice(kernelFor(X86_64Kernels, 0, 4096, 0), 0, 32),
            "90 90 90 90 90 90 90 90 "  // timed entry
            "B9 0A 00 00 00 EB 05 "     // mov ecx, 10; jmp 20
            "B9 01 00 00 00 "           // warm entry 15: mov ecx, 1
            "53 55 "                    // push rbx; push rbp
            "BE 00 50 34 12 89 F7 "     // mov esi, data; mov edi, esi
            "0F 31 50");                // rdtsc; push rax
  EXPECT_EQ(Ia32Kernels.warmEntry, 16);
  EXPECT_EQ(X86_64Kernels.warmEntry, 15);
}

TEST(KernelLayout, EmptyBodyPutsTheTailRightBehindTheHead) {
  // The jump back lands on its own DEC: -7 and -8 bytes from the end of the JNZ.
  EXPECT_EQ(hexSlice(kernelFor(Ia32Kernels, 0, 4096, 0), 32, 20),
            "49 0F 85 F9 FF FF FF 0F 31 5A 29 D0 89 44 24 1C 61 C3 EE EE");
  EXPECT_EQ(hexSlice(kernelFor(X86_64Kernels, 0, 4096, 0), 32, 20),
            "FF C9 0F 85 F8 FF FF FF 0F 31 5A 29 D0 5D 5B C3 CC CC EE EE");
}

struct TBytesRow {
  const char* name;
  const TKernelForm* form;
  int pattern;
  std::int32_t memSize;
  int sample;
  // From offset 32: the body, the tail, and two bytes behind it that nothing wrote.
  const char* expected;
};

class KernelBytes : public testing::TestWithParam<TBytesRow> {};

TEST_P(KernelBytes, MatchTheHandWrittenBytes) {
  const TBytesRow& row = GetParam();
  const std::string expected = row.expected;
  const auto kernel = kernelFor(*row.form, row.pattern, row.memSize, row.sample);
  EXPECT_EQ(hexSlice(kernel, 32, byteCount(expected)), expected);
}

// At 4 KB the step is 8 bytes. Each body holds one whole copy of its pattern and part of the next.
INSTANTIATE_TEST_SUITE_P(
    Patterns, KernelBytes,
    testing::Values(
        TBytesRow{"Ia32Nop", &Ia32Kernels, 0, 4096, 2,
                  "90 90 90 90 90 90 90 90 90 90 90 90 90 90 90 90 "
                  "49 0F 85 E9 FF FF FF 0F 31 5A 29 D0 89 44 24 1C 61 C3 EE EE"},
        TBytesRow{"Ia32Sub", &Ia32Kernels, 1, 4096, 2,
                  "29 D8 29 CB 29 F2 29 FE 29 EF 29 E5 29 D8 29 CB "
                  "49 0F 85 E9 FF FF FF 0F 31 5A 29 D0 89 44 24 1C 61 C3 EE EE"},
        TBytesRow{"Ia32Lea", &Ia32Kernels, 2, 4096, 3,
                  "8D 04 03 8D 1C 19 8D 14 16 8D 34 37 8D 3C 2F 8D 2C 2C 8D 04 03 8D 1C 19 "
                  "49 0F 85 E1 FF FF FF 0F 31 5A 29 D0 89 44 24 1C 61 C3 EE EE"},
        TBytesRow{"Ia32Load", &Ia32Kernels, 3, 4096, 2,
                  "8B 06 8B 1E 8B 2E 8B 16 8B 06 8B 1E 8B 2E 8B 16 "
                  "49 0F 85 E9 FF FF FF 0F 31 5A 29 D0 89 44 24 1C 61 C3 EE EE"},
        TBytesRow{"Ia32LoadDisp8", &Ia32Kernels, 4, 4096, 2,
                  "8B 46 00 8B 5E 04 8B 6E 08 8B 56 0C 8B 46 00 "
                  "49 0F 85 EA FF FF FF 0F 31 5A 29 D0 89 44 24 1C 61 C3 EE EE"},
        TBytesRow{"Ia32AddDisp32", &Ia32Kernels, 5, 4096, 4,
                  "03 86 00 00 00 00 03 9E 04 00 00 00 03 AE 08 00 00 00 03 96 0C 00 00 00 "
                  "03 86 00 00 00 00 "
                  "49 0F 85 DB FF FF FF 0F 31 5A 29 D0 89 44 24 1C 61 C3 EE EE"},
        TBytesRow{"X86_64Nop", &X86_64Kernels, 0, 4096, 2,
                  "90 90 90 90 90 90 90 90 90 90 90 90 90 90 90 90 "
                  "FF C9 0F 85 E8 FF FF FF 0F 31 5A 29 D0 5D 5B C3 CC CC EE EE"},
        TBytesRow{"X86_64Sub", &X86_64Kernels, 1, 4096, 2,
                  "29 D8 29 CB 29 F2 29 FE 29 EF 29 E5 29 D8 29 CB "
                  "FF C9 0F 85 E8 FF FF FF 0F 31 5A 29 D0 5D 5B C3 CC CC EE EE"},
        TBytesRow{"X86_64Lea", &X86_64Kernels, 2, 4096, 3,
                  "8D 04 03 8D 1C 19 8D 14 16 8D 34 37 8D 3C 2F 8D 2C 2C 8D 04 03 8D 1C 19 "
                  "FF C9 0F 85 E0 FF FF FF 0F 31 5A 29 D0 5D 5B C3 CC CC EE EE"},
        TBytesRow{"X86_64Load", &X86_64Kernels, 3, 4096, 2,
                  "8B 06 8B 1E 8B 2E 8B 16 8B 06 8B 1E 8B 2E 8B 16 "
                  "FF C9 0F 85 E8 FF FF FF 0F 31 5A 29 D0 5D 5B C3 CC CC EE EE"},
        TBytesRow{"X86_64LoadDisp8", &X86_64Kernels, 4, 4096, 2,
                  "8B 46 00 8B 5E 04 8B 6E 08 8B 56 0C 8B 46 00 "
                  "FF C9 0F 85 E9 FF FF FF 0F 31 5A 29 D0 5D 5B C3 CC CC EE EE"},
        TBytesRow{"X86_64AddDisp32", &X86_64Kernels, 5, 4096, 4,
                  "03 86 00 00 00 00 03 9E 04 00 00 00 03 AE 08 00 00 00 03 96 0C 00 00 00 "
                  "03 86 00 00 00 00 "
                  "FF C9 0F 85 DA FF FF FF 0F 31 5A 29 D0 5D 5B C3 CC CC EE EE"}),
    [](const auto& info) { return std::string(info.param.name); });

struct LastBodyCase {
  const char* name;
  int pattern;
  std::int32_t memSize;
  int expectedBody;
};

class LastSampleBody : public testing::TestWithParam<LastBodyCase> {};

TEST_P(LastSampleBody, IsMemSizeInWholeInstructions) {
  const LastBodyCase& row = GetParam();
  const int body = LinearSweep(row.memSize, Patterns[row.pattern])[512].bodyBytes;
  EXPECT_EQ(body, row.expectedBody);
  for (const TKernelForm* form : AllKernelForms()) {
    const auto kernel = kernelFor(*form, row.pattern, row.memSize, 512);
    EXPECT_EQ(hexSlice(kernel, 32 + body, form->tail.size()), tailFor(*form, body)) << form->name;
  }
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
  EXPECT_EQ(KernelStep(4096), 8);
  const TSweep lea = LinearSweep(4096, Patterns[2]);
  const TSweep add = LinearSweep(4096, Patterns[5]);
  ASSERT_EQ(lea.size(), std::size_t{SampleCount});
  const TSweepSample leaFirst[] = {{0, 0}, {6, 2}, {15, 5}, {24, 8}};
  const TSweepSample addFirst[] = {{0, 0}, {6, 1}, {12, 2}, {24, 4}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(lea[i], leaFirst[i]) << "sample " << i;
    EXPECT_EQ(add[i], addFirst[i]) << "sample " << i;
  }
}

// Every sample's body is the first g bytes of the endless repetition of its pattern, even though
// the samples are built one after the other in one buffer.
TEST(KernelLayout, BodyRepeatsThePatternAtEverySample) {
  for (const TKernelForm* form : AllKernelForms()) {
    for (int k = 0; k < PatternCount; ++k) {
      const TInstrPattern& pattern = Patterns[k];
      const std::int32_t memSize = 8192;
      std::vector<std::uint8_t> buffer(memSize + form->Slack());
      for (int sample : {0, 1, 2, 3, 7, 100, 255, 511, 512}) {
        WriteKernel(pattern, memSize, sample, DataAddress, buffer, *form);
        const int body = LinearSweep(memSize, pattern)[sample].bodyBytes;
        for (int t = 0; t < body; ++t) {
          ASSERT_EQ(buffer[32 + t], pattern.Code[t % pattern.Len])
              << form->name << " pattern " << k << " sample " << sample << " body byte " << t;
        }
        ASSERT_EQ(hex(buffer.data() + 32 + body, form->tail.size()), tailFor(*form, body))
            << form->name << " pattern " << k << " sample " << sample;
      }
    }
  }
}

// A pattern copy that runs into the tail's place reaches no further than the tail's end, so the
// buffer of MemSize + slack bytes holds every kernel; a write past it would throw.
TEST(KernelLayout, NeverWritesPastTheUsableBytes) {
  for (const TKernelForm* form : AllKernelForms()) {
    EXPECT_EQ(form->Slack(), 50) << form->name;
    for (int k = 0; k < PatternCount; ++k) {
      EXPECT_LE(Patterns[k].Len - Patterns[k].InstrLen, static_cast<int>(form->tail.size()))
          << form->name << " pattern " << k;
      for (std::int32_t kb = 4; kb <= 256; ++kb) {
        const std::int32_t memSize = kb * 1024;
        std::vector<std::uint8_t> buffer(memSize + form->Slack());
        ASSERT_NO_THROW(WriteKernel(Patterns[k], memSize, 512, DataAddress, buffer, *form))
            << form->name << " pattern " << k << " at " << kb << " KB";
      }
    }
  }
}

TEST(KernelLayout, TooSmallABufferIsAnError) {
  for (const TKernelForm* form : AllKernelForms()) {
    std::vector<std::uint8_t> buffer(4096 + form->Slack() - 1);
    EXPECT_THROW(WriteKernel(Patterns[0], 4096, 512, DataAddress, buffer, *form), std::out_of_range)
        << form->name;
  }
}

TEST(LogSweep, SizesPerDoublingRoundedToWholeInstructions) {
  const struct {
    const char* name;
    int pattern;
    std::int64_t maxBytes;
    int perOctave;
    std::vector<std::int32_t> bodies;
  } rows[] = {
      {"OnePerOctave", 0, 8192, 1, {1024, 2048, 4096, 8192}},
      {"MaxBetweenSizes", 0, 6000, 1, {1024, 2048, 4096}},
      {"FourPerOctave", 0, 2048, 4, {1024, 1218, 1448, 1722, 2048}},
      {"SixByteInstructions", 5, 2048, 4, {1020, 1218, 1446, 1722, 2046}},
      // 64 sizes per doubling of 1 KiB step by about 11 bytes, so none rounds to its neighbour.
      {"FirstStepsOfSixtyFour", 2, 2048, 64, {}},
  };
  for (const auto& row : rows) {
    const TSweep sweep = LogSweep(row.maxBytes, row.perOctave, Patterns[row.pattern]);
    std::vector<std::int32_t> bodies;
    for (const TSweepSample& sample : sweep) {
      bodies.push_back(sample.bodyBytes);
      EXPECT_EQ(sample.bodyBytes % Patterns[row.pattern].InstrLen, 0) << row.name;
      EXPECT_EQ(sample.instructions * Patterns[row.pattern].InstrLen, sample.bodyBytes);
    }
    for (std::size_t i = 1; i < bodies.size(); ++i) {
      EXPECT_LT(bodies[i - 1], bodies[i]) << row.name;
    }
    if (!row.bodies.empty()) {
      EXPECT_EQ(bodies, row.bodies) << row.name;
    }
  }
  EXPECT_EQ(LogSweep(64 << 20, 8, Patterns[0]).size(), 16u * 8 + 1);
  EXPECT_EQ(LargestBody(LogSweep(64 << 20, 8, Patterns[0])), 64 << 20);
  for (const auto& [maxBytes, perOctave] : std::vector<std::pair<std::int64_t, int>>{
           {2047, 8}, {(std::int64_t{1} << 30) + 1, 8}, {4096, 0}, {4096, 65}}) {
    EXPECT_THROW(LogSweep(maxBytes, perOctave, Patterns[0]), std::invalid_argument)
        << maxBytes << " " << perOctave;
  }
}

TEST(LogSweep, LargeBodiesRunFewerTimedIterations) {
  EXPECT_EQ(TimedIterationsFor(0), 10u);
  EXPECT_EQ(TimedIterationsFor(LargeBodyBytes), 10u);
  EXPECT_EQ(TimedIterationsFor(LargeBodyBytes + 1), 10u);  // ⌈16 MiB ÷ 1.6 MiB⌉
  EXPECT_EQ(TimedIterationsFor(2 << 20), 8u);
  EXPECT_EQ(TimedIterationsFor(3 << 20), 6u);
  EXPECT_EQ(TimedIterationsFor(16 << 20), 2u);
  EXPECT_EQ(TimedIterationsFor(64 << 20), 2u);
  const TSweep sweep = LogSweep(4 << 20, 2, Patterns[0]);
  EXPECT_EQ(sweep.back().iterations, 4u);
  EXPECT_EQ(sweep.front().iterations, 10u);
}

// Whatever order a pass takes the sizes in, each kernel's body and tail are as if it were built
// alone, and the timed run's iteration count is the sample's own.
TEST(KernelLayout, AnyOrderOfSizesGivesEveryKernelItsOwnBytes) {
  for (const TKernelForm* form : AllKernelForms()) {
    for (int k : {2, 5}) {
      const TInstrPattern& pattern = Patterns[k];
      TSweep sweep = LogSweep(4 << 20, 4, pattern);
      std::mt19937_64 random(7);
      TSweep shuffled;
      for (int i : ShuffledOrder(static_cast<int>(sweep.size()), random)) {
        shuffled.push_back(sweep[i]);
      }
      std::vector<std::uint8_t> buffer(LargestBody(sweep) + form->Slack());
      for (std::size_t s = 0; s < shuffled.size(); ++s) {
        WriteKernel(pattern, shuffled, static_cast<int>(s), DataAddress, buffer, *form);
        const int body = shuffled[s].bodyBytes;
        for (int t = 0; t < body; ++t) {
          ASSERT_EQ(buffer[32 + t], pattern.Code[t % pattern.Len])
              << form->name << " pattern " << k << " body " << body << " byte " << t;
        }
        ASSERT_EQ(hex(buffer.data() + 32 + body, form->tail.size()), tailFor(*form, body));
        std::uint32_t iterations = 0;
        std::memcpy(&iterations, buffer.data() + form->iterationCountAt, 4);
        ASSERT_EQ(iterations, shuffled[s].iterations) << form->name << " body " << body;
      }
    }
  }
}

TEST(KernelForms, NamesAndChoice) {
  EXPECT_EQ(KernelFormNamed("ia32"), TKernelFormId::Ia32);
  EXPECT_EQ(KernelFormNamed("x86-64"), TKernelFormId::X86_64);
  EXPECT_EQ(KernelFormNamed("x86_64"), std::nullopt);
  EXPECT_EQ(KernelFormNamed(""), std::nullopt);
  EXPECT_EQ(KernelFormNameList(), "ia32 or x86-64");
  EXPECT_EQ(&KernelForm(TKernelFormId::X86_64), &X86_64Kernels);
  EXPECT_EQ(&ChooseKernelForm(TKernelFormId::Ia32), &Ia32Kernels);
  EXPECT_EQ(&ChooseKernelForm(TKernelFormId::X86_64), &X86_64Kernels);
}

}  // namespace
}  // namespace trellion
