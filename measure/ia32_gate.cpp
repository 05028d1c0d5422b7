#include "measure/ia32_gate.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <vector>

#include "measure/system_error.h"

namespace trellion {
namespace {

class CodeWriter {
 public:
  void bytes(std::initializer_list<std::uint8_t> values) {
    code_.insert(code_.end(), values.begin(), values.end());
  }
  void imm32(std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
      code_.push_back(static_cast<std::uint8_t>(value >> shift));
  }
  std::size_t size() const { return code_.size(); }
  const std::vector<std::uint8_t>& code() const { return code_; }

 private:
  std::vector<std::uint8_t> code_;
};

// The probe child's own stack for its fault handler: the fault may come with the stack pointer on
// the gate's 32-bit stack.
constexpr std::size_t FaultStackSize = 64 * 1024;
// The probe child's status where its code faulted.
constexpr int ProbeFaulted = 2;

void ExitFaulted(int) {
  _exit(ProbeFaulted);
}

// Where 32-bit code cannot run, the far call faults. The kernel logs a fault that no handler takes
// ("traps: ... general protection fault"), which reads as a crash to whoever reads the log; a
// handler that ends the child leaves nothing there. It replaces the parent's crash handlers too.
void EndQuietlyOnFault(std::vector<std::uint8_t>& faultStack) {
  stack_t alternate{};
  alternate.ss_sp = faultStack.data();
  alternate.ss_size = faultStack.size();
  if (sigaltstack(&alternate, nullptr) != 0) _exit(ProbeFaulted);
  struct sigaction action {};
  action.sa_handler = ExitFaulted;
  action.sa_flags = SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (const int fault : {SIGSEGV, SIGBUS, SIGILL, SIGTRAP, SIGFPE}) {
    if (sigaction(fault, &action, nullptr) != 0) _exit(ProbeFaulted);
  }
}

}  // namespace

TIa32Gate::TIa32Gate(std::uint16_t codeSelector) : data_(DataSize), code_(PageSize) {
  const std::uint32_t savedStack = data_.address() + SavedStackOffset;
  const std::uint32_t farPointer = data_.address() + FarPointerOffset;
  const std::uint32_t stackTop = data_.address() + static_cast<std::uint32_t>(data_.size());

  // 64-bit trampoline, called as uint32_t(uint32_t entry): entry arrives in EDI.
  CodeWriter code;
  code.bytes({0x53, 0x55, 0x41, 0x54, 0x41, 0x55, 0x41, 0x56, 0x41, 0x57});  // push rbx..r15
  code.bytes({0x48, 0x89, 0x24, 0x25});  // mov [savedStack], rsp
  code.imm32(savedStack);
  code.bytes({0xBC});  // mov esp, stackTop (zero-extends into RSP)
  code.imm32(stackTop);
  code.bytes({0xFF, 0x1C, 0x25});  // call far dword [farPointer]: pushes a 32-bit CS:EIP
  code.imm32(farPointer);
  code.bytes({0x48, 0x8B, 0x24, 0x25});  // mov rsp, [savedStack]
  code.imm32(savedStack);
  code.bytes({0x41, 0x5F, 0x41, 0x5E, 0x41, 0x5D, 0x41, 0x5C, 0x5D, 0x5B});  // pop r15..rbx
  code.bytes({0x89, 0xC0});  // mov eax, eax: a clean upper half
  code.bytes({0xC3});        // ret

  // 32-bit thunk, entered by the far call.
  const std::uint32_t thunk = code_.executableAddress() + static_cast<std::uint32_t>(code.size());
  code.bytes({0x1E, 0x06});  // push ds; push es
  code.bytes({0x8C, 0xD0});  // mov eax, ss
  code.bytes({0x8E, 0xD8});  // mov ds, eax
  code.bytes({0x8E, 0xC0});  // mov es, eax
  code.bytes({0xFF, 0xD7});  // call edi: the kernel, by a near call
  code.bytes({0x07, 0x1F});  // pop es; pop ds
  code.bytes({0xCB});        // retf, back to 64-bit mode

  code_.Write(0, code.code());
  std::memcpy(data_.data() + FarPointerOffset, &thunk, 4);
  std::memcpy(data_.data() + FarPointerOffset + 4, &codeSelector, 2);
  trampoline_ = code_.entry<std::uint32_t(std::uint32_t)>();
}

void TIa32Gate::TouchStack() const {
  for (std::size_t offset = PageSize; offset < data_.size(); offset += PageSize) {
    *static_cast<volatile std::uint8_t*>(data_.data() + offset) = 0;
  }
}

bool ProbeIa32Support(std::uint16_t codeSelector) {
#if defined(__x86_64__)
  TIa32Gate gate(codeSelector);
  const TCodeMemory probe(PageSize);
  // PUSHAD and POPAD are invalid in 64-bit mode, and the load goes through DS.
  constexpr std::uint32_t Expected = 0x1A32C0DE;
  std::memcpy(gate.scratch(), &Expected, 4);
  CodeWriter code;
  code.bytes({0x60, 0x61, 0x0F, 0x31, 0xBE});  // pushad; popad; rdtsc; mov esi,
  code.imm32(gate.scratchAddress());
  code.bytes({0x8B, 0x06, 0xC3});  // mov eax, [esi]; ret
  probe.Write(0, code.code());

  // Made before the fork: the child of a threaded process may not allocate.
  std::vector<std::uint8_t> faultStack(FaultStackSize);
  const pid_t child = fork();
  if (child < 0) ThrowSystemError(errno, "Could not start the 32-bit probe");
  if (child == 0) {
    // A name of its own, so that whatever the system says of it is told apart from its parent.
    prctl(PR_SET_NAME, Ia32ProbeProcessName);
    EndQuietlyOnFault(faultStack);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    gate.TouchStack();
    _exit(gate.Call(probe.executableAddress()) == Expected ? 0 : 1);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) ThrowSystemError(errno, "Could not wait for the 32-bit probe");
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
#else
  (void)codeSelector;
  return false;
#endif
}

namespace {
std::mutex ia32SupportMutex;
std::optional<bool> ia32Support;  // the probe's answer, once known
}  // namespace

bool Ia32Supported() {
  const std::lock_guard lock(ia32SupportMutex);
  if (!ia32Support) ia32Support = ProbeIa32Support();
  return *ia32Support;
}

void OverrideIa32SupportForTesting(std::optional<bool> supported) {
  const std::lock_guard lock(ia32SupportMutex);
  ia32Support = supported;
}

}  // namespace trellion
