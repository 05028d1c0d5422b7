#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "measure/kernel_caller.h"

namespace trellion {

// Layout that both forms share, in bytes from the first byte of the code buffer (a page boundary).
constexpr int TimedEntry = 0;  // 8 NOPs lead into the head
constexpr int KernelHeadOffset = 8;
constexpr int KernelBodyOffset = 32;

enum class TKernelFormId { Ia32, X86_64 };

// What sets the two encodings of a kernel apart. Both share everything else: the NOPs at the
// timed entry, a head that fills the bytes up to the body, the body repeating the pattern, the
// tail right behind it, and the fill, samples and calls of a pass.
struct TKernelForm {
  TKernelFormId id;
  std::string_view name;   // in results files and on the command line: "ia32", "x86-64"
  std::string_view label;  // for people: "IA-32", "x86-64"

  std::span<const std::uint8_t> head;  // from KernelHeadOffset to KernelBodyOffset
  int warmEntry;                       // offset of the one-iteration entry
  int iterationCountAt;                // offset of the timed run's imm32 iteration count
  int dataAddressAt;                   // offset of the data block's imm32 address

  std::span<const std::uint8_t> tail;  // at KernelBodyOffset + body size
  int jumpDistanceAt;                  // offset in the tail of the loop jump's rel32
  int jumpEndAt;                       // offset in the tail where that rel32 counts from

  // A caller for one pass; may allocate.
  std::unique_ptr<TKernelCaller> (*newCaller)();
  // Whether this process can run kernels of this form; may probe once.
  bool (*runsHere)();
  std::string_view unsupportedMessage;  // what to tell a user where runsHere() is false

  // Usable bytes a code buffer needs beyond the largest body: the NOPs, the head and the tail.
  int Slack() const { return KernelBodyOffset + static_cast<int>(tail.size()); }
};

// The kernels as 32-bit code, entered through a switch into 32-bit mode; PUSHAD/POPAD keep
// every register.
extern const TKernelForm Ia32Kernels;
// The same bodies as 64-bit code, called directly; they keep the System V ABI's callee-saved
// registers. None of the patterns' bytes is a REX prefix, so each decodes to the same
// instruction with the same 32-bit operands in 64-bit mode.
extern const TKernelForm X86_64Kernels;

const TKernelForm& KernelForm(TKernelFormId id);
// The form whose name is `name`, or nullopt.
std::optional<TKernelFormId> KernelFormNamed(std::string_view name);
// Both forms, IA-32 first.
std::array<const TKernelForm*, 2> AllKernelForms();
// The forms' names as a choice for a message: "ia32 or x86-64".
std::string KernelFormNameList();

// A form asked for by name, or none for the automatic choice.
using TKernelChoice = std::optional<TKernelFormId>;
constexpr TKernelChoice AutoKernels = std::nullopt;

// The form asked for, whether or not it runs here; or automatically the IA-32 form where 32-bit
// code runs and the x86-64 form elsewhere.
const TKernelForm& ChooseKernelForm(TKernelChoice choice);

// Thrown when this system cannot run the kernels of a form.
class TKernelFormUnsupported : public std::runtime_error {
 public:
  explicit TKernelFormUnsupported(const TKernelForm& form);
};

// Throws TKernelFormUnsupported unless form.runsHere().
void RequireRunsHere(const TKernelForm& form);

}  // namespace trellion
