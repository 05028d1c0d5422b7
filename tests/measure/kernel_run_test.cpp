#include <gtest/gtest.h>
#include <sys/klog.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "measure/executable_memory.h"
#include "measure/ia32_gate.h"
#include "measure/jump_chain.h"
#include "measure/kernel.h"
#include "tests/measure/forms_here.h"
#include "tests/measure/mappings.h"

namespace trellion {
namespace {

class RealKernels : public testing::Test {};

TTickSeries measure(const TKernelForm& form, int pattern, std::int32_t memSize) {
  TTickSeries ticks;
  MeasurePass(form, Patterns[pattern], LinearSweep(memSize, Patterns[pattern]), ticks);
  return ticks;
}

TEST_F(RealKernels, TheNativeFormRunsOnEveryX86_64Host) {
  const auto forms = FormsThatRunHere();
  ASSERT_FALSE(forms.empty());
  EXPECT_EQ(forms.back(), &X86_64Kernels);
  EXPECT_EQ(&ChooseKernelForm(AutoKernels), forms.front());
}

TEST_F(RealKernels, EverySampleOfEveryPatternGetsACount) {
  for (const TKernelForm* form : FormsThatRunHere()) {
    for (std::int32_t memSize : {4096, 262144}) {
      for (int k = 0; k < PatternCount; ++k) {
        const TTickSeries ticks = measure(*form, k, memSize);
        for (int i = 0; i < SampleCount; ++i) {
          ASSERT_GT(ticks[i], 0u) << form->name << " pattern " << k << " sample " << i << " at "
                                  << memSize;
        }
      }
    }
  }
}

// Needs a real time-stamp counter: under an emulator, ticks follow translation work, not code.
// Passes that keep their code memory run every kernel of sweeps that grow, shrink and change
// pattern and form in between, as passes of their own would, and passes of one pattern in a row
// that start from the body the last one left: a kernel left with another's bytes would trap on
// the fill or the chain's INT3, or run away, instead of returning its count.
TEST_F(RealKernels, PassesThatKeepTheirMemoryRunEverySweep) {
  const TKernelPasses passes;
  const std::vector<std::uint8_t> pageUnit = ChainUnit(JumpSeriesTable[5]);
  const TInstrPattern pageChain = ChainPattern(JumpSeriesTable[5], pageUnit);
  TSweep pagesBackwards = JumpSweep(JumpSeriesTable[5], 96, 2);
  std::reverse(pagesBackwards.begin(), pagesBackwards.end());
  TSweep shrinking = LogSweep(64 * 1024, 8, Patterns[5]);
  std::reverse(shrinking.begin(), shrinking.end());
  for (const TKernelForm* form : FormsThatRunHere()) {
    const struct {
      const char* name;
      TInstrPattern pattern;
      TSweep sweep;
    } rows[] = {
        {"nop", Patterns[0], LinearSweep(4096, Patterns[0])},
        {"add-disp32", Patterns[5], LogSweep(256 * 1024, 4, Patterns[5])},
        {"lea", Patterns[2], LinearSweep(8192, Patterns[2])},
        {"add-disp32", Patterns[5], LogSweep(64 * 1024, 8, Patterns[5])},
        {"add-disp32 again, largest first", Patterns[5], shrinking},
        {"page chain", pageChain, JumpSweep(JumpSeriesTable[5], 64, 2)},
        {"page chain again, longest first", pageChain, pagesBackwards},
    };
    for (const auto& row : rows) {
      TTickSeries ticks;
      passes(*form, row.pattern, row.sweep, ticks);
      ASSERT_EQ(ticks.size(), row.sweep.size());
      for (std::size_t i = 0; i < ticks.size(); ++i) {
        ASSERT_GT(ticks[i], 0u) << form->name << " " << row.name << " sample " << i;
      }
    }
  }
}

TEST_F(RealKernels, CountsGrowWithTheBody) {
  for (const TKernelForm* form : FormsThatRunHere()) {
    for (std::int32_t memSize : {4096, 262144}) {
      for (int k = 0; k < PatternCount; ++k) {
        const TTickSeries ticks = measure(*form, k, memSize);
        // An interrupt only adds ticks, so the smaller bodies are read as the least of eight
        // neighbouring samples: one disturbed count must not pass for a large body.
        const auto least = [&ticks](int first) {
          return *std::min_element(ticks.begin() + first, ticks.begin() + first + 8);
        };
        // Ten passes over thousands of instructions against ten bare DEC/JNZ pairs.
        EXPECT_GT(ticks[512], 4 * least(0)) << form->name << " pattern " << k << " at " << memSize;
        EXPECT_GT(ticks[512], least(57)) << form->name << " pattern " << k << " at " << memSize;
      }
    }
  }
}

// The caller's locals and stack survive thousands of kernel calls of every pattern.
TEST_F(RealKernels, CallerStateSurvivesThousandsOfCalls) {
  for (const TKernelForm* form : FormsThatRunHere()) {
    std::array<std::uint64_t, 64> before{};
    for (std::size_t i = 0; i < before.size(); ++i) before[i] = 0x9E3779B97F4A7C15ull * (i + 1);
    volatile std::uint64_t guard = 0xFEEDFACECAFEBEEFull;
    std::uint64_t running = 1;
    for (int round = 0; round < 8; ++round) {
      measure(*form, round % PatternCount, 4096);
      for (std::size_t i = 0; i < before.size(); ++i) running = running * 31 + before[i];
    }
    std::uint64_t expected = 1;
    for (int round = 0; round < 8; ++round) {
      for (std::size_t i = 0; i < before.size(); ++i) expected = expected * 31 + before[i];
    }
    EXPECT_EQ(running, expected) << form->name;
    EXPECT_EQ(guard, 0xFEEDFACECAFEBEEFull) << form->name;
    for (std::size_t i = 0; i < before.size(); ++i) {
      EXPECT_EQ(before[i], 0x9E3779B97F4A7C15ull * (i + 1)) << form->name;
    }
  }
}

// Calls a 64-bit kernel with every callee-saved register holding a known value, and records what
// the registers and the stack pointer hold after it returns. Generated code, since the compiler
// may not hand RBP to inline assembly.
class RegisterCheckingCaller final : public TKernelCaller {
 public:
  // What one call left: RBX, RBP, R12-R15, RAX, RSP before the call, RSP after it.
  struct TRecord {
    std::array<std::uint64_t, 6> calleeSaved;
    std::uint64_t result;
    std::uint64_t stackBefore;
    std::uint64_t stackAfter;
  };
  static constexpr std::array<std::uint64_t, 6> Planted = {
      0x0123456789ABCDEFull, 0xFEDCBA9876543210ull, 0x1111222233334444ull,
      0x5555666677778888ull, 0x99990000AAAABBBBull, 0xCCCCDDDDEEEEFFFFull};

  RegisterCheckingCaller() : code_(PageSize) {
    std::vector<std::uint8_t> code = {
        0x53, 0x55, 0x41, 0x54, 0x41, 0x55, 0x41, 0x56, 0x41, 0x57,  // push rbx, rbp, r12-r15
        0x56,                                                        // push rsi (the record)
    };
    // mov rbx/rbp/r12/r13/r14/r15, imm64
    const std::uint8_t loads[][2] = {{0x48, 0xBB}, {0x48, 0xBD}, {0x49, 0xBC},
                                     {0x49, 0xBD}, {0x49, 0xBE}, {0x49, 0xBF}};
    for (std::size_t r = 0; r < Planted.size(); ++r) {
      code.insert(code.end(), loads[r], loads[r] + 2);
      for (int shift = 0; shift < 64; shift += 8) code.push_back(std::uint8_t(Planted[r] >> shift));
    }
    const std::initializer_list<std::uint8_t> rest = {
        0x48, 0x89, 0x66, 0x38,                                      // mov [rsi+56], rsp
        0xFF, 0xD7,                                                  // call rdi: the kernel
        0x5E,                                                        // pop rsi
        0x48, 0x89, 0x66, 0x40,                                      // mov [rsi+64], rsp
        0x48, 0x89, 0x1E,                                            // mov [rsi], rbx
        0x48, 0x89, 0x6E, 0x08,                                      // mov [rsi+8], rbp
        0x4C, 0x89, 0x66, 0x10,                                      // mov [rsi+16], r12
        0x4C, 0x89, 0x6E, 0x18,                                      // mov [rsi+24], r13
        0x4C, 0x89, 0x76, 0x20,                                      // mov [rsi+32], r14
        0x4C, 0x89, 0x7E, 0x28,                                      // mov [rsi+40], r15
        0x48, 0x89, 0x46, 0x30,                                      // mov [rsi+48], rax
        0x41, 0x5F, 0x41, 0x5E, 0x41, 0x5D, 0x41, 0x5C, 0x5D, 0x5B,  // pop r15-r12, rbp, rbx
        0xC3,                                                        // ret
    };
    code.insert(code.end(), rest);
    code_.Write(0, code);
  }

  std::uint32_t Call(std::uint32_t entry) const override {
    TRecord record{};
    code_.entry<void(std::uint64_t, TRecord*)>()(entry, &record);
    records.push_back(record);
    return static_cast<std::uint32_t>(record.result);
  }

  mutable std::vector<TRecord> records;

 private:
  TCodeMemory code_;
};

TEST_F(RealKernels, NativeKernelsKeepTheCalleeSavedRegistersAndTheStack) {
  for (int k = 0; k < PatternCount; ++k) {
    const RegisterCheckingCaller caller;
    TTickSeries ticks;
    RunKernels(X86_64Kernels, Patterns[k], LinearSweep(4096, Patterns[k]), caller, ticks);
    ASSERT_EQ(caller.records.size(), 3u * SampleCount);
    for (std::size_t c = 0; c < caller.records.size(); ++c) {
      const auto& record = caller.records[c];
      ASSERT_EQ(record.calleeSaved, RegisterCheckingCaller::Planted)
          << "pattern " << k << " call " << c;
      ASSERT_EQ(record.stackAfter, record.stackBefore + 8) << "pattern " << k << " call " << c;
      ASSERT_EQ(record.result >> 32, 0u) << "pattern " << k << " call " << c;
    }
  }
}

// Stands in for a form's caller: records which entry each call took and what the kernel in the
// buffer looked like at that moment, and returns a different value from every call.
class RecordingCaller final : public TKernelCaller {
 public:
  struct TCall {
    std::uint32_t entryOffset;
    int tailAt;  // where the kernel's tail stood at the call
  };

  explicit RecordingCaller(const TKernelForm& form) : form_(form) {}

  std::uint32_t Call(std::uint32_t entry) const override {
    const auto* page = reinterpret_cast<const std::uint8_t*>(
        static_cast<std::uintptr_t>(entry - entry % PageSize));
    // The tail is the first place behind the head that holds the tail's closing bytes.
    const std::size_t closing = form_.tail.size() - 4;
    int tailAt = KernelBodyOffset;
    while (std::memcmp(page + tailAt + closing, form_.tail.data() + closing, 4) != 0) ++tailAt;
    calls.push_back({static_cast<std::uint32_t>(entry % PageSize), tailAt});
    return 1000 + static_cast<std::uint32_t>(calls.size());
  }

  mutable std::vector<TCall> calls;

 private:
  const TKernelForm& form_;
};

// The linear sweep, and one of a few uneven sizes that a pass must follow just the same.
TEST(KernelPass, EachSampleWarmsUpTwiceThenTimesOnceWithItsOwnKernel) {
  const TInstrPattern& pattern = Patterns[5];
  const TSweep uneven = {{0, 0}, {6, 1}, {60, 10}, {600, 100}, {6000, 1000}};
  for (const TKernelForm* form : AllKernelForms()) {
    for (const TSweep& sweep : {LinearSweep(4096, pattern), uneven}) {
      const RecordingCaller caller(*form);
      TTickSeries ticks;
      RunKernels(*form, pattern, sweep, caller, ticks);
      ASSERT_EQ(caller.calls.size(), 3u * sweep.size()) << form->name;
      ASSERT_EQ(ticks.size(), sweep.size()) << form->name;
      for (std::size_t i = 0; i < sweep.size(); ++i) {
        const int tailAt = KernelBodyOffset + sweep[i].bodyBytes;
        for (int c = 0; c < 3; ++c) {
          const auto& call = caller.calls[3 * i + c];
          EXPECT_EQ(call.entryOffset, static_cast<std::uint32_t>(c < 2 ? form->warmEntry : 0))
              << form->name << " sample " << i << " call " << c;
          EXPECT_EQ(call.tailAt, tailAt) << form->name << " sample " << i << " call " << c;
        }
        // The third call's value, the timed one, is what the sample keeps.
        ASSERT_EQ(ticks[i], 1000u + 3 * i + 3) << form->name << " sample " << i;
      }
    }
  }
}

// Keeps, at every timed call, the kernel as it stood in the code memory up to its tail's end.
class SnapshotCaller final : public TKernelCaller {
 public:
  explicit SnapshotCaller(const TKernelForm& form) : form_(form) {}

  std::uint32_t Call(std::uint32_t entry) const override {
    if (entry % PageSize != TimedEntry) return 1;
    const auto* base = reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(entry));
    const int tailEnd =
        KernelBodyOffset + bodies->at(kernels.size()) + static_cast<int>(form_.tail.size());
    kernels.emplace_back(base, base + tailEnd);
    dataBlock = entry;
    return 1;
  }

  const std::vector<int>* bodies = nullptr;  // of the pass's samples, in its order
  mutable std::vector<std::vector<std::uint8_t>> kernels;
  mutable std::uint32_t dataBlock = 0;  // the code's address, until the test adds its size

 private:
  const TKernelForm& form_;
};

// A pass that starts from the body an earlier pass of the same pattern left leaves every kernel
// as a pass of its own would, up to the end of its tail, whether it asks for longer or shorter
// bodies; so does one of another pattern after it.
TEST(KernelPass, PassesOfOnePatternInARowLeaveEachKernelAsAFreshPassWould) {
  const std::vector<std::uint8_t> pageUnit = ChainUnit(JumpSeriesTable[5]);
  const TInstrPattern pageChain = ChainPattern(JumpSeriesTable[5], pageUnit);
  const TSweep chainSweep = JumpSweep(JumpSeriesTable[5], 80, 2);
  const TSweep chainSome = {chainSweep.at(9), chainSweep.at(2), chainSweep.back(),
                            chainSweep.at(0)};
  const TSweep addSweep = {{60, 10}, {6000, 1000}, {600, 100}, {6, 1}};
  for (const TKernelForm* form : AllKernelForms()) {
    SnapshotCaller* caller = nullptr;
    std::vector<int> bodies;
    const TKernelPasses passes([&](const TKernelForm& of) {
      auto made = std::make_unique<SnapshotCaller>(of);
      made->bodies = &bodies;
      caller = made.get();
      return made;
    });
    const std::size_t codeSize =
        RoundUpToPages(static_cast<std::size_t>(LargestBody(chainSweep)) + form->Slack());
    const struct {
      const char* name;
      TInstrPattern pattern;
      TSweep sweep;
    } rows[] = {{"page chain", pageChain, chainSweep},
                {"page chain again, out of order", pageChain, chainSome},
                {"add-disp32 after it", Patterns[5], addSweep},
                {"add-disp32 again", Patterns[5], addSweep}};
    for (const auto& row : rows) {
      bodies.clear();
      for (const TSweepSample& sample : row.sweep) bodies.push_back(sample.bodyBytes);
      if (caller) caller->kernels.clear();
      TTickSeries ticks;
      passes(*form, row.pattern, row.sweep, ticks);
      ASSERT_NE(caller, nullptr);
      ASSERT_EQ(caller->kernels.size(), row.sweep.size()) << form->name << " " << row.name;
      std::vector<std::uint8_t> fresh(codeSize);
      for (std::size_t i = 0; i < row.sweep.size(); ++i) {
        WriteKernel(row.pattern, row.sweep, static_cast<int>(i),
                    caller->dataBlock + static_cast<std::uint32_t>(codeSize), fresh, *form);
        const std::vector<std::uint8_t> expected(fresh.begin(),
                                                 fresh.begin() + caller->kernels[i].size());
        ASSERT_EQ(caller->kernels[i], expected) << form->name << " " << row.name << " sample " << i;
      }
    }
  }
}

// The kernel's log, as dmesg reads it; none where this process may not read it.
std::optional<std::string> KernelLog() {
  constexpr int ReadAll = 3;      // SYSLOG_ACTION_READ_ALL
  constexpr int BufferSize = 10;  // SYSLOG_ACTION_SIZE_BUFFER
  const int size = klogctl(BufferSize, nullptr, 0);
  if (size <= 0) return std::nullopt;
  std::string log(static_cast<std::size_t>(size), '\0');
  const int read = klogctl(ReadAll, log.data(), size);
  if (read < 0) return std::nullopt;
  log.resize(static_cast<std::size_t>(read));
  return log;
}

// The lines of `after` that `before` does not hold and that name one of `names`' processes.
std::vector<std::string> NewLinesNaming(const std::string& before, const std::string& after,
                                        const std::vector<std::string>& names) {
  std::vector<std::string> lines;
  std::istringstream stream(after);
  for (std::string line; std::getline(stream, line);) {
    const bool named = std::any_of(names.begin(), names.end(), [&](const std::string& name) {
      return line.find(name + "[") != std::string::npos;
    });
    if (named && before.find(line) == std::string::npos) lines.push_back(line);
  }
  return lines;
}

TEST(Ia32Probe, ANonCodeSelectorIsReportedUnsupported) {
  // 0x2B is the user data segment: a far call through it faults, in the probe's child only.
  EXPECT_FALSE(ProbeIa32Support(0x2B));
}

TEST(Ia32Probe, NeitherAnswerLeavesALineInTheKernelLog) {
  const std::optional<std::string> before = KernelLog();
  if (!before) GTEST_SKIP() << "this process may not read the kernel log";
  // A name no other process on the machine has, which a child keeps unless it names itself:
  // lines of this test's probes are told apart from those of other programs running meanwhile.
  std::array<char, 16> ownName{};
  prctl(PR_GET_NAME, ownName.data());
  const std::string testName = "klog" + std::to_string(getpid());
  prctl(PR_SET_NAME, testName.c_str());
  // The faulting selector gives the probe's fault on every host; the real one its own answer.
  EXPECT_FALSE(ProbeIa32Support(0x2B));
  const bool supported = ProbeIa32Support();
  EXPECT_EQ(ProbeIa32Support(), supported) << "the probe answered differently twice";
  prctl(PR_SET_NAME, ownName.data());
  const std::vector<std::string> lines =
      NewLinesNaming(*before, KernelLog().value(), {testName.substr(0, 15), Ia32ProbeProcessName});
  EXPECT_TRUE(lines.empty()) << "the kernel logged: " << lines.front();
}

TEST(Ia32Probe, AutoFallsBackToNativeKernelsAndAForcedIa32PassSaysWhy) {
  OverrideIa32SupportForTesting(false);
  EXPECT_EQ(&ChooseKernelForm(AutoKernels), &X86_64Kernels);
  TTickSeries ticks;
  try {
    MeasurePass(Ia32Kernels, Patterns[0], LinearSweep(4096, Patterns[0]), ticks);
    ADD_FAILURE() << "MeasurePass ran IA-32 kernels without 32-bit support";
  } catch (const TKernelFormUnsupported& error) {
    EXPECT_NE(std::string(error.what()).find("cannot run 32-bit x86 code"), std::string::npos)
        << error.what();
  }
  OverrideIa32SupportForTesting(true);
  EXPECT_EQ(&ChooseKernelForm(AutoKernels), &Ia32Kernels);
  OverrideIa32SupportForTesting(std::nullopt);
}

TEST(TCodeMemory, ExhaustionSaysMemoryRanOut) {
  const std::size_t huge = std::size_t{1} << 40;  // more than the low 2 GiB can hold
  for (auto allocate : {+[](std::size_t size) { TCodeMemory code(size); },
                        +[](std::size_t size) { TLowMemory memory(size); }}) {
    try {
      allocate(huge);
      ADD_FAILURE() << "a 1 TiB low mapping succeeded";
    } catch (const TOutOfMemory& error) {
      EXPECT_NE(std::string(error.what()).find("Out of memory"), std::string::npos);
    }
  }
}

TEST(TCodeMemory, WritesReachTheLowExecutableViewAndStopAtTheEnd) {
  TCodeMemory code(5000);
  ASSERT_EQ(code.size(), 8192u);
  EXPECT_EQ(code.executableAddress() % PageSize, 0u);
  const std::array<std::uint8_t, 2> bytes = {0xC3, 0xCC};
  code.Write(8190, bytes);
  const auto* executable =
      reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(code.executableAddress()));
  EXPECT_EQ(executable[8190], 0xC3);
  EXPECT_EQ(executable[8191], 0xCC);
  EXPECT_THROW(code.Write(8191, bytes), std::out_of_range);
}

TEST(TCodeMemory, NoMappingIsWritableAndExecutable) {
  TCodeMemory code(PageSize);
  TIa32Gate gate;
  EXPECT_EQ(WritableExecutableMappings(), std::vector<std::string>{});
}

}  // namespace
}  // namespace trellion
