#pragma once

#include <cstdint>
#include <optional>

#include "measure/executable_memory.h"
#include "measure/kernel_caller.h"

namespace trellion {

// The user-mode code selector Linux sets up for 32-bit code.
constexpr std::uint16_t Ia32CodeSelector = 0x23;

// Calls 32-bit code from this 64-bit process. A far call through the 32-bit code selector enters
// compatibility mode in a small thunk, which loads DS and ES from SS (they hold the null selector
// in 64-bit mode), near-calls the target on a stack of its own below 4 GiB and far-returns. The
// 64-bit side keeps its stack pointer in memory across the switch, since the processor need not
// preserve upper register halves or R8-R15 in 32-bit mode.
class TIa32Gate final : public TKernelCaller {
 public:
  explicit TIa32Gate(std::uint16_t codeSelector = Ia32CodeSelector);

  // Near-calls `entry` in 32-bit mode and returns its EAX. One call at a time per gate.
  std::uint32_t Call(std::uint32_t entry) const override { return trampoline_(entry); }

  // Writes every page of the 32-bit stack, so that none is copy-on-write (as after a fork) when
  // the far call pushes onto it; some emulators fault on that instead of copying.
  void TouchStack() const;

  // A block below 2 GiB where the caller may keep data that 32-bit code reads.
  std::uint8_t* scratch() const { return data_.data() + ScratchOffset; }
  std::uint32_t scratchAddress() const { return data_.address() + ScratchOffset; }

 private:
  static constexpr std::size_t DataSize = 64 * 1024;  // the 32-bit stack takes most of it
  static constexpr std::size_t SavedStackOffset = 0;  // 8 bytes: the 64-bit RSP
  static constexpr std::size_t FarPointerOffset = 8;  // 6 bytes: thunk offset and selector
  static constexpr std::size_t ScratchOffset = 64;    // 64 bytes for the caller

  TLowMemory data_;
  TCodeMemory code_;
  std::uint32_t (*trampoline_)(std::uint32_t) = nullptr;
};

// Runs a small 32-bit probe through a gate in a short-lived child process, so that a system
// without 32-bit support costs a child that ends on the fault rather than this process. The child
// handles the fault itself, so that the kernel log shows nothing of it.
bool ProbeIa32Support(std::uint16_t codeSelector = Ia32CodeSelector);
// The probe's child's process name, as the system lists and logs it.
constexpr const char* Ia32ProbeProcessName = "trellion-ia32";

// Whether 32-bit code runs here. Probes once per process, on first use.
bool Ia32Supported();
// Replaces the probe's answer (nullopt: probe again) so that callers can exercise the
// unsupported-system path on any machine.
void OverrideIa32SupportForTesting(std::optional<bool> supported);

}  // namespace trellion
