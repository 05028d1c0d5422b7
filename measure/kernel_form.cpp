#include "measure/kernel_form.h"

#include <string>

#include "measure/ia32_gate.h"

namespace trellion {
namespace {

// The two forms side by side. Zero bytes marked imm32 or rel32 are written per pass or sample.
// A kernel returns the ticks of its loop, modulo 2^32, in EAX.

constexpr std::uint8_t Ia32Head[] = {
    0x60,                          // 8:  pushad (timed entry)
    0xB9, 0x00, 0x00, 0x00, 0x00,  // 9:  mov ecx, imm32 (timed iterations)
    0xEB, 0x06,                    // 14: jmp 22, over the warm-up entry
    0x60,                          // 16: pushad (warm-up entry)
    0xB9, 0x01, 0x00, 0x00, 0x00,  // 17: mov ecx, 1
    0xBE, 0x00, 0x00, 0x00, 0x00,  // 22: mov esi, imm32 (data block)
    0x89, 0xF7,                    // 27: mov edi, esi
    0x0F, 0x31,                    // 29: rdtsc
    0x50,                          // 31: push eax, the start reading's low half
};
constexpr std::uint8_t X86_64Head[] = {
    0xB9, 0x00, 0x00, 0x00, 0x00,  // 8:  mov ecx, imm32 (timed iterations)
    0xEB, 0x05,                    // 13: jmp 20, over the warm-up entry
    0xB9, 0x01, 0x00, 0x00, 0x00,  // 15: mov ecx, 1 (warm-up entry)
    0x53,                          // 20: push rbx, callee-saved; the patterns write EBX
    0x55,                          // 21: push rbp, callee-saved; the patterns write EBP
    0xBE, 0x00, 0x00, 0x00, 0x00,  // 22: mov esi, imm32 (data block, below 4 GiB)
    0x89, 0xF7,                    // 27: mov edi, esi
    0x0F, 0x31,                    // 29: rdtsc
    0x50,                          // 31: push rax, the start reading in its low half
};

// Behind the body at s = 32 + g.
constexpr std::uint8_t Ia32Tail[] = {
    0x49,                                // s:      dec ecx
    0x0F, 0x85, 0x00, 0x00, 0x00, 0x00,  // s + 1:  jnz 32 (rel32 from s + 7)
    0x0F, 0x31,                          // s + 7:  rdtsc
    0x5A,                                // s + 9:  pop edx
    0x29, 0xD0,                          // s + 10: sub eax, edx
    0x89, 0x44, 0x24, 0x1C,              // s + 12: mov [esp+1Ch], eax, into popad's EAX slot
    0x61,                                // s + 16: popad
    0xC3,                                // s + 17: ret
};
constexpr std::uint8_t X86_64Tail[] = {
    0xFF, 0xC9,                          // s:      dec ecx (49h is a REX prefix here)
    0x0F, 0x85, 0x00, 0x00, 0x00, 0x00,  // s + 2:  jnz 32 (rel32 from s + 8)
    0x0F, 0x31,                          // s + 8:  rdtsc
    0x5A,                                // s + 10: pop rdx
    0x29, 0xD0,                          // s + 11: sub eax, edx
    0x5D,                                // s + 13: pop rbp
    0x5B,                                // s + 14: pop rbx
    0xC3,                                // s + 15: ret
    // Never run: no speculation past the ret, and the tail stays as long as the longest reach
    // of a pattern copy beyond it (Len - InstrLen = 18), so every sample writes anew all that
    // the previous one left behind the body.
    0xCC, 0xCC,  // s + 16: int3; int3
};

// Calls 64-bit kernels directly: they keep the callee-saved registers and the stack.
class NativeCaller final : public TKernelCaller {
 public:
  std::uint32_t Call(std::uint32_t entry) const override {
    using Kernel = std::uint32_t (*)();
    return reinterpret_cast<Kernel>(static_cast<std::uintptr_t>(entry))();
  }
};

bool AlwaysRuns() {
  return true;
}

}  // namespace

const TKernelForm Ia32Kernels{
    .id = TKernelFormId::Ia32,
    .name = "ia32",
    .label = "IA-32",
    .head = Ia32Head,
    .warmEntry = 16,
    .iterationCountAt = 10,
    .dataAddressAt = 23,
    .tail = Ia32Tail,
    .jumpDistanceAt = 3,
    .jumpEndAt = 7,
    .newCaller = [] { return std::unique_ptr<TKernelCaller>(std::make_unique<TIa32Gate>()); },
    .runsHere = Ia32Supported,
    .unsupportedMessage =
        "This system cannot run 32-bit x86 code, so the IA-32 kernels cannot run here. They need "
        "a Linux kernel with IA-32 emulation enabled; the x86-64 kernels run on any x86-64 "
        "system.",
};

const TKernelForm X86_64Kernels{
    .id = TKernelFormId::X86_64,
    .name = "x86-64",
    .label = "x86-64",
    .head = X86_64Head,
    .warmEntry = 15,
    .iterationCountAt = 9,
    .dataAddressAt = 23,
    .tail = X86_64Tail,
    .jumpDistanceAt = 4,
    .jumpEndAt = 8,
    .newCaller = [] { return std::unique_ptr<TKernelCaller>(std::make_unique<NativeCaller>()); },
    .runsHere = AlwaysRuns,
    .unsupportedMessage = "This system cannot run x86-64 code.",
};

static_assert(sizeof Ia32Head == KernelBodyOffset - KernelHeadOffset);
static_assert(sizeof X86_64Head == KernelBodyOffset - KernelHeadOffset);

const TKernelForm& KernelForm(TKernelFormId id) {
  return id == TKernelFormId::Ia32 ? Ia32Kernels : X86_64Kernels;
}

std::optional<TKernelFormId> KernelFormNamed(std::string_view name) {
  for (const TKernelForm* form : AllKernelForms()) {
    if (form->name == name) return form->id;
  }
  return std::nullopt;
}

std::array<const TKernelForm*, 2> AllKernelForms() {
  return {&Ia32Kernels, &X86_64Kernels};
}

std::string KernelFormNameList() {
  const auto forms = AllKernelForms();
  std::string list;
  for (std::size_t i = 0; i < forms.size(); ++i) {
    if (i > 0) list += i + 1 == forms.size() ? " or " : ", ";
    list += forms[i]->name;
  }
  return list;
}

const TKernelForm& ChooseKernelForm(TKernelChoice choice) {
  if (choice) return KernelForm(*choice);
  return Ia32Kernels.runsHere() ? Ia32Kernels : X86_64Kernels;
}

TKernelFormUnsupported::TKernelFormUnsupported(const TKernelForm& form)
    : std::runtime_error(std::string(form.unsupportedMessage)) {}

void RequireRunsHere(const TKernelForm& form) {
  if (!form.runsHere()) throw TKernelFormUnsupported(form);
}

}  // namespace trellion
